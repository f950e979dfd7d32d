/*
 * Tests the code-table reader, which handles two formats: a text table of "name,code" lines, and a
 * binary table of length-prefixed records after a 128-byte header. LoadCodeTable picks between the
 * two by file extension, and CodeNameOf turns a code into a name. Further tests cover the library
 * ini that lists tables under bracketed keys, ResolveCodeLibraryPath, which maps an ini path onto
 * a workspace root, and FindCodeTable. FindCodeTable walks up from a start folder to a workspace
 * root and falls back to default file names. Each test builds only the folder tree it needs inside
 * a temporary folder.
 */
#include "reference/code_library.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/errors.hpp"
#include "common/file_io.hpp"
#include "support/temp_dir.hpp"

namespace velmaro {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

// Creates any missing parent folders first, so the fixtures can write files several levels deep in
// one call.
void Put(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  WriteFileAtomic(path, bytes);
}

// Binary table builder: a 128-byte header, then records.
class CdbBuilder {
 public:
  // The header is 128 filler bytes whose content does not matter; a 127-byte input yields no
  // records at all.
  CdbBuilder() : bytes_(128, 'H') {}
  CdbBuilder& U32(uint32_t v) {
    // Writes v as four bytes, most significant first, by shifting 24, 16, 8 and 0 bits.
    for (int shift = 24; shift >= 0; shift -= 8) bytes_ += static_cast<char>((v >> shift) & 0xFF);
    return *this;
  }
  CdbBuilder& Raw(std::string_view s) {
    bytes_.append(s);
    return *this;
  }
  // A well-formed record with `extra` ignored bytes after the code text.
  CdbBuilder& Record(std::string_view name, std::string_view code, uint32_t extra = 0) {
    // The record length counts the bytes after its own field: two 4-byte length fields, the name,
    // the code and the extra bytes. For "Fa" and "101" it is 8 + 2 + 3 = 13.
    const auto len = static_cast<uint32_t>(8 + name.size() + code.size() + extra);
    // Field order: record length, name length, name, code length, code text.
    U32(len).U32(static_cast<uint32_t>(name.size())).Raw(name).U32(static_cast<uint32_t>(code.size())).Raw(code);
    bytes_.append(extra, 'x');
    return *this;
  }
  std::string Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// A line is split on commas, with double quotes around a field and a doubled quote for a literal
// one. The first field is the name; the second is a trimmed decimal code that must fit in a signed
// 32-bit int, so 2147483648 fails. Lines with a bad code, fewer than two fields or an unclosed
// quote add nothing. A repeated code keeps the later name, and CR, LF and CRLF all end a line.
TEST(TextCodeTable, Lines) {
  struct Case {
    const char* name;
    std::string text;
    TCodeTable expected;
  } cases[] = {
      {"name and code", "Fa, 101", {{101, "Fa"}}},
      {"code not a number", "Fa,abc", {}},
      {"single field", "Fa", {}},
      {"quoted name with comma", "\"Fa, nagy\",102", {{102, "Fa, nagy"}}},
      {"doubled quote", "\"A \"\"B\"\"\",5", {{5, "A \"B\""}}},
      {"fields trimmed, extra ignored", "  Bokor , 7 ,x,y  ", {{7, "Bokor"}}},
      {"empty name", ",8", {{8, ""}}},
      {"negative code", "Pont,-3", {{-3, "Pont"}}},
      {"code out of range", "Pont,2147483648", {}},
      {"code with decimals", "Pont,1.5", {}},
      {"empty code", "Pont,", {}},
      {"last line wins", "Fa,1\r\nBokor,1\r\n", {{1, "Bokor"}}},
      {"blank and odd line ends", "\r\n\n  \rA,1\rB,2\nC,3\r\n\r\n", {{1, "A"}, {2, "B"}, {3, "C"}}},
      {"unclosed quote", "\"Fa,1", {}},
      {"utf-8 name", "Kerítés,12", {{12, "Kerítés"}}},
      {"empty text", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseTextCodeTable(c.text), c.expected);
  }
}

TEST(TextCodeTable, LargeTable) {
  std::string text;
  // This adds 100000 lines with codes 0 to 99999, then one line of 200000 empty fields. That line
  // adds nothing because its code is empty, so the size stays at 100000.
  for (int i = 0; i < 100000; ++i) text += "Kód " + std::to_string(i) + "," + std::to_string(i) + "\r\n";
  text += std::string(200000, ',') + "\r\n";  // one long line of empty fields
  const TCodeTable table = ParseTextCodeTable(text);
  EXPECT_EQ(table.size(), 100000u);
  EXPECT_EQ(CodeNameOf(table, 99999), "Kód 99999");
}

// A name, code or length field that runs past the end stops reading, and the records read before
// it are kept. A zero record length ends the table, and a non-numeric code drops only its own
// record. The next record starts where the record length points, so the extra bytes are skipped. A
// record whose length passes the end still yields its own fields, but reading stops after it.
// Lengths of 0xFFFFFFFF also stop reading after the first record.
TEST(BinaryCodeTable, Records) {
  struct Case {
    const char* name;
    std::string bytes;
    TCodeTable expected;
  } cases[] = {
      {"127 bytes", std::string(127, '\0'), {}},
      {"header only", CdbBuilder().Bytes(), {}},
      {"one record", CdbBuilder().Record("Fa", "101").Bytes(), {{101, "Fa"}}},
      {"code text trimmed", CdbBuilder().Record("Fa", "  42 ").Bytes(), {{42, "Fa"}}},
      {"rest of record skipped",
       CdbBuilder().Record("Fa", "1", 5).Record("Bokor", "2").Bytes(),
       {{1, "Fa"}, {2, "Bokor"}}},
      {"non-numeric code skipped, reading goes on",
       CdbBuilder().Record("Fa", "x1").Record("Bokor", "2").Bytes(),
       {{2, "Bokor"}}},
      {"repeated code, last wins", CdbBuilder().Record("Fa", "1").Record("Bokor", "1").Bytes(), {{1, "Bokor"}}},
      {"zero length ends the table", CdbBuilder().Record("Fa", "1").U32(0).Record("Bokor", "2").Bytes(), {{1, "Fa"}}},
      {"name bytes taken as they are", CdbBuilder().Record("K\xC3\xA9t\0x"s, "3").Bytes(), {{3, "K\xC3\xA9t\0x"s}}},
      {"fewer than 8 bytes left", CdbBuilder().Record("Fa", "1").U32(20).Raw("abc").Bytes(), {{1, "Fa"}}},
      {"name runs past the end", CdbBuilder().Record("Fa", "1").U32(100).U32(50).Raw("short").Bytes(), {{1, "Fa"}}},
      {"M field runs past the end",
       CdbBuilder().Record("Fa", "1").U32(100).U32(2).Raw("ab").Raw("\0\0"s).Bytes(),
       {{1, "Fa"}}},
      {"code text runs past the end",
       CdbBuilder().Record("Fa", "1").U32(100).U32(1).Raw("a").U32(9).Raw("12").Bytes(),
       {{1, "Fa"}}},
      {"huge name length", CdbBuilder().Record("Fa", "1").U32(9).U32(0xFFFFFFFFu).U32(0).Bytes(), {{1, "Fa"}}},
      {"huge code length", CdbBuilder().Record("Fa", "1").U32(9).U32(0).U32(0xFFFFFFFFu).Bytes(), {{1, "Fa"}}},
      {"record length past the end", CdbBuilder().U32(1000).U32(2).Raw("Fa").U32(1).Raw("1").Bytes(), {{1, "Fa"}}},
      {"record length overflows the position",
       CdbBuilder().U32(0xFFFFFFFFu).U32(2).Raw("Fa").U32(1).Raw("1").Record("Bokor", "2").Bytes(),
       {{1, "Fa"}}},
      {"record length far past the end",
       CdbBuilder().U32(0x7FFFFF00u).U32(2).Raw("Fa").U32(1).Raw("1").Record("Bokor", "2").Bytes(),
       {{1, "Fa"}}},
      // A length shorter than its own fields makes the next record start inside
      // this one; the bytes there are read as they are.
      {"short record length", CdbBuilder().U32(1).U32(0).U32(1).Raw("7").Bytes(), {{7, ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseBinaryCodeTable(c.bytes), c.expected);
  }
}

// Only the last extension counts, compared without case: ".cdb" and ".CDB" are read as binary, and
// ".txt" and "d.cdb.txt" as text.
TEST(LoadCodeTable, ChoosesFormatByExtension) {
  test::TempDir dir;
  const std::string cdb = CdbBuilder().Record("Fa", "101").Bytes();
  Put(dir.path() / "a.cdb", cdb);
  Put(dir.path() / "b.CDB", cdb);
  Put(dir.path() / "c.txt", "Bokor,102\r\n");
  Put(dir.path() / "d.cdb.txt", "Bokor,103\r\n");
  EXPECT_EQ(LoadCodeTable((dir.path() / "a.cdb").string()), (TCodeTable{{101, "Fa"}}));
  EXPECT_EQ(LoadCodeTable((dir.path() / "b.CDB").string()), (TCodeTable{{101, "Fa"}}));
  EXPECT_EQ(LoadCodeTable((dir.path() / "c.txt").string()), (TCodeTable{{102, "Bokor"}}));
  EXPECT_EQ(LoadCodeTable((dir.path() / "d.cdb.txt").string()), (TCodeTable{{103, "Bokor"}}));
}

TEST(LoadCodeTable, MissingFileGivesEmptyTable) {
  test::TempDir dir;
  // An empty path, a missing file and a folder all give an empty table without throwing.
  EXPECT_TRUE(LoadCodeTable("").empty());
  EXPECT_TRUE(LoadCodeTable((dir.path() / "nincs.txt").string()).empty());
  EXPECT_TRUE(LoadCodeTable(dir.path().string()).empty());  // a folder is no table
}

// A code that is not in the table gives a fixed Hungarian text with the code in brackets, even for
// the most negative 32-bit value. A code mapped to an empty name returns that empty name, not the
// fallback.
TEST(CodeNameOf, KnownAndUnknownCodes) {
  const TCodeTable table{{101, "Fa"}, {0, ""}};
  EXPECT_EQ(CodeNameOf(table, 101), "Fa");
  EXPECT_EQ(CodeNameOf(table, 0), "");
  EXPECT_EQ(CodeNameOf({}, 17), "ismeretlen (17)");
  EXPECT_EQ(CodeNameOf({}, -2147483647 - 1), "ismeretlen (-2147483648)");
}

// Lines are read as "[Key]=value". After leading blanks the key is matched without case, and the
// value is what follows the first '=' after the closing bracket, with trailing blanks dropped.
// Entries are numbered 1 to the count; keys that are missing give empty strings, and an index
// written with a leading zero does not match. A count of zero, a negative count or a non-numeric
// one gives no entries. Lines that do not start with '[' or lack ']' are ignored.
TEST(CodeLibraryIni, Entries) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::pair<std::string, std::string>> expected;
  } cases[] = {
      {"two libraries",
       "[CodeLibraryCount]=2\r\n[CodeLibraryName1]=Alap\r\n[CodeLibraryPath1]=@/Import/a.cdb\r\n"
       "[CodeLibraryName2]=Saját\r\n[CodeLibraryPath2]=@/Import/b.txt\r\n",
       {{"Alap", "@/Import/a.cdb"}, {"Saját", "@/Import/b.txt"}}},
      {"count zero", "[CodeLibraryCount]=0\r\n[CodeLibraryPath1]=x\r\n", {}},
      {"count not a number", "[CodeLibraryCount]=kettő\r\n[CodeLibraryPath1]=x\r\n", {}},
      {"negative count", "[CodeLibraryCount]=-1\r\n", {}},
      {"no count", "[CodeLibraryPath1]=x\r\n", {}},
      {"count trimmed, missing keys empty",
       "[CodeLibraryCount]= 2 \r\n[CodeLibraryPath2]=y\r\n",
       {{"", ""}, {"", "y"}}},
      {"keys without case", "  [codelibrarycount]=1\r\n[CODELIBRARYPATH1]=x.cdb  \r\n", {{"", "x.cdb"}}},
      {"repeated key keeps last",
       "[CodeLibraryCount]=1\r\n[CodeLibraryPath1]=a\r\n[CodeLibraryPath1]=b\r\n",
       {{"", "b"}}},
      {"value after first equals following the bracket",
       "[CodeLibraryCount]=1\r\n[CodeLibraryPath1] junk = a=b\r\n",
       {{"", " a=b"}}},
      {"no equals gives empty", "[CodeLibraryCount]=1\r\n[CodeLibraryPath1]\r\n[CodeLibraryName1]=n\r\n", {{"n", ""}}},
      {"index written without padding", "[CodeLibraryCount]=1\r\n[CodeLibraryPath01]=x\r\n", {{"", ""}}},
      {"lines not starting with a bracket", "CodeLibraryCount=1\r\n x[CodeLibraryCount]=1\r\n", {}},
      {"no closing bracket", "[CodeLibraryCount=1\r\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TCodeLibraryEntryArray entries = ParseCodeLibraryIni(c.text);
    ASSERT_EQ(entries.size(), c.expected.size());
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].Name, c.expected[i].first);
      EXPECT_EQ(entries[i].Path, c.expected[i].second);
    }
  }
}

// With no index above 1000 present the list stops at 1000 entries, while a key with index 5000
// stretches it to 5000, the last entry holding that key's path.
TEST(CodeLibraryIni, HostileCountStaysBounded) {
  const TCodeLibraryEntryArray entries =
      ParseCodeLibraryIni("[CodeLibraryCount]=2000000000\r\n[CodeLibraryPath1]=a\r\n[CodeLibraryPath5000]=b\r\n");
  ASSERT_EQ(entries.size(), 5000u);
  EXPECT_EQ(entries.front().Path, "a");
  EXPECT_EQ(entries.back().Path, "b");
  EXPECT_EQ(ParseCodeLibraryIni("[CodeLibraryCount]=2000000000\r\n").size(), 1000u);
}

// A leading "@/" or "@\" means relative to the root, and any other text is joined as it is, so
// "@kod.txt" keeps its "@". Backslashes become separators and blanks around the path are trimmed.
// A path whose ".." steps climb above the root gives ""; "..x" is a name, not a step.
TEST(CodeLibraryPath, Resolve) {
  struct Case {
    const char* root;
    const char* path;
    const char* expected;
  } cases[] = {
      {"/d/work", "@/Import/sajat.cdb", "/d/work/Import/sajat.cdb"},
      {"/d/work", "@\\Import\\sajat.cdb", "/d/work/Import/sajat.cdb"},
      {"/d/work/", " Import/kod.txt ", "/d/work/Import/kod.txt"},
      {"/d/work", "kod.txt", "/d/work/kod.txt"},
      {"/d/work", "@kod.txt", "/d/work/@kod.txt"},
      {"/d/work", "@/../../etc/passwd", ""},
      {"/d/work", "Import\\..\\..\\x", ""},
      {"/d/work", "Import/..x/k", "/d/work/Import/..x/k"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // The library's own folders are joined with the system's separator.
    std::string got = ResolveCodeLibraryPath(c.root, c.path);
    // Only the part after the root is turned into '/', so the expected strings hold on every
    // system while the root is compared exactly as it was passed.
    const size_t root = std::string_view(c.root).size();
    if (got.size() > root)
      std::replace(got.begin() + static_cast<std::ptrdiff_t>(root), got.end(), kPathSeparator, '/');
    EXPECT_EQ(got, c.expected);
  }
}

// Each test starts with ws/Project/P1/Data/a/b and ws/Config; the tests below show a root needs
// both the Project folder and Config/ConfigCodeLibrary.ini.
class FindCodeTableTest : public ::testing::Test {
 protected:
  // <tmp>/ws is the workspace root with a project folder five levels deep.
  FindCodeTableTest() : root_(dir_.path() / "ws") {
    fs::create_directories(root_ / "Project" / "P1" / "Data" / "a" / "b");
    fs::create_directories(root_ / "Config");
  }
  void Library(std::string_view text) { Put(root_ / "Config" / "ConfigCodeLibrary.ini", text); }
  // Deep(n) appends the first n names of the list and creates that folder, e.g. Deep(3) is
  // ws/Project/P1/Data; Deep(6) and Deep(7) reach c and d, which the constructor did not make.
  std::string Deep(int levels) const {
    fs::path p = root_;
    const char* parts[] = {"Project", "P1", "Data", "a", "b", "c", "d"};
    for (int i = 0; i < levels; ++i) p /= parts[i];
    fs::create_directories(p);
    return p.string();
  }

  test::TempDir dir_;
  fs::path root_;
};

// The first library path in the ini wins over a default name in the same Import folder. A trailing
// slash on the start folder, or starting at the root itself, finds the same file.
TEST_F(FindCodeTableTest, UsesFirstLibraryOfTheWorkspace) {
  Library("[CodeLibraryCount]=1\r\n[CodeLibraryPath1]=@/Import/sajat.cdb\r\n");
  Put(root_ / "Import" / "sajat.cdb", "");
  Put(root_ / "Import" / "lumetra_kod_v33.cdb", "");
  EXPECT_EQ(FindCodeTable(Deep(3)), (root_ / "Import" / "sajat.cdb").string());
  EXPECT_EQ(FindCodeTable(Deep(3) + "/"), (root_ / "Import" / "sajat.cdb").string());
  EXPECT_EQ(FindCodeTable(root_.string()), (root_ / "Import" / "sajat.cdb").string());
}

// The default name in Import is used when the ini names no usable library: a count of zero, a
// missing file, or a path that climbs out of the root so that resolving gives "". kint.cdb does
// exist beside the workspace, so the third case fails only because it lies outside.
TEST_F(FindCodeTableTest, FallsBackToDefaultNames) {
  struct Case {
    const char* name;
    const char* library;
  } cases[] = {
      {"count zero", "[CodeLibraryCount]=0\r\n"},
      {"library file missing", "[CodeLibraryCount]=1\r\n[CodeLibraryPath1]=@/Import/nincs.cdb\r\n"},
      {"library outside the workspace", "[CodeLibraryCount]=1\r\n[CodeLibraryPath1]=@/../kint.cdb\r\n"},
  };
  Put(dir_.path() / "kint.cdb", "");
  Put(root_ / "Import" / "lumetra_kod_v33.txt", "");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Library(c.library);
    EXPECT_EQ(FindCodeTable(Deep(2)), (root_ / "Import" / "lumetra_kod_v33.txt").string());
  }
}

// Within one level the order is Import's .cdb, then Import's .txt, then the default .txt in the
// level folder itself; each Put adds a better candidate and the result moves to it.
TEST_F(FindCodeTableTest, DefaultNamesInOrderAtEachLevel) {
  const std::string start = Deep(2);
  EXPECT_EQ(FindCodeTable(start), "");
  Put(root_ / "lumetra_kod_v33.txt", "");
  EXPECT_EQ(FindCodeTable(start), (root_ / "lumetra_kod_v33.txt").string());
  Put(root_ / "Import" / "lumetra_kod_v33.txt", "");
  EXPECT_EQ(FindCodeTable(start), (root_ / "Import" / "lumetra_kod_v33.txt").string());
  Put(root_ / "Import" / "lumetra_kod_v33.cdb", "");
  EXPECT_EQ(FindCodeTable(start), (root_ / "Import" / "lumetra_kod_v33.cdb").string());
  // A nearer level wins over the order of names.
  Put(root_ / "Project" / "P1" / "lumetra_kod_v33.txt", "");
  EXPECT_EQ(FindCodeTable(start), (root_ / "Project" / "P1" / "lumetra_kod_v33.txt").string());
}

// The search covers the start folder and five parents. From Deep(5) these are b, a, Data, P1,
// Project and ws, so ws is reached. From Deep(6) ws would be the seventh folder, so neither the
// library nor the default file in ws is found.
TEST_F(FindCodeTableTest, SearchesSixLevels) {
  Library("[CodeLibraryCount]=1\r\n[CodeLibraryPath1]=@/Import/sajat.cdb\r\n");
  Put(root_ / "Import" / "sajat.cdb", "");
  EXPECT_EQ(FindCodeTable(Deep(5)), (root_ / "Import" / "sajat.cdb").string());
  EXPECT_EQ(FindCodeTable(Deep(6)), "");
  Put(root_ / "lumetra_kod_v33.txt", "");
  EXPECT_EQ(FindCodeTable(Deep(5)), (root_ / "Import" / "sajat.cdb").string());
  EXPECT_EQ(FindCodeTable(Deep(6)), "");
}

// Without Project the folder holding the ini is no longer a root, so the library is ignored and
// the default name is used; starting from ws/Other still reaches ws at the second level.
TEST_F(FindCodeTableTest, RootNeedsBothConfigFileAndProjectFolder) {
  Put(root_ / "Import" / "sajat.cdb", "");
  Put(root_ / "Import" / "lumetra_kod_v33.txt", "");
  // No ini: the defaults are used.
  EXPECT_EQ(FindCodeTable(Deep(2)), (root_ / "Import" / "lumetra_kod_v33.txt").string());
  Library("[CodeLibraryCount]=1\r\n[CodeLibraryPath1]=@/Import/sajat.cdb\r\n");
  fs::remove_all(root_ / "Project");
  fs::create_directories(root_ / "Other");
  EXPECT_EQ(FindCodeTable((root_ / "Other").string()), (root_ / "Import" / "lumetra_kod_v33.txt").string());
}

// An empty start folder and one that does not exist both give "" without throwing.
TEST(FindCodeTable, EmptyOrMissingStart) {
  EXPECT_EQ(FindCodeTable(""), "");
  EXPECT_EQ(FindCodeTable("/nincs/ilyen/mappa/sehol"), "");
}

}  // namespace
}  // namespace velmaro
