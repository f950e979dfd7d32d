/*
 * Talks to a companion application over plain HTTP. It checks endpoints, builds URLs, reads the
 * /info and /list replies with streaming JSON readers, downloads files and resolves the address a
 * user types. Requests go through http::GetText or http::GetToSink with size limits. The SAX
 * handlers keep only the members they look for and walk over nested values, so no JSON tree is
 * built. A download is written to a .part file beside the target and committed only after a
 * complete reply, and then takes its modification time from the X-Mtime header. Failed requests
 * come back as empty or false results, while local file errors during a download throw TFileError.
 */
#include "sources/companion_client.hpp"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <system_error>
#include <utility>

#include "common/errors.hpp"
#include "common/file_io.hpp"
#include "common/number_format.hpp"
#include "common/text.hpp"
#include "platform/atomic_file.hpp"
#include "platform/file_status.hpp"
#include "platform/file_times.hpp"
#include "platform/local_address.hpp"
#include "sources/http_get.hpp"

namespace velmaro {

namespace {

using json = nlohmann::json;

// Host names and dotted addresses only: the host goes into a URL, and anything
// else (user info, a path, a second port) would change what the URL means.
bool IsUsableHost(std::string_view host) {
  // Letters, digits, dot, hyphen and underscore only, up to 253 characters. A colon is refused, so
  // an IPv6 literal or an embedded port fails.
  if (host.empty() || host.size() > 253) return false;
  for (char c : host) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Port 0 counts as unusable.
bool IsUsableEndpoint(const TNetworkEndpoint& endpoint) { return IsUsableHost(endpoint.Host) && endpoint.Port != 0; }

// route already ends in its query key, such as /list?path=, and the path is appended encoded.
std::string RequestUrl(const TNetworkEndpoint& endpoint, std::string_view route, std::string_view path) {
  std::string url = CompanionBaseUrl(endpoint);
  url += route;
  url += EncodeRemotePath(path);
  return url;
}

// Common ground of the two streaming readers: nested values below the levels
// they look at are walked over without being stored.
class TSaxBase : public json::json_sax_t {
 public:
  // A binary value counts as an unusable scalar, and a parse error stops the parse with false.
  bool binary(json::binary_t&) override { return Scalar(TKind::Other); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 protected:
  enum class TKind { Null, Bool, Int, Other, String };
  int Depth = 0;  // containers currently open
  bool BoolValue = false;
  int64_t IntValue = 0;
  // Points at the parser's string only during the current string callback; SetMember moves from it
  // at once.
  std::string* StringValue = nullptr;

  virtual bool Scalar(TKind kind) = 0;
};

// "/list": an array of objects.
class TListingSax final : public TSaxBase {
 public:
  // Accepted elements are appended straight to the caller's array; ParseRemoteListing clears it
  // before and after a failed parse.
  explicit TListingSax(TNetNodeArray& nodes) : Nodes(nodes) {}

  bool null() override { return Scalar(TKind::Null); }
  bool boolean(bool v) override {
    BoolValue = v;
    return Scalar(TKind::Bool);
  }
  bool number_integer(json::number_integer_t v) override {
    IntValue = v;
    return Scalar(TKind::Int);
  }
  bool number_unsigned(json::number_unsigned_t v) override {
    // Values above INT64_MAX are treated like non-integers, so size or mtime falls back to 0.
    if (v > static_cast<json::number_unsigned_t>(INT64_MAX)) return Scalar(TKind::Other);
    IntValue = static_cast<int64_t>(v);
    return Scalar(TKind::Int);
  }
  // Floats are not accepted for size or mtime: a size of 12.0 gives 0.
  bool number_float(json::number_float_t, const std::string&) override { return Scalar(TKind::Other); }
  bool string(std::string& v) override {
    StringValue = &v;
    return Scalar(TKind::String);
  }
  bool start_object(std::size_t) override {
    if (Depth == 0) return false;  // the reply must be an array
    // Depth counts the containers already open: 1 means an element of the top array, and 2 means
    // an object-valued member of an element, which resets that member to its default.
    if (Depth == 1) {
      Current = TNetNode{};
      InElement = true;
    } else if (Depth == 2) {
      SetMember(TKind::Other);
    }
    ++Depth;
    return true;
  }
  bool key(std::string& k) override {
    // Only keys of an element's own members are kept. Deeper keys leave Key unchanged, and every
    // value at depth 2 follows its own key.
    if (Depth == 2) Key = k;
    return true;
  }
  bool end_object() override {
    --Depth;
    if (Depth == 1 && InElement) {
      InElement = false;
      // An element whose name is missing, not a string or not plain is dropped here.
      if (IsPlainRemoteName(Current.Name)) Nodes.push_back(std::move(Current));
    }
    return true;
  }
  bool start_array(std::size_t) override {
    if (Depth == 0) IsArray = true;
    if (Depth == 2) SetMember(TKind::Other);
    ++Depth;
    return true;
  }
  bool end_array() override {
    --Depth;
    return true;
  }

  // Set when the top level is an array; ParseRemoteListing fails otherwise.
  bool IsArray = false;

 private:
  TNetNodeArray& Nodes;
  TNetNode Current;
  bool InElement = false;
  std::string Key;

  bool Scalar(TKind kind) override {
    if (Depth == 0) return false;  // a bare value, not an array
    if (Depth == 2) SetMember(kind);
    return true;  // elements that are not objects are passed over
  }

  // The value of Key inside an element; one of another type sets the default,
  // so that of repeated keys the last one counts either way.
  void SetMember(TKind kind) {
    // A member of the wrong type resets the field: isDir given as 1 gives false, and a name given
    // as 5 gives an empty name, which later drops the element.
    if (Key == "name")
      Current.Name = kind == TKind::String ? std::move(*StringValue) : std::string();
    else if (Key == "isDir")
      Current.IsDir = kind == TKind::Bool && BoolValue;
    else if (Key == "size")
      Current.Size = kind == TKind::Int ? IntValue : 0;
    else if (Key == "mtime")
      Current.MTime = kind == TKind::Int ? IntValue : 0;
  }
};

// "/info": an object with two strings.
class TInfoSax final : public TSaxBase {
 public:
  bool null() override { return Scalar(TKind::Null); }
  bool boolean(bool) override { return Scalar(TKind::Bool); }
  bool number_integer(json::number_integer_t) override { return Scalar(TKind::Int); }
  bool number_unsigned(json::number_unsigned_t) override { return Scalar(TKind::Int); }
  bool number_float(json::number_float_t, const std::string&) override { return Scalar(TKind::Other); }
  bool string(std::string& v) override {
    StringValue = &v;
    return Scalar(TKind::String);
  }
  bool start_object(std::size_t) override {
    // The top level must be an object. A value at depth 1 is a member, and a nested container
    // there clears that member.
    if (Depth == 0) IsObject = true;
    if (Depth == 1) SetMember(TKind::Other);
    ++Depth;
    return true;
  }
  bool key(std::string& k) override {
    if (Depth == 1) Key = k;
    return true;
  }
  bool end_object() override {
    --Depth;
    return true;
  }
  bool start_array(std::size_t) override {
    if (Depth == 0) return false;
    if (Depth == 1) SetMember(TKind::Other);
    ++Depth;
    return true;
  }
  bool end_array() override {
    --Depth;
    return true;
  }

  bool IsObject = false;
  std::string BrandFolder;
  std::string BrandDisplayName;

 private:
  std::string Key;

  bool Scalar(TKind kind) override {
    if (Depth == 0) return false;
    if (Depth == 1) SetMember(kind);
    return true;
  }
  void SetMember(TKind kind) {
    // A non-string value empties the field, so ParseCompanionInfo then refuses a non-string
    // brandFolder.
    std::string value = kind == TKind::String ? std::move(*StringValue) : std::string();
    if (Key == "brandFolder")
      BrandFolder = std::move(value);
    else if (Key == "brandDisplayName")
      BrandDisplayName = std::move(value);
  }
};

template <typename Sax>
bool RunSax(std::string_view body, Sax& sax) {
  try {
    // A false return from the handler ends the parse and comes back as false. Exceptions thrown
    // during the parse are turned into false as well, so callers see a single failure value.
    return json::sax_parse(body.begin(), body.end(), &sax);
  } catch (const std::exception&) {
    return false;
  }
}

[[noreturn]] void ThrowDownloadCreateError(const fs::path& target, const std::error_code& error) {
  throw TFileError("Nem sikerült létrehozni a fájlt: " + PathToUtf8(target) + " (" + error.message() + ")");
}

// A failed download leaves nothing under the wanted name (a directory there is
// not ours to remove).
void RemoveStaleTarget(const fs::path& target) {
  TFileStatus st;
  std::error_code ec;
  // Errors from the removal are swallowed through ec.
  if (!LinkStatus(target, st) && st.Kind != TFileKind::Directory) fs::remove(target, ec);
}

}  // namespace

std::string CompanionBaseUrl(const TNetworkEndpoint& endpoint) {
  return "http://" + endpoint.Host + ":" + IntToStr(endpoint.Port);
}

std::string EncodeRemotePath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  size_t pos = 0;
  // The path is split on / and \, empty segments are dropped and the rest are rejoined with /. The
  // loop runs until pos passes size so that the final segment is seen. \Data\a b.raw becomes
  // Data/a+b.raw, and a//b/ becomes a/b.
  while (pos <= path.size()) {
    size_t end = path.find_first_of("/\\", pos);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view segment = path.substr(pos, end - pos);
    pos = end + 1;
    if (segment.empty()) continue;
    if (!out.empty()) out += '/';
    for (char ch : segment) {
      const auto c = static_cast<unsigned char>(ch);
      const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '!' ||
                        c == '$' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '-' || c == '.' || c == '@' ||
                        c == '_';
      if (keep) {
        out += ch;
      } else if (c == ' ') {
        out += '+';
      } else {
        // Every other byte, including each byte of a multi-byte character, becomes %XX in
        // upper-case hex.
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
    }
  }
  return out;
}

std::string JoinRemotePath(std::string_view a, std::string_view b) {
  // Separators are not merged: a/ and b join to a//b, and EncodeRemotePath later drops the empty
  // segment.
  if (a.empty()) return std::string(b);
  if (b.empty()) return std::string(a);
  std::string out(a);
  out += '/';
  out += b;
  return out;
}

bool IsPlainRemoteName(std::string_view name) {
  // Up to 255 bytes, not . or .., and free of control characters, DEL and both slashes, so a
  // listed name can serve as a single path component.
  if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
  }
  return true;
}

TCompanionInfo ParseCompanionInfo(std::string_view body) {
  TCompanionInfo info;
  TInfoSax sax;
  if (!RunSax(body, sax) || !sax.IsObject) return info;
  info.BrandFolder = std::move(sax.BrandFolder);
  info.BrandDisplayName = std::move(sax.BrandDisplayName);
  // Only a non-empty brandFolder string marks the reply as accepted. A reply that fails to parse
  // or is not an object leaves the default info.
  info.Accepted = !info.BrandFolder.empty();
  return info;
}

bool ParseRemoteListing(std::string_view body, TNetNodeArray& nodes) {
  nodes.clear();
  TListingSax sax(nodes);
  // Cleared again on failure so that a half-read listing never reaches the caller. A valid empty
  // array returns true with no nodes.
  if (!RunSax(body, sax) || !sax.IsArray) {
    nodes.clear();
    return false;
  }
  return true;
}

TCompanionInfo GetCompanionInfo(const TNetworkEndpoint& endpoint) {
  if (!IsUsableEndpoint(endpoint)) return {};
  // An unusable endpoint or a failed request gives a default-constructed info.
  const http::TGetResult reply = http::GetText(CompanionBaseUrl(endpoint) + "/info", kInfoTimeouts, kMaxJsonReplyBytes);
  if (!reply.Ok) return {};
  return ParseCompanionInfo(reply.Body);
}

TNetNodeArray ListRemoteDir(const TNetworkEndpoint& endpoint, std::string_view path) {
  return ReadRemoteListing(endpoint, path).Nodes;
}

TRemoteListing ReadRemoteListing(const TNetworkEndpoint& endpoint, std::string_view path) {
  TRemoteListing listing;
  if (!IsUsableEndpoint(endpoint)) return listing;
  const http::TGetResult reply =
      http::GetText(RequestUrl(endpoint, "/list?path=", path), kListTimeouts, kMaxJsonReplyBytes);
  // TooLarge is copied even when the request failed, so callers can tell an over-limit reply from
  // an empty directory. Nodes stays empty on any failure.
  listing.TooLarge = reply.TooLarge;
  if (reply.Ok) ParseRemoteListing(reply.Body, listing.Nodes);
  return listing;
}

bool FindNetNode(const TNetNodeArray& nodes, std::string_view name, TNetNode& node) {
  for (const TNetNode& n : nodes) {
    // The first case-insensitive match wins; on a miss, node is reset to a default TNetNode.
    if (EqualsNoCase(n.Name, name)) {
      node = n;
      return true;
    }
  }
  node = TNetNode{};
  return false;
}

bool DownloadRemoteFile(const TNetworkEndpoint& endpoint, std::string_view path, const std::string& localFile) {
  return DownloadRemoteFile(endpoint, path, localFile, kFileTimeouts);
}

bool DownloadRemoteFile(const TNetworkEndpoint& endpoint, std::string_view path, const std::string& localFile,
                        THttpTimeouts timeouts) {
  const fs::path target = PathFromUtf8(localFile);
  // A path without a file name, such as one ending in a separator, is refused before anything is
  // created.
  if (target.empty() || !target.has_filename()) throw TFileError("Nem sikerült létrehozni a fájlt: " + localFile);
  if (target.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    // A creation error is ignored when the folder exists anyway.
    if (ec && !DirectoryExists(target.parent_path()))
      throw TFileError("Nem sikerült létrehozni a mappát: " + PathToUtf8(target.parent_path()) + " (" + ec.message() +
                       ")");
  }

  // The body goes to a hidden name beside the target until it is complete,
  // so an interrupted download never leaves a partial file under the wanted name.
  TAtomicFileWriter part;
  // The .part file is opened before the endpoint is checked, so a local creation error throws even
  // for an unusable endpoint.
  if (const std::error_code error = part.Open(target, ".part", 0666)) ThrowDownloadCreateError(target, error);
  if (!IsUsableEndpoint(endpoint)) {
    part.Abandon();
    RemoveStaleTarget(target);
    return false;
  }
  const http::TGetResult reply = http::GetToSink(
      RequestUrl(endpoint, "/file?path=", path), timeouts,
      [&part](const char* data, size_t size) { return part.Write(data, size); }, kMaxDownloadBytes, "X-Mtime");
  // A local write failure throws, while a network or HTTP failure only returns false. Both first
  // discard the partial file and any old file under the target name.
  if (reply.WriteError) {
    part.Abandon();
    RemoveStaleTarget(target);
    throw TFileError("Nem sikerült írni a fájlt: " + localFile + " (" + reply.WriteError.message() + ")");
  }
  if (!reply.Ok) {
    part.Abandon();
    RemoveStaleTarget(target);
    return false;
  }
  // Only after Commit does the complete body appear under the target name.
  if (const std::error_code error = part.Commit()) ThrowDownloadCreateError(target, error);

  if (reply.HaveHeader) {
    int64_t ms = 0;
    const std::string_view value = TrimView(reply.HeaderValue);
    // A time the file system refuses leaves the download's time.
    if (!value.empty() && TryParseInt64(value, ms) && ms > 0) SetModifiedTime(target, {ms / 1000, 0});
  }
  return true;
}

std::string GetLocalIPv4() { return DefaultRouteIPv4(); }

bool NeedsLocalIPv4(std::string_view typed) {
  const std::string_view text = TrimView(typed);
  return !text.empty() && text.find('.') == std::string_view::npos;
}

TCompanionAddress ResolveCompanionAddress(std::string_view typed) {
  // Only a bare last member needs this computer's address.
  return ResolveCompanionAddress(typed, NeedsLocalIPv4(typed) ? GetLocalIPv4() : std::string());
}

TCompanionAddress ResolveCompanionAddress(std::string_view typed, std::string_view localIPv4) {
  TCompanionAddress result;
  const std::string_view text = TrimView(typed);
  if (text.empty()) {
    result.Message = "Add meg a vezérlő IP-címének utolsó tagját.";
    return result;
  }
  if (text.find('.') != std::string_view::npos) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
      result.Host = std::string(text);
    } else {
      // A port that does not parse or lies outside 1 to 65535 is ignored, and the host is still
      // accepted.
      result.Host = Trim(text.substr(0, colon));
      int32_t port = 0;
      if (TryParseInt32(TrimView(text.substr(colon + 1)), port) && port >= 1 && port <= 65535)
        result.Port = static_cast<uint16_t>(port);
    }
    result.Ok = true;
    return result;
  }
  const size_t dot = localIPv4.rfind('.');
  if (localIPv4.empty() || dot == std::string_view::npos) {
    result.Message =
        "Nem sikerült megállapítani ennek a gépnek a helyi IP-címét, ezért csak a teljes cím megadásával lehet "
        "csatlakozni (pl. 192.168.1.171).";
    return result;
  }
  result.Host = std::string(localIPv4.substr(0, dot + 1)) + std::string(text);
  result.IsLastPart = true;
  result.Ok = true;
  return result;
}

std::string CompanionUnreachableMessage(std::string_view host, uint16_t port) {
  return "Nem sikerült elérni a companion appot a(z) " + std::string(host) + ":" + IntToStr(port) +
         " címen. Ellenőrizd, hogy a telefonon fut-e az \"Velmaro Mérés Megosztó\" alkalmazás, és hogy a telefon "
         "és ez a gép azonos hálózaton van-e (vagy VPN-en keresztül elérhető-e).";
}

TCompanionConnection ConnectCompanion(const std::string& host, uint16_t port, bool wantMessages) {
  TCompanionConnection result;
  const TCompanionInfo info = GetCompanionInfo(TNetworkEndpoint{host, port});
  if (info.Accepted) {
    result.Accepted = true;
    // The display text is host:port / brand display name.
    result.DisplayName = host + ":" + IntToStr(port) + " / " + info.BrandDisplayName;
  } else if (wantMessages) {
    // The message is filled only when the caller asks for it.
    result.Message = CompanionUnreachableMessage(host, port);
  }
  return result;
}

bool ParseCompanionUrl(std::string_view text, TNetworkEndpoint& endpoint) {
  std::string_view rest = TrimView(text);
  if (!StartsWithNoCase(rest, "http://")) return false;
  // Only one trailing slash is removed. Any further /, a query, a fragment or user info makes the
  // text invalid.
  rest.remove_prefix(7);
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  if (rest.find_first_of("/?#@") != std::string_view::npos) return false;
  TNetworkEndpoint parsed;
  const size_t colon = rest.find(':');
  if (colon == std::string_view::npos) {
    parsed.Host = std::string(rest);
  } else {
    parsed.Host = std::string(rest.substr(0, colon));
    int32_t port = 0;
    // Without a colon, the port stays at TNetworkEndpoint's default; with one, it must be 1 to
    // 65535.
    if (!TryParseInt32(rest.substr(colon + 1), port) || port < 1 || port > 65535) return false;
    parsed.Port = static_cast<uint16_t>(port);
  }
  if (!IsUsableHost(parsed.Host)) return false;
  // endpoint is written only on success.
  endpoint = std::move(parsed);
  return true;
}

TDateTime NetTimeToDateTime(int64_t milliseconds) {
  if (milliseconds < 1) return 0;
  // Values below 1 mean no time and give 0. The rest are truncated to whole seconds and converted
  // as local time.
  return DateTimeFromUnixLocal(static_cast<std::time_t>(milliseconds / 1000));
}

}  // namespace velmaro
