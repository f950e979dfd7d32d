/*
 * Tests the client that talks to the companion app over plain HTTP. Pure functions come first:
 * remote-path encoding and joining, the check for plain names, address resolution from a typed
 * last member or full address, URL parsing, and parsing of the info and listing JSON. Sim then
 * serves a controller root built by MakeControllerRoot on loopback. An optional handler can
 * replace replies per route, and returning nullopt hands the request back to the simulator.
 * RawServer scripts the socket by hand for the wire tests: headers sent, proxy variables ignored,
 * read time-outs, deadlines that grow with size, size caps, and the agreed time-out values.
 */
#include "sources/companion_client.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/errors.hpp"
#include "sources/http_get.hpp"
#include "sources/network_test_support.hpp"

namespace velmaro {
namespace {

namespace fs = std::filesystem;
using test::RawServer;
using test::Sim;

// ---------------------------------------------------------------------------
// Paths and addresses

TEST(CompanionPaths, EncodeRemotePath) {
  // Backslashes count as separators, runs of separators collapse, and leading and trailing ones
  // vanish. A space becomes '+', and other bytes outside the kept set become uppercase %XX per
  // byte. "+&=?#%~" are escaped so they keep their literal meaning, and ".." passes through
  // unchanged, because rejecting it is IsPlainRemoteName's job.
  struct Case {
    std::string path;
    std::string expected;
  } cases[] = {
      {"Project/Mérés 1", "Project/M%C3%A9r%C3%A9s+1"},
      {"Project//2024///site1", "Project/2024/site1"},
      {"/Project/site1/", "Project/site1"},
      {"Project\\2024\\site1", "Project/2024/site1"},
      {"", ""},
      {"/", ""},
      {"AZaz09!$'()*-.@_", "AZaz09!$'()*-.@_"},
      {"a+b&c=d?e#f%g~h", "a%2Bb%26c%3Dd%3Fe%23f%25g%7Eh"},
      {"tab\there", "tab%09here"},
      {std::string("nul\0x", 5), "nul%00x"},
      {"..", ".."},
      {"\xff", "%FF"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(EncodeRemotePath(c.path), c.expected);
  }
}

// An empty side is dropped without adding a separator; otherwise exactly one '/' joins the two
// sides.
TEST(CompanionPaths, JoinRemotePath) {
  EXPECT_EQ(JoinRemotePath("", ""), "");
  EXPECT_EQ(JoinRemotePath("", "b"), "b");
  EXPECT_EQ(JoinRemotePath("a", ""), "a");
  EXPECT_EQ(JoinRemotePath("Project", "2024/site1"), "Project/2024/site1");
  EXPECT_EQ(JoinRemotePath(JoinRemotePath("Project", "site1"), "Data"), "Project/site1/Data");
}

// A plain name is non-empty, is neither "." nor "..", holds no '/' or '\\' and no control byte
// (NUL, newline, DEL), and is at most 255 bytes long, as the 255 and 256 cases show. Longer runs
// of dots and non-ASCII text are allowed.
TEST(CompanionPaths, PlainNames) {
  struct Case {
    std::string name;
    bool plain;
  } cases[] = {
      {"a.raw", true},
      {"Mérés 1", true},
      {"...", true},
      {"..x", true},
      {"", false},
      {".", false},
      {"..", false},
      {"../../x", false},
      {"a/b", false},
      {"a\\b", false},
      {"..\\x", false},
      {std::string("a\0b", 3), false},
      {"a\nb", false},
      {"a\x7f", false},
      {std::string(255, 'n'), true},
      {std::string(256, 'n'), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsPlainRemoteName(c.name), c.plain);
  }
}

TEST(CompanionAddress, Resolve) {
  struct Case {
    const char* typed;
    const char* local;
    bool ok;
    const char* host;
    uint16_t port;
    bool lastPart;
  } cases[] = {
      {"171", "10.0.0.5", true, "10.0.0.171", 8765, true},
      {"  171 ", "192.168.1.23", true, "192.168.1.171", 8765, true},
      {"192.168.1.50:9000", "", true, "192.168.1.50", 9000, false},
      {"192.168.1.50 : 9000 ", "", true, "192.168.1.50", 9000, false},
      {"192.168.1.50:abc", "", true, "192.168.1.50", 8765, false},
      {"192.168.1.50:", "", true, "192.168.1.50", 8765, false},
      {"192.168.1.50:0", "", true, "192.168.1.50", 8765, false},
      {"192.168.1.50:70000", "", true, "192.168.1.50", 8765, false},
      {"192.168.1.50", "", true, "192.168.1.50", 8765, false},
      {"phone.lan", "", true, "phone.lan", 8765, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const TCompanionAddress a = ResolveCompanionAddress(c.typed, c.local);
    EXPECT_EQ(a.Ok, c.ok);
    EXPECT_EQ(a.Host, c.host);
    EXPECT_EQ(a.Port, c.port);
    EXPECT_EQ(a.IsLastPart, c.lastPart);
    EXPECT_TRUE(a.Message.empty());
  }

  // Blank input fails with a message asking for the last member, whatever the local address.
  for (const char* empty : {"", "   "}) {
    const TCompanionAddress a = ResolveCompanionAddress(empty, "10.0.0.5");
    EXPECT_FALSE(a.Ok);
    EXPECT_EQ(a.Message, "Add meg a vezérlő IP-címének utolsó tagját.");
  }
  // A last member alone cannot be completed without this computer's address, so it fails with its
  // own message that suggests a full address.
  const TCompanionAddress noLocal = ResolveCompanionAddress("171", "");
  EXPECT_FALSE(noLocal.Ok);
  EXPECT_EQ(noLocal.Message,
            "Nem sikerült megállapítani ennek a gépnek a helyi IP-címét, ezért csak a teljes cím megadásával lehet "
            "csatlakozni (pl. 192.168.1.171).");
  // A full address never needs this computer's address.
  EXPECT_TRUE(ResolveCompanionAddress("10.1.2.3").Ok);
}

// In these cases, non-blank input with neither a dot nor a colon counts as a last member, even
// "abc". Blank input needs no local address because it is refused before the address is used.
TEST(CompanionAddress, OnlyALastMemberNeedsTheLocalAddress) {
  const struct {
    const char* typed;
    bool needs;
  } cases[] = {
      {"171", true},  {" 171\t", true},    {"abc", true},        {"", false},
      {"   ", false}, {"10.0.0.5", false}, {"phone.lan", false}, {"192.168.1.50:9000", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(NeedsLocalIPv4(c.typed), c.needs);
  }
}

// Skipped on machines that have only loopback. sscanf must return exactly 4, meaning the %c found
// nothing after the fourth number.
TEST(CompanionAddress, LocalIPv4IsDottedAndNotLoopback) {
  const std::string ip = GetLocalIPv4();
  if (ip.empty()) GTEST_SKIP() << "no IPv4 interface besides loopback";
  unsigned parts[4] = {};
  char rest = 0;
  EXPECT_EQ(std::sscanf(ip.c_str(), "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &rest), 4) << ip;
  for (unsigned part : parts) EXPECT_LE(part, 255u) << ip;
  // rfind with position 0 tests for the prefix, so no 127.x address is accepted.
  EXPECT_NE(ip.rfind("127.", 0), 0u) << ip;
}

// Only the http scheme is accepted, in either case. A host is required, the port is optional and
// must be 1 to 65535 (default 8765), and at most a bare trailing '/' may follow. User info, a
// path, a query or a space is refused. On refusal the endpoint keeps its earlier value, here
// "unchanged".
TEST(CompanionAddress, CommandLineUrl) {
  struct Case {
    const char* text;
    bool ok;
    const char* host;
    uint16_t port;
  } cases[] = {
      {"http://127.0.0.1:9000", true, "127.0.0.1", 9000},
      {"http://127.0.0.1:9000/", true, "127.0.0.1", 9000},
      {"HTTP://phone.lan", true, "phone.lan", 8765},
      {"http://127.0.0.1", true, "127.0.0.1", 8765},
      {"https://127.0.0.1", false, "", 0},
      {"127.0.0.1:9000", false, "", 0},
      {"http://", false, "", 0},
      {"http://:9000", false, "", 0},
      {"http://127.0.0.1:0", false, "", 0},
      {"http://127.0.0.1:65536", false, "", 0},
      {"http://127.0.0.1:x", false, "", 0},
      {"http://user@127.0.0.1", false, "", 0},
      {"http://127.0.0.1/info", false, "", 0},
      {"http://127.0.0.1?x", false, "", 0},
      {"http://a b", false, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TNetworkEndpoint e{"unchanged", 1};
    EXPECT_EQ(ParseCompanionUrl(c.text, e), c.ok);
    if (c.ok) {
      EXPECT_EQ(e.Host, c.host);
      EXPECT_EQ(e.Port, c.port);
    } else {
      EXPECT_EQ(e.Host, "unchanged");
    }
  }
  EXPECT_EQ(CompanionBaseUrl({"10.0.0.171", 8765}), "http://10.0.0.171:8765");
}

// ---------------------------------------------------------------------------
// Reading the JSON replies

TEST(CompanionJson, Info) {
  // The info is accepted only when brandFolder is a non-empty string. A display name of another
  // type is ignored. With a duplicate key the last value wins, so a trailing null refuses, and
  // keys of nested objects don't count. Whitespace around the object and a leading UTF-8
  // byte-order mark are tolerated.
  struct Case {
    const char* body;
    bool accepted;
    const char* folder;
    const char* display;
  } cases[] = {
      {R"({"brandFolder":"SingularPad","brandDisplayName":"Singular Pad"})", true, "SingularPad", "Singular Pad"},
      {R"({"brandFolder":"X"})", true, "X", ""},
      {R"({"brandFolder":"X","brandDisplayName":5})", true, "X", ""},
      {R"({"brandFolder":"","brandDisplayName":"X"})", false, "", "X"},
      {R"({"brandDisplayName":"X"})", false, "", "X"},
      {R"({"brandFolder":7,"brandDisplayName":"X"})", false, "", "X"},
      {R"({"brandFolder":["X"],"brandDisplayName":{"a":"b"}})", false, "", ""},
      {R"({"brandFolder":"A","brandFolder":"B"})", true, "B", ""},
      {R"({"brandFolder":"A","brandFolder":null})", false, "", ""},
      {R"({"x":{"brandFolder":"inner"},"brandFolder":"outer"})", true, "outer", ""},
      {R"( {"brandFolder":"X"} )", true, "X", ""},
      {"\xEF\xBB\xBF{\"brandFolder\":\"X\"}", true, "X", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const TCompanionInfo info = ParseCompanionInfo(c.body);
    EXPECT_EQ(info.Accepted, c.accepted);
    if (c.accepted || std::string(c.folder).empty()) {
      EXPECT_EQ(info.BrandFolder, c.folder);
    }
  }
  // Not an object, not JSON: nothing is taken.
  for (const char* body : {"", "null", "[]", "[{\"brandFolder\":\"X\"}]", "\"X\"", "{", "{\"brandFolder\":\"X\"} x",
                           "<html>", "{\"brandFolder\":\"\xff\"}"}) {
    SCOPED_TRACE(body);
    const TCompanionInfo info = ParseCompanionInfo(body);
    EXPECT_FALSE(info.Accepted);
    EXPECT_TRUE(info.BrandFolder.empty());
    EXPECT_TRUE(info.BrandDisplayName.empty());
  }
}

// The listing must be a JSON array. Items that are not objects, and objects without a name, are
// skipped. Fields of the wrong type fall back to false or 0, and a size beyond int64 becomes 0. A
// negative mtime is kept, a repeated "name" key takes the last value, and two entries with the
// same name are both kept.
TEST(CompanionJson, Listing) {
  TNetNodeArray nodes;
  ASSERT_TRUE(ParseRemoteListing(
      R"([{"name":"Data","isDir":true,"size":0,"mtime":1707809357000},
          {"name":"surveydata.db","isDir":false,"size":123456789012,"mtime":-5},
          {"name":"Data"},
          {"name":"t","isDir":"true","size":"12","mtime":1.5},
          {"name":"u","size":18446744073709551615,"mtime":{"ms":1},"isDir":[true]},
          {"name":"v","extra":{"deep":[[[{"name":"w"}]]]},"isDir":true},
          {"name":"x","name":"y"},
          [{"name":"in an array"}], "a string", 5, null, {}])",
      nodes));
  struct Expected {
    const char* name;
    bool isDir;
    int64_t size;
    int64_t mtime;
  } expected[] = {
      {"Data", true, 0, 1707809357000},
      {"surveydata.db", false, 123456789012, -5},
      {"Data", false, 0, 0},
      {"t", false, 0, 0},
      {"u", false, 0, 0},
      {"v", true, 0, 0},
      {"y", false, 0, 0},
  };
  // 7 of the 12 array items survive.
  ASSERT_EQ(nodes.size(), std::size(expected));
  for (size_t i = 0; i < nodes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(nodes[i].Name, expected[i].name);
    EXPECT_EQ(nodes[i].IsDir, expected[i].isDir);
    EXPECT_EQ(nodes[i].Size, expected[i].size);
    EXPECT_EQ(nodes[i].MTime, expected[i].mtime);
  }

  // Success replaces the old contents, so an empty array leaves nodes empty.
  ASSERT_TRUE(ParseRemoteListing("[]", nodes));
  EXPECT_TRUE(nodes.empty());
  for (const char* body : {"", "{}", "null", "\"[]\"", "[", "[{\"name\":\"a\"}", "[{\"name\":\"a\"}] []",
                           "[{\"name\":\"a\"},]", "<html></html>"}) {
    SCOPED_TRACE(body);
    // Every refused body must also clear an array that held an entry before the call.
    nodes = {TNetNode{"left over", false, 0, 0}};
    EXPECT_FALSE(ParseRemoteListing(body, nodes));
    EXPECT_TRUE(nodes.empty());
  }
}

// Entries whose names fail IsPlainRemoteName are dropped one by one, like entries without a name,
// while the listing as a whole still succeeds.
TEST(CompanionJson, HostileNamesAreDropped) {
  TNetNodeArray nodes;
  ASSERT_TRUE(ParseRemoteListing(
      R"([{"name":"../../x","isDir":true},{"name":".."},{"name":"."},{"name":""},{"name":"a/b"},
          {"name":"a\\b"},{"name":"nul\u0000x"},{"name":"line\nfeed"},{"name":"ok.raw"},{"isDir":true}])",
      nodes));
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].Name, "ok.raw");
}

// Names match case-insensitively and the first match in order wins. On a miss, the output node is
// reset to its defaults rather than left as before.
TEST(CompanionJson, FindNetNode) {
  const TNetNodeArray nodes = {{"data", false, 1, 2}, {"Data", true, 3, 4}, {"surveydata.db", false, 5, 6}};
  TNetNode node;
  ASSERT_TRUE(FindNetNode(nodes, "DATA", node));
  EXPECT_EQ(node.Name, "data");  // the first match, whatever its kind
  EXPECT_EQ(node.Size, 1);
  ASSERT_TRUE(FindNetNode(nodes, "SurveyData.DB", node));
  EXPECT_EQ(node.MTime, 6);
  EXPECT_FALSE(FindNetNode(nodes, "Images", node));
  EXPECT_TRUE(node.Name.empty());
  EXPECT_FALSE(node.IsDir);
  EXPECT_EQ(node.Size, 0);
  EXPECT_EQ(node.MTime, 0);
}

// ---------------------------------------------------------------------------
// Talking to the app

class CompanionClient : public ::testing::Test {
 protected:
  // Only the controller root is made; out_ does not exist yet, so downloads must create their
  // parent folders.
  void SetUp() override { test::MakeControllerRoot(root_); }
  test::TempDir dir_;
  fs::path root_ = dir_.path() / "SingularPad";
  fs::path out_ = dir_.path() / "out";
};

TEST_F(CompanionClient, InfoAndConnect) {
  Sim sim(root_);
  ASSERT_TRUE(sim.started());
  const TCompanionInfo info = GetCompanionInfo(sim.endpoint());
  EXPECT_TRUE(info.Accepted);
  EXPECT_EQ(info.BrandFolder, "SingularPad");
  EXPECT_EQ(info.BrandDisplayName, "Teszt Vezérlő");

  // With the third argument true, an accepted connection is named "host:port / display name" and
  // carries no message.
  const TCompanionConnection c = ConnectCompanion("127.0.0.1", sim.endpoint().Port, true);
  EXPECT_TRUE(c.Accepted);
  EXPECT_EQ(c.DisplayName, "127.0.0.1:" + std::to_string(sim.endpoint().Port) + " / Teszt Vezérlő");
  EXPECT_TRUE(c.Message.empty());
}

// Every reply that GetCompanionInfo refuses also makes ConnectCompanion refuse: an empty brand
// folder, a non-200 status, non-JSON, an array, a redirect that is not followed, or a body over
// kMaxJsonReplyBytes. The third argument decides whether a message is filled in.
TEST_F(CompanionClient, RefusedConnections) {
  struct Case {
    const char* name;
    TSimReply reply;
  } cases[] = {
      {"empty brand folder", test::Reply(200, R"({"brandFolder":"","brandDisplayName":"X"})")},
      {"404", test::Reply(404, R"({"brandFolder":"X"})")},
      {"not JSON", test::Reply(200, "<html>hello</html>")},
      {"array", test::Reply(200, R"([{"brandFolder":"X"}])")},
      {"redirect", test::Reply(302, "", "text/plain", {{"Location", "/elsewhere"}})},
      {"huge", test::Reply(200, "", "application/json", {}, kMaxJsonReplyBytes + 1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The handler returns the same reply for every route.
    Sim sim(root_, [&](const std::string&, const std::string&) { return std::optional<TSimReply>(c.reply); });
    ASSERT_TRUE(sim.started());
    const uint16_t port = sim.endpoint().Port;
    EXPECT_FALSE(GetCompanionInfo(sim.endpoint()).Accepted);
    const TCompanionConnection loud = ConnectCompanion("127.0.0.1", port, true);
    EXPECT_FALSE(loud.Accepted);
    EXPECT_EQ(loud.Message, "Nem sikerült elérni a companion appot a(z) 127.0.0.1:" + std::to_string(port) +
                                " címen. Ellenőrizd, hogy a telefonon fut-e az \"Velmaro Mérés Megosztó\" "
                                "alkalmazás, és hogy a telefon és ez a gép azonos hálózaton van-e (vagy VPN-en "
                                "keresztül elérhető-e).");
    const TCompanionConnection silent = ConnectCompanion("127.0.0.1", port, false);
    EXPECT_FALSE(silent.Accepted);
    EXPECT_TRUE(silent.Message.empty());
  }
  // Nobody listening, and hosts that are not hosts (refused without a request).
  for (const TNetworkEndpoint& e :
       {TNetworkEndpoint{"127.0.0.1", 1}, TNetworkEndpoint{"", 8765}, TNetworkEndpoint{"a@127.0.0.1", 8765},
        TNetworkEndpoint{"127.0.0.1/x", 8765}, TNetworkEndpoint{"127.0.0.1", 0}}) {
    // Port 1 has no listener, and an empty host, a host with '@' or '/', or port 0 is refused
    // without any request. Both calls fail quietly with an empty result.
    SCOPED_TRACE(e.Host + ":" + std::to_string(e.Port));
    EXPECT_FALSE(GetCompanionInfo(e).Accepted);
    EXPECT_TRUE(ListRemoteDir(e, "").empty());
  }
}

TEST_F(CompanionClient, ListingsAndEncodedPaths) {
  test::WriteTestFile(root_ / "Project" / PathFromUtf8("Mérés 1+2") / "surveydata.db", "x");
  Sim sim(root_);
  ASSERT_TRUE(sim.started());

  TNetNodeArray top = ListRemoteDir(sim.endpoint(), "");
  std::vector<std::string> names;
  for (const TNetNode& n : top) names.push_back(n.Name);
  // The top level lists exactly the three folders made by MakeControllerRoot, all marked as
  // folders.
  EXPECT_EQ(names, (std::vector<std::string>{"Config", "Import", "Project"}));
  for (const TNetNode& n : top) EXPECT_TRUE(n.IsDir);

  // The messy path is normalised by the client before sending, so it lists Project/site1/Data.
  const TNetNodeArray data = ListRemoteDir(sim.endpoint(), "Project//site1\\Data/");
  ASSERT_EQ(data.size(), 3u);
  TNetNode raw;
  ASSERT_TRUE(FindNetNode(data, "SITE1.RAW", raw));
  EXPECT_FALSE(raw.IsDir);
  // The raw file holds "raw bytes of site1\n", which is 19 bytes, and its MTime comes in
  // milliseconds, hence the factor 1000.
  EXPECT_EQ(raw.Size, 19);
  EXPECT_EQ(raw.MTime, test::kSite1RawTime * 1000);

  const TNetNodeArray odd = ListRemoteDir(sim.endpoint(), "Project/Mérés 1+2");
  ASSERT_EQ(odd.size(), 1u);
  EXPECT_EQ(odd[0].Name, "surveydata.db");
  // '+' in the folder name must reach the app as a literal plus and not as a space; the simulator
  // records the request with the name intact.
  EXPECT_EQ(sim.sim().Requests().back(), "/list?Project/Mérés 1+2");

  // A missing folder (404) and a path that names a file both give an empty listing, which looks
  // the same as an empty folder.
  EXPECT_TRUE(ListRemoteDir(sim.endpoint(), "Project/nothing").empty());  // 404
  EXPECT_TRUE(ListRemoteDir(sim.endpoint(), "Project/site1/Data/site1.raw").empty());
}

TEST_F(CompanionClient, DownloadKeepsBytesAndTime) {
  const fs::path big = root_ / "Project" / "site1" / "Images" / "big.jpg";
  std::string bytes(3 * 1024 * 1024 + 17, '\0');
  // The pattern mixes i*131 with i>>9, so bytes that are lost, doubled or reordered across chunks
  // of the 3 MiB + 17 byte file change the content.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 131) ^ (i >> 9));
  test::WriteTestFile(big, bytes);
  test::SetMtime(big, 1700000000);
  Sim sim(root_);
  ASSERT_TRUE(sim.started());

  const fs::path target = out_ / "deep" / "er" / "big.jpg";  // parents are made
  ASSERT_TRUE(DownloadRemoteFile(sim.endpoint(), "Project/site1/Images/big.jpg", target.string()));
  EXPECT_EQ(test::ReadTestFile(target), bytes);
  // The file takes the server's time in seconds, and the check of the parent folder after it rules
  // out temporary files left beside the target.
  EXPECT_EQ(test::MtimeOf(target), 1700000000);
  // Nothing but the file itself is left in its folder.
  EXPECT_EQ(test::FilesBelow(target.parent_path()), std::vector<std::string>{"big.jpg"});

  // An existing file is replaced.
  test::WriteTestFile(out_ / "raw", "old content that is longer than the new one ............");
  // The old file is longer than the new content, so an in-place overwrite would leave a tail; the
  // read-back shows the file was replaced whole.
  ASSERT_TRUE(DownloadRemoteFile(sim.endpoint(), "Project/site1/Data/site1.raw", (out_ / "raw").string()));
  EXPECT_EQ(test::ReadTestFile(out_ / "raw"), "raw bytes of site1\n");
}

// X-Mtime is read in milliseconds with surrounding blanks trimmed and truncated to seconds, so
// 1707809357999 becomes 1707809357. Zero, negative, non-numeric, trailing text or overflow leave
// the file with the time of the download, checked as at least one second before the call started.
TEST_F(CompanionClient, XMtimeHeader) {
  struct Case {
    std::string header;
    int64_t expected;  // -1: the time of the download
  } cases[] = {
      {"1707809357000", 1707809357},
      {"  1707809357999  ", 1707809357},
      {"\t1600000000123", 1600000000},
      {"0", -1},
      {"-5", -1},
      {"abc", -1},
      {"", -1},
      {"12abc", -1},
      {"99999999999999999999999", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("[" + c.header + "]");
    Sim sim(root_, [&](const std::string& route, const std::string&) -> std::optional<TSimReply> {
      // Only /file is scripted; every other route is answered by the simulator.
      if (route != "/file") return std::nullopt;
      return test::Reply(200, "content", "application/octet-stream", {{"X-Mtime", c.header}});
    });
    ASSERT_TRUE(sim.started());
    const fs::path target = out_ / "f.bin";
    const int64_t before = static_cast<int64_t>(std::time(nullptr));
    ASSERT_TRUE(DownloadRemoteFile(sim.endpoint(), "x", target.string()));
    EXPECT_EQ(test::ReadTestFile(target), "content");
    if (c.expected >= 0)
      EXPECT_EQ(test::MtimeOf(target), c.expected);
    else
      EXPECT_GE(test::MtimeOf(target), before - 1);
  }
}

// Every failed download returns false and also removes the file already at the target, leaving
// nothing in out_. The failures are a server error, a missing file, a folder, a path climbing out
// of the root, and a redirect, which is not followed.
TEST_F(CompanionClient, FailedDownloadsLeaveNoFile) {
  struct Case {
    const char* name;
    std::optional<TSimReply> reply;  // nullopt: the simulator's own answer
    const char* path;
  } cases[] = {
      {"500", test::Reply(500, "Internal error", "text/plain"), "Project/site1/Data/site1.raw"},
      {"404 of a missing file", std::nullopt, "Project/site1/Data/missing.raw"},
      {"a folder", std::nullopt, "Project/site1/Data"},
      {"climbing out", std::nullopt, "../SingularPad/Config/projectInfo.ini"},
      {"redirect", test::Reply(302, "", "text/plain", {{"Location", "/file?path=Config/projectInfo.ini"}}), "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Sim sim(root_, [&](const std::string& route, const std::string&) -> std::optional<TSimReply> {
      if (route == "/file" && c.reply) return c.reply;
      return std::nullopt;
    });
    ASSERT_TRUE(sim.started());
    const fs::path target = out_ / "target.raw";
    // A file from an earlier fetch is put in place first, so the test proves that failure deletes
    // it, not just that nothing new is created.
    test::WriteTestFile(target, "from an earlier fetch");
    EXPECT_FALSE(DownloadRemoteFile(sim.endpoint(), c.path, target.string()));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(test::FilesBelow(out_).empty());
  }
}

TEST_F(CompanionClient, ReplyCutShortLeavesNoFile) {
  RawServer server([](int fd, const std::atomic<bool>&) {
    RawServer::ReadRequest(fd);
    // 100000 bytes are announced but 5000 are sent before the connection closes; a short body
    // counts as failure and its partial file is removed.
    RawServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nX-Mtime: 1600000000000\r\n\r\n");
    RawServer::Send(fd, std::string(5000, 'p'));
  });
  const fs::path target = out_ / "cut.raw";
  EXPECT_FALSE(DownloadRemoteFile(server.endpoint(), "a", target.string()));
  EXPECT_FALSE(fs::exists(target));
  EXPECT_TRUE(test::FilesBelow(out_).empty());
}

// Local filesystem problems throw TFileError instead of returning false as network failures do,
// and a folder at the target is left standing.
TEST_F(CompanionClient, LocalFailuresAreErrors) {
  Sim sim(root_);
  ASSERT_TRUE(sim.started());
  test::WriteTestFile(out_ / "file");
  // The folder would have to be made below a file.
  EXPECT_THROW(DownloadRemoteFile(sim.endpoint(), "Project/site1/Data/site1.raw", (out_ / "file" / "x").string()),
               TFileError);
  // The target is a folder.
  fs::create_directories(out_ / "dir");
  EXPECT_THROW(DownloadRemoteFile(sim.endpoint(), "Project/site1/Data/site1.raw", (out_ / "dir").string()), TFileError);
  EXPECT_TRUE(fs::is_directory(out_ / "dir"));
}

// ---------------------------------------------------------------------------
// The wire below the replies

TEST(CompanionWire, RequestsCarryNoOwnHeadersAndIgnoreProxies) {
  std::string head;
  std::mutex headMutex;
  // The server reads the request head byte by byte, capped at 64 KiB, until the blank line. It
  // stores the head under the mutex because the handler runs on the server's thread, then answers
  // with a 19-byte info body.
  RawServer server([&](int fd, const std::atomic<bool>&) {
    std::string h;
    char c = 0;
    while (h.size() < 65536 && ::recv(fd, &c, 1, 0) == 1) {
      h += c;
      if (h.size() >= 4 && h.compare(h.size() - 4, 4, "\r\n\r\n") == 0) break;
    }
    {
      std::lock_guard<std::mutex> lock(headMutex);
      head = h;
    }
    RawServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 19\r\n\r\n{\"brandFolder\":\"X\"}");
  });
  bool accepted = false;
  {
    // http_proxy points at a dead port for this block only; the request still succeeds, so the
    // client ignores proxy settings.
    test::TScopedEnv proxy("http_proxy", "http://127.0.0.1:1");
    accepted = GetCompanionInfo(server.endpoint()).Accepted;
  }
  EXPECT_TRUE(accepted);

  std::lock_guard<std::mutex> lock(headMutex);
  std::vector<std::string> lines;
  for (size_t pos = 0; pos < head.size();) {
    const size_t end = head.find("\r\n", pos);
    // Splitting stops at the empty line that ends the head.
    if (end == std::string::npos || end == pos) break;
    lines.push_back(head.substr(pos, end - pos));
    pos = end + 2;
  }
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "GET /info HTTP/1.1");
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string name = lines[i].substr(0, lines[i].find(':'));
    // Besides the request line, only Host and Accept may be sent.
    EXPECT_TRUE(name == "Host" || name == "Accept") << lines[i];
  }
}

TEST(CompanionWire, ReadTimeOuts) {
  // Accepted by the kernel, never answered.
  RawServer silent;
  const auto start = std::chrono::steady_clock::now();
  const http::TGetResult r = http::GetText(silent.url("/info"), {2000, 300}, 1024);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(r.Ok);
  EXPECT_TRUE(r.TimedOut);
  EXPECT_GE(waited, std::chrono::milliseconds(300));

  // Part of the body, then silence: the file stays untouched by the caller's
  // rules, and the transfer reports the time-out.
  RawServer stalling([](int fd, const std::atomic<bool>& stop) {
    RawServer::ReadRequest(fd);
    // 1000 of 100000 announced bytes, then silence until the test ends, so the sink has already
    // received data when the read time-out fires.
    RawServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + std::string(1000, 's'));
    RawServer::WaitForStop(stop);
  });
  std::string received;
  const http::TBodySink sink = [&received](const char* data, size_t size) {
    received.append(data, size);
    return std::error_code();
  };
  const http::TGetResult s = http::GetToSink(stalling.url("/file?path=a"), {2000, 300}, sink, 1 << 20, "X-Mtime");
  EXPECT_FALSE(s.Ok);
  EXPECT_TRUE(s.TimedOut);
}

// Eight single bytes 100 ms apart take about 800 ms, twice the 400 ms read time-out, but no gap
// reaches 400 ms, so the transfer completes.
TEST(CompanionWire, TrickleKeepsTheReadTimeOutAtBay) {
  // Bytes arriving more often than the read time-out keep the transfer alive,
  // whatever its total duration.
  RawServer trickle([](int fd, const std::atomic<bool>& stop) {
    RawServer::ReadRequest(fd);
    RawServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 8\r\n\r\n");
    for (int i = 0; i < 8 && !stop; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      RawServer::Send(fd, "t");
    }
  });
  const http::TGetResult r = http::GetText(trickle.url("/list?path="), {2000, 400}, 1024);
  EXPECT_TRUE(r.Ok);
  EXPECT_EQ(r.Body, "tttttttt");
}

TEST(CompanionWire, EveryRequestHasADeadlineThatGrowsWithItsSize) {
  // Short parameters stand in for the real ones: 200 ms plus one second per
  // kilobyte announced (or received, when no size is announced).
  const THttpTimeouts timeouts{2000, 1000, 200, 1000};
  struct Case {
    const char* name;
    bool announce;
    int bytes;       // body bytes the server sends
    int chunk;       // bytes per send
    int intervalMs;  // pause between sends
    bool ok;
  } cases[] = {
      // 64 bytes announced: 264 ms allowed, but the trickle needs 1.3 s.
      {"one byte at a time", true, 64, 1, 20, false},
      // Nothing announced: the allowance grows only with what arrives.
      {"trickle without a length", false, 1000, 1, 20, false},
      // 2000 bytes announced: 2.2 s allowed, sent in 0.4 s, well past the base.
      {"slow but steady", true, 2000, 100, 20, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer server([&c](int fd, const std::atomic<bool>& stop) {
      RawServer::ReadRequest(fd);
      std::string head = "HTTP/1.1 200 OK\r\n";
      head += c.announce ? "Content-Length: " + std::to_string(c.bytes) + "\r\n" : "Connection: close\r\n";
      RawServer::Send(fd, head + "\r\n");
      // The last send is shortened with min so that exactly c.bytes leave the server even when
      // chunk does not divide it.
      for (int sent = 0; sent < c.bytes && !stop; sent += c.chunk) {
        std::this_thread::sleep_for(std::chrono::milliseconds(c.intervalMs));
        RawServer::Send(fd, std::string(static_cast<size_t>(std::min(c.chunk, c.bytes - sent)), 'd'));
      }
    });
    test::TempDir dir;
    const fs::path file = dir.path() / "a.raw";
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(DownloadRemoteFile(server.endpoint(), "a.raw", file.string(), timeouts), c.ok);
    const auto took = std::chrono::steady_clock::now() - start;
    if (c.ok) {
      EXPECT_EQ(fs::file_size(file), static_cast<uintmax_t>(c.bytes));
    } else {
      EXPECT_FALSE(fs::exists(file));
      // Without a length, the allowance grows by 1 ms per byte received while one byte arrives
      // every 20 ms, so the deadline catches up at about 210 ms, well before the 1000 ms bound.
      EXPECT_LT(took, std::chrono::milliseconds(1000)) << "ended by the deadline, not by the server";
    }
  }
  // The same rule on the plain transfer, which reports it as a time-out.
  RawServer trickle([](int fd, const std::atomic<bool>& stop) {
    // 100 bytes announced allow 300 ms, yet 100 sends 20 ms apart need about 2 s. Each gap stays
    // far below the 1000 ms read time-out, so only the deadline can end it, reported as TimedOut
    // with the partial body discarded.
    RawServer::ReadRequest(fd);
    RawServer::Send(fd, "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
    for (int i = 0; i < 100 && !stop; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      RawServer::Send(fd, "t");
    }
  });
  const http::TGetResult r = http::GetText(trickle.url("/list?path="), timeouts, 1024);
  EXPECT_FALSE(r.Ok);
  EXPECT_TRUE(r.TimedOut);
  EXPECT_TRUE(r.Body.empty());
}

TEST(CompanionWire, SizeCaps) {
  test::TempDir dir;
  test::MakeControllerRoot(dir.path());
  Sim sim(dir.path(), [](const std::string&, const std::string&) -> std::optional<TSimReply> {
    // The simulator answers every route with a 3 MiB body, three times the 1 MiB cap given to both
    // calls.
    return test::Reply(200, "", "application/octet-stream", {}, 3u << 20);
  });
  ASSERT_TRUE(sim.started());
  const http::TGetResult r = http::GetText(sim.sim().BaseUrl() + "/list?path=", kListTimeouts, 1 << 20);
  EXPECT_FALSE(r.Ok);
  EXPECT_TRUE(r.TooLarge);
  EXPECT_TRUE(r.Body.empty());

  size_t received = 0;
  const http::TBodySink sink = [&received](const char*, size_t size) {
    received += size;
    return std::error_code();
  };
  // The streaming call stops once the cap is passed, having handed at most 1 MiB to the sink.
  const http::TGetResult f = http::GetToSink(sim.sim().BaseUrl() + "/file?path=x", kFileTimeouts, sink, 1 << 20, "");
  EXPECT_FALSE(f.Ok);
  EXPECT_TRUE(f.TooLarge);
  EXPECT_LE(received, 1u << 20);
}

TEST(CompanionWire, SilentAppIsRefusedAfterItsTimeOut) {
  RawServer silent;
  const auto start = std::chrono::steady_clock::now();
  // ConnectCompanion uses kInfoTimeouts, so a silent app is refused no sooner than its ReadMs,
  // 5000 ms as pinned below; this test takes that long.
  EXPECT_FALSE(ConnectCompanion("127.0.0.1", silent.port(), true).Accepted);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kInfoTimeouts.ReadMs));
}

TEST(CompanionWire, DeadlinesAreGenerousButFinite) {
  // Each set allows at least a minute before any size-based extension, and a rate between 1 byte
  // and 64 KiB per second, so the allowance for large files stays finite yet grows with their
  // size.
  for (const THttpTimeouts& t : {kInfoTimeouts, kListTimeouts, kFileTimeouts}) {
    EXPECT_GE(t.DeadlineBaseMs, 60000);
    EXPECT_GT(t.DeadlineBytesPerSecond, 0);
    EXPECT_LE(t.DeadlineBytesPerSecond, 64 * 1024);
  }
}

// These values are pinned; changing a time-out means changing this test. File reads tolerate 30 s
// of silence, twice their connect time.
TEST(CompanionWire, TimeOutsAsAgreed) {
  EXPECT_EQ(kInfoTimeouts.ConnectMs, 5000);
  EXPECT_EQ(kInfoTimeouts.ReadMs, 5000);
  EXPECT_EQ(kListTimeouts.ConnectMs, 8000);
  EXPECT_EQ(kListTimeouts.ReadMs, 8000);
  EXPECT_EQ(kFileTimeouts.ConnectMs, 15000);
  EXPECT_EQ(kFileTimeouts.ReadMs, 30000);
}

}  // namespace
}  // namespace velmaro
