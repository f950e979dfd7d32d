// How file names are compared and ordered: as a Windows folder does, on every
// system, so that outputs named after projects never collide on Windows and
// lists come out in one order everywhere.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/file_io.hpp"
#include "common/text.hpp"
#include "support/temp_dir.hpp"

namespace velmaro {
namespace {

TEST(FileNames, OneNameOnWindowsWhenTheirCapitalsAgree) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"ÁRPÁD", "árpád", true},
      {"ŐZ tér", "őz TÉR", true},
      {"Ű ű Ö ö", "ű Ű ö Ö", true},
      {"Ωμέγα ς", "ΩΜΈΓΑ Σ", true},  // final sigma has the capital sigma
      {"Москва ёж", "МОСКВА ЁЖ", true},
      {"ǆ", "Ǆ", true},    // the lower-case digraph has a capital...
      {"ǅ", "Ǆ", false},   // ...the title-case one is left alone
      {"ß", "SS", false},  // no capital of its own
      {"ß", "ẞ", false},
      {"straße", "STRASSE", false},
      {"ı", "I", false},  // dotless i, long s and micro sign keep
      {"ſ", "S", false},  // apart from the letters they resemble
      {"µ", "Μ", false},
      {"ა", "Ა", false},                      // encoded after the file systems' table
      {"𐐨", "𐐀", false},                        // outside the BMP: unit by unit, unchanged
      {"a\xFF-", "A\xFE-", true},               // every broken byte is U+FFFD
      {"\xC0\xAF", "/", false},                 // an overlong "/" is no "/"
      {"\xED\xA0\x80", "\xEF\xBF\xBD", false},  // an encoded surrogate is three broken bytes
      {"", "", true},
      {"a", "a ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(EqualsFileName(c.a, c.b), c.same);
    EXPECT_EQ(EqualsFileName(c.b, c.a), c.same);
  }
}

TEST(FileNames, UpcaseIsStable) {
  for (char32_t u = 0; u <= 0xFFFF; ++u) {
    const auto unit = static_cast<char16_t>(u);
    const char16_t upper = FileNameUpcase(unit);
    ASSERT_EQ(FileNameUpcase(upper), upper) << std::hex << static_cast<unsigned>(u);
  }
  EXPECT_EQ(FileNameUpcase(u'ő'), u'Ő');
  EXPECT_EQ(FileNameUpcase(u'ÿ'), u'Ÿ');
  EXPECT_EQ(FileNameUpcase(u'ⓐ'), u'Ⓐ');
  EXPECT_EQ(FileNameUpcase(u'ｚ'), u'Ｚ');
  EXPECT_EQ(FileNameUpcase(0xD801), 0xD801);
}

// Each pair is in order: first before second.
TEST(FileNames, OrderOfAWindowsFolder) {
  struct Case {
    const char* first;
    const char* second;
  } cases[] = {
      {"a", "B"},                                // letters whatever their case
      {"Z", "_"},                                // "_" comes after the capitals
      {"a", "a b"},                              // a name before the longer names it starts
      {"f", "é"},                                // accented capitals after A-Z
      {"Zsolt", "Ádám"}, {"𐐀", "\xEF\xBF\xBD"},  // a surrogate pair before the units above it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " < " + c.second);
    EXPECT_LT(CompareFileNames(c.first, c.second), 0);
    EXPECT_GT(CompareFileNames(c.second, c.first), 0);
    EXPECT_LT(CompareNamePaths(c.first, c.second), 0);
  }
}

TEST(FileNames, PathsInTheOrderOfAWalkAndNeverEqual) {
  struct Case {
    const char* first;
    const char* second;
  } cases[] = {
      {"a/x", "a b"},  // folder by folder, not as one string
      {"2024/05/site", "2024/Zeta"},
      {"a", "a/x"},
      {"ÁRPÁD", "árpád"},  // one name on Windows: then by code unit
      {"ŐZ tér", "őz TÉR"},
      {"a\xFE", "a\xFF"},          // alike even as UTF-16: then by byte
      {"x/árpád/a", "x/ÁRPÁD/y"},  // one folder on Windows: its entries by name
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " < " + c.second);
    EXPECT_LT(CompareNamePaths(c.first, c.second), 0);
    EXPECT_GT(CompareNamePaths(c.second, c.first), 0);
  }
  EXPECT_EQ(CompareNamePaths("a/b", "a/b"), 0);
}

#ifdef _WIN32
// The file system itself takes each name of the table and its capital as one
// name, and keeps apart the letters the table leaves alone.
TEST(FileNames, TheFileSystemFoldsAsTheTable) {
  test::TempDir dir;
  int folded = 0;
  for (char32_t u = 0x80; u <= 0xFFFF; ++u) {
    const auto unit = static_cast<char16_t>(u);
    if (FileNameUpcase(unit) == unit) continue;
    ++folded;
    const std::wstring lower = L"x" + std::wstring(1, static_cast<wchar_t>(unit));
    const std::wstring upper = L"x" + std::wstring(1, static_cast<wchar_t>(FileNameUpcase(unit)));
    WriteFileAtomic(dir.path() / lower, "x");
    EXPECT_TRUE(fs::exists(dir.path() / upper)) << std::hex << static_cast<unsigned>(u);
    fs::remove(dir.path() / lower);
  }
  EXPECT_GT(folded, 900);
  for (const wchar_t* pair : {L"\u00DF\u1E9E", L"\u01C5\u01C4"}) {
    SCOPED_TRACE(std::hex);
    WriteFileAtomic(dir.path() / std::wstring(1, pair[0]), "x");
    EXPECT_FALSE(fs::exists(dir.path() / std::wstring(1, pair[1]))) << static_cast<unsigned>(pair[0]);
  }
}
#endif

}  // namespace
}  // namespace velmaro
