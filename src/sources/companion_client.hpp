#pragma once
// The client side of the companion sharing app "Velmaro Mérés Megosztó", which
// runs on the phone and serves the field controller's root folder over plain
// HTTP: who the app is ("/info"), what a folder holds ("/list?path=") and the
// bytes of one file ("/file?path="). Everything above it (which folders and
// files to fetch) lives in the file source and the project archive.
//
// Every request uses its own client handle with fixed connect and read
// time-outs, follows no redirect and goes through no proxy. Replies are outside
// input: bodies are size-capped, JSON is read by a streaming reader that only
// picks out the expected fields, and listing entries whose names are not plain
// file names are dropped before anything can turn them into a local path.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/date_time.hpp"

namespace velmaro {

inline constexpr uint16_t kDefaultCompanionPort = 8765;

struct TNetworkEndpoint {
  std::string Host;  // IPv4 address in dotted form or a host name, as typed
  uint16_t Port = kDefaultCompanionPort;
};

// One entry of a remote folder listing.
struct TNetNode {
  std::string Name;  // without path; always a plain file name (see IsPlainRemoteName)
  bool IsDir = false;
  int64_t Size = 0;   // bytes; carried, not used
  int64_t MTime = 0;  // milliseconds since 1970-01-01 UTC; 0 or less = no time
};
using TNetNodeArray = std::vector<TNetNode>;

// Connect and read time-outs of one request. The read time-out is the longest
// wait for the next bytes of the reply once the connection stands. Since a
// reply that trickles in a byte at a time never meets the read time-out, the
// whole request also has a deadline: DeadlineBaseMs, plus one second for every
// DeadlineBytesPerSecond bytes of the size the reply announces (or of the
// bytes received, when more arrive or no size is announced). A slow phone
// thus gets time in proportion to the file, and no reply lasts for ever.
// DeadlineBaseMs 0 means no deadline.
struct THttpTimeouts {
  int32_t ConnectMs = 0;
  int32_t ReadMs = 0;
  int32_t DeadlineBaseMs = 0;
  int64_t DeadlineBytesPerSecond = 0;
};
// 64 KiB/s is far below what any phone on WiFi delivers.
inline constexpr int64_t kSlowestPhoneBytesPerSecond = 64 * 1024;
inline constexpr THttpTimeouts kInfoTimeouts{5000, 5000, 60000, kSlowestPhoneBytesPerSecond};
inline constexpr THttpTimeouts kListTimeouts{8000, 8000, 60000, kSlowestPhoneBytesPerSecond};
inline constexpr THttpTimeouts kFileTimeouts{15000, 30000, 120000, kSlowestPhoneBytesPerSecond};

// JSON replies larger than this are treated as broken replies: listings are
// parsed in memory, and a phone folder never needs megabytes of names.
inline constexpr size_t kMaxJsonReplyBytes = 16u << 20;
// A download that grows beyond this fails, so an endless reply cannot fill the
// disk.
inline constexpr uint64_t kMaxDownloadBytes = uint64_t{16} << 30;

// "http://" + host + ":" + port.
std::string CompanionBaseUrl(const TNetworkEndpoint& endpoint);

// "\" read as "/", empty segments dropped, each segment percent-encoded over
// its UTF-8 bytes (A-Z a-z 0-9 ! $ ' ( ) * - . @ _ kept, space as "+", every
// other byte as %XX), segments joined with "/".
std::string EncodeRemotePath(std::string_view path);

// b if a is empty; a if b is empty; else a + "/" + b.
std::string JoinRemotePath(std::string_view a, std::string_view b);

// A name a listing may hand on: not empty, not "." or "..", no "/", "\", NUL
// or other control character, at most 255 bytes.
bool IsPlainRemoteName(std::string_view name);

// The "/info" reply.
struct TCompanionInfo {
  bool Accepted = false;  // 200, a JSON object, non-empty "brandFolder"
  std::string BrandFolder;
  std::string BrandDisplayName;
};

// Reads an "/info" body: a JSON object whose "brandFolder" and
// "brandDisplayName" strings are taken (missing or not a string: ""). Anything
// else gives a value that is not accepted, with both strings empty.
TCompanionInfo ParseCompanionInfo(std::string_view body);

// Reads a "/list" body: a JSON array of objects with "name" (string),
// "isDir" (boolean), "size" and "mtime" (integers); a missing key or one of
// another JSON type takes its default ("", false, 0, 0). Elements that are not
// objects, and elements whose name is not a plain file name, are skipped.
// False (and an empty array) when the body is not valid JSON or not an array.
bool ParseRemoteListing(std::string_view body, TNetNodeArray& nodes);

// GET "/info". Any failure gives a value that is not accepted.
TCompanionInfo GetCompanionInfo(const TNetworkEndpoint& endpoint);

// GET "/list?path=". Empty on any failure; a failure cannot be told from an
// empty folder.
TNetNodeArray ListRemoteDir(const TNetworkEndpoint& endpoint, std::string_view path);

// A listing together with whether it could be read whole.
struct TRemoteListing {
  TNetNodeArray Nodes;
  bool TooLarge = false;  // the reply passed kMaxJsonReplyBytes; Nodes is empty
};

// ListRemoteDir for callers that must not take a listing cut off at the size
// cap for an empty folder.
TRemoteListing ReadRemoteListing(const TNetworkEndpoint& endpoint, std::string_view path);

// The first node whose Name equals `name` without regard to ASCII case. When
// there is none, `node` is reset to an all-zero node.
bool FindNetNode(const TNetNodeArray& nodes, std::string_view name, TNetNode& node);

// GET "/file?path=", the body streamed into `localFile` (its folder is created
// with its parents). The file appears only once the whole body has arrived;
// on failure (connection, time-out, status other than 200, reply too large)
// the result is false and `localFile` does not exist afterwards. A positive
// "X-Mtime" header (milliseconds since 1970-01-01 UTC) sets the file's
// modification time to that instant, in whole seconds. Throws TFileError when
// the local file or its folder cannot be created or written.
bool DownloadRemoteFile(const TNetworkEndpoint& endpoint, std::string_view path, const std::string& localFile);
// The same with other time-outs and deadline than kFileTimeouts (tests).
bool DownloadRemoteFile(const TNetworkEndpoint& endpoint, std::string_view path, const std::string& localFile,
                        THttpTimeouts timeouts);

// This computer's IPv4 address in dotted form, or "": the address of the
// interface that carries the default route, not merely the first one listed
// (which may be a VPN, a container bridge or a second card on another network).
std::string GetLocalIPv4();

// What the user typed into the address box, turned into an endpoint.
struct TCompanionAddress {
  bool Ok = false;
  std::string Host;
  uint16_t Port = kDefaultCompanionPort;
  bool IsLastPart = false;  // the text was only the last member of an address (no ".")
  std::string Message;      // the Hungarian message when not Ok
};

// True when the typed text is only the last member of an address (trimmed, not
// empty, no "."), which is completed with this computer's address.
bool NeedsLocalIPv4(std::string_view typed);

// Trimmed text: empty -> message; with "." a full address, optionally with
// ":port" (a port that is not an integer in 1..65535 gives 8765); without "." the
// last member appended to the local address cut after its last ".".
TCompanionAddress ResolveCompanionAddress(std::string_view typed);
// The same with the local address given (tests, and callers that know it).
TCompanionAddress ResolveCompanionAddress(std::string_view typed, std::string_view localIPv4);

// The result of asking the app who it is.
struct TCompanionConnection {
  bool Accepted = false;
  std::string DisplayName;  // host + ":" + port + " / " + brand display name
  std::string Message;      // when not accepted and messages were wanted
};

// GetCompanionInfo on host and port. The caller shows the busy cursor around
// it, then makes the network source with DisplayName and lists its projects.
TCompanionConnection ConnectCompanion(const std::string& host, uint16_t port, bool wantMessages);

// "Nem sikerült elérni a companion appot a(z) host:port címen. ..."
std::string CompanionUnreachableMessage(std::string_view host, uint16_t port);

// "http://HOST[:PORT][/]" as given on a command line. False for anything else
// (another scheme, a path, user info, an empty host, a port outside 1..65535).
bool ParseCompanionUrl(std::string_view text, TNetworkEndpoint& endpoint);

// MTime of a listing as a local date-time, to whole seconds; 0 when
// `milliseconds` is below 1.
TDateTime NetTimeToDateTime(int64_t milliseconds);

}  // namespace velmaro
