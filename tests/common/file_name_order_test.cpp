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
      {"ა", "Ა", true},                       // letters encoded later fold too, as newer systems fold them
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
// The file system takes each name of the table and its capital for one name,
// and keeps apart the letters the table leaves alone: the table may fold
// more than a file system (that costs a " (2)"), never less.
TEST(FileNames, TheFileSystemFoldsAsTheTable) {
  test::TempDir dir;
  auto oneName = [&](char16_t a, char16_t b) {
    const std::wstring first = L"x" + std::wstring(1, static_cast<wchar_t>(a));
    WriteFileAtomic(dir.path() / first, "x");
    const bool same = fs::exists(dir.path() / (L"x" + std::wstring(1, static_cast<wchar_t>(b))));
    fs::remove(dir.path() / first);
    return same;
  };
  int folded = 0;
  for (char32_t u = 0x80; u <= 0xFFFF; ++u) {
    const auto unit = static_cast<char16_t>(u);
    // wine keeps the final sigma apart from the capital sigma; Windows does not.
    if (FileNameUpcase(unit) == unit || unit == u'ς') continue;
    ++folded;
    EXPECT_TRUE(oneName(unit, FileNameUpcase(unit))) << std::hex << static_cast<unsigned>(u);
  }
  EXPECT_GT(folded, 1100);
  // Unicode gives these a capital that belongs to another letter.
  const char16_t apart[][2] = {
      {0x00DF, 0x1E9E}, {0x01C5, 0x01C4}, {0x0131, 0x0049}, {0x017F, 0x0053}, {0x00B5, 0x039C},
      {0x03D0, 0x0392}, {0x03D1, 0x0398}, {0x03D5, 0x03A6}, {0x03D6, 0x03A0}, {0x03F0, 0x039A},
      {0x03F1, 0x03A1}, {0x03F5, 0x0395}, {0x1E9B, 0x1E60}, {0x1FBE, 0x0399}, {0x1C80, 0x0412},
  };
  for (const auto& pair : apart) {
    EXPECT_FALSE(oneName(pair[0], pair[1])) << std::hex << static_cast<unsigned>(pair[0]);
  }
}
#endif

}  // namespace
}  // namespace velmaro
