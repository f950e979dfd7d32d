/*
 * Tests TReportConfig's ini file. Loading sets every field, using the file's defaults for keys
 * that are missing or unreadable. Saving edits the existing text in place, so comments, unknown
 * keys and lines whose value did not change keep their bytes. CutoffAngle and TiltCompensation are
 * read but never written. The VITEL section keeps a serial-to-number map in file order, and
 * InsertScale and the tolerance limits use a decimal separator the caller passes in. Further tests
 * cover that separator taken from the locale, where the settings and last-folder files live,
 * carrying portable settings into a user folder, and the one-line last-folder note.
 */
#include "reference/config.hpp"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <langinfo.h>
#include <locale.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/errors.hpp"
#include "common/file_io.hpp"
#include "common/text.hpp"
#include "common/user_locale.hpp"
#include "support/temp_dir.hpp"

namespace velmaro {
namespace {

namespace fs = std::filesystem;
using Entries = std::vector<TVitelMap::Entry>;
using namespace std::string_literals;

class ConfigTest : public ::testing::Test {
 protected:
  // Path is the ini inside the test's own temporary folder, so tests never share a file.
  std::string Path() const { return ConfigFilePath(dir_.path().string()); }
  void Write(std::string_view text) const { WriteFileAtomic(Path(), text); }
  std::string Read() const { return ReadFileBytes(Path()); }
  // Writes the text, loads it into a fresh config with the given separator and returns the result;
  // "." unless a case needs ",".
  TReportConfig Load(std::string_view text, std::string_view separator = ".") const {
    Write(text);
    TReportConfig config;
    config.LoadFromFile(Path(), separator);
    return config;
  }

  test::TempDir dir_;
};

// What a configuration with every written key at its fresh default looks like.
constexpr const char* kFreshFile =
    "[Velmaro_Survey_Report]\r\n"
    "Operator=\r\n"
    "\r\n"
    "[WINDOW]\r\n"
    "Left=-1\r\n"
    "Top=-1\r\n"
    "Width=-1\r\n"
    "Height=-1\r\n"
    "Maximized=0\r\n"
    "\r\n"
    "[DEFAULTS]\r\n"
    "ZipProject=0\r\n"
    "SavePointsToDXF=0\r\n"
    "ExportImages=0\r\n"
    "ExportGisPolygons=0\r\n"
    "ExportGisPolygonPoints=0\r\n"
    "ExportKmz=0\r\n"
    "ExportGeoPackage=0\r\n"
    "ExportLandXml=0\r\n"
    "ExportGeoEasy=0\r\n"
    "WriteEovProjection=1\r\n"
    "FieldbookTemplate=\r\n"
    "PointsListTemplate=\r\n"
    "InsertScale=1\r\n"
    "\r\n"
    "[NETWORK]\r\n"
    "LastOctet=\r\n"
    "LastModeWifi=0\r\n";

// Constructor defaults. ZipProject and SavePointsToDXF start false here, but a loaded file that
// lacks them sets them true.
TEST_F(ConfigTest, FreshDefaults) {
  const TReportConfig c;
  EXPECT_EQ(c.Operator, "");
  EXPECT_EQ(c.VitelBySerial.Count(), 0u);
  EXPECT_EQ(c.CutoffAngle, 10);
  EXPECT_EQ(c.TiltCompensation, "Igen");
  EXPECT_EQ(c.WindowLeft, -1);
  EXPECT_EQ(c.WindowTop, -1);
  EXPECT_EQ(c.WindowWidth, -1);
  EXPECT_EQ(c.WindowHeight, -1);
  EXPECT_FALSE(c.WindowMaximized);
  EXPECT_FALSE(c.ZipProject);
  EXPECT_FALSE(c.SavePointsToDXF);
  EXPECT_FALSE(c.ExportImages);
  EXPECT_FALSE(c.ExportGisPolygons);
  EXPECT_FALSE(c.ExportGisPolygonPoints);
  EXPECT_FALSE(c.ExportKmz);
  EXPECT_FALSE(c.ExportGeoPackage || c.ExportLandXml || c.ExportGeoEasy);
  EXPECT_TRUE(c.WriteEovProjection);
  EXPECT_EQ(c.InsertScale, 1.0);
  EXPECT_EQ(c.LastOctet, "");
  EXPECT_FALSE(c.LastModeWifi);
  EXPECT_EQ(c.FieldbookTemplate, "");
  EXPECT_EQ(c.PointsListTemplate, "");
}

// A first save writes every written key at its current value in a fixed section order. Loading it
// back shows that the file's 0 replaces the true set in memory.
TEST_F(ConfigTest, FirstSaveCreatesFileWithEveryWrittenKey) {
  TReportConfig().SaveToFile(Path(), ".");
  EXPECT_EQ(Read(), kFreshFile);
  TReportConfig back;
  back.ZipProject = back.SavePointsToDXF = true;
  back.LoadFromFile(Path(), ".");
  EXPECT_FALSE(back.ZipProject);
  EXPECT_FALSE(back.SavePointsToDXF);
}

// LoadFromFile resets every field, not just those in the file, so values set beforehand are lost.
// Missing ZipProject and SavePointsToDXF load as true, unlike the constructor.
TEST_F(ConfigTest, FileDefaultsForMissingKeys) {
  TReportConfig c;
  c.Operator = "régi";
  c.SetVitel("X", "1");
  c.InsertScale = 3.0;
  c.CutoffAngle = 30;
  Write("; üres\r\n[DEFAULTS]\r\n");
  c.LoadFromFile(Path(), ".");
  EXPECT_EQ(c.Operator, "");
  EXPECT_EQ(c.VitelBySerial.Count(), 0u);
  EXPECT_EQ(c.CutoffAngle, 10);
  EXPECT_EQ(c.TiltCompensation, "Igen");
  EXPECT_EQ(c.WindowLeft, -1);
  EXPECT_FALSE(c.WindowMaximized);
  EXPECT_TRUE(c.ZipProject);
  EXPECT_TRUE(c.SavePointsToDXF);
  EXPECT_FALSE(c.ExportImages);
  EXPECT_FALSE(c.ExportGisPolygons);
  EXPECT_FALSE(c.ExportGisPolygonPoints);
  EXPECT_FALSE(c.ExportKmz);
  EXPECT_FALSE(c.ExportGeoPackage || c.ExportLandXml || c.ExportGeoEasy);
  EXPECT_TRUE(c.WriteEovProjection);
  EXPECT_EQ(c.InsertScale, 1.0);
  EXPECT_FALSE(c.LastModeWifi);
}

TEST_F(ConfigTest, ReadsEveryKey) {
  const TReportConfig c = Load(
      "[Velmaro_Survey_Report]\r\nOperator=Kiss Anna\r\n"
      "[VITEL]\r\nSN2=222\r\nSN1=111\r\n"
      "[DEFAULTS]\r\nCutoffAngle=15\r\nTiltCompensation=Nem\r\nZipProject=0\r\nSavePointsToDXF=0\r\n"
      "ExportImages=1\r\nExportGisPolygons=1\r\nExportGisPolygonPoints=1\r\nExportKmz=1\r\n"
      "ExportGeoPackage=1\r\nExportLandXml=1\r\nExportGeoEasy=1\r\n"
      "WriteEovProjection=0\r\nInsertScale=2.5\r\n"
      "FieldbookTemplate=/t/f.md.tpl\r\nPointsListTemplate=/t/p.txt.tpl\r\n"
      "[WINDOW]\r\nLeft=10\r\nTop=-20\r\nWidth=800\r\nHeight=600\r\nMaximized=1\r\n"
      "[NETWORK]\r\nLastOctet=42\r\nLastModeWifi=1\r\n");
  EXPECT_EQ(c.Operator, "Kiss Anna");
  // VITEL entries keep the file's order, SN2 before SN1, rather than being sorted.
  EXPECT_EQ(c.VitelBySerial.Entries(), (Entries{{"SN2", "222"}, {"SN1", "111"}}));
  EXPECT_EQ(c.CutoffAngle, 15);
  EXPECT_EQ(c.TiltCompensation, "Nem");
  EXPECT_EQ(c.WindowLeft, 10);
  EXPECT_EQ(c.WindowTop, -20);
  EXPECT_EQ(c.WindowWidth, 800);
  EXPECT_EQ(c.WindowHeight, 600);
  EXPECT_TRUE(c.WindowMaximized);
  EXPECT_FALSE(c.ZipProject);
  EXPECT_FALSE(c.SavePointsToDXF);
  EXPECT_TRUE(c.ExportImages);
  EXPECT_TRUE(c.ExportGisPolygons);
  EXPECT_TRUE(c.ExportGisPolygonPoints);
  EXPECT_TRUE(c.ExportKmz);
  EXPECT_TRUE(c.ExportGeoPackage && c.ExportLandXml && c.ExportGeoEasy);
  EXPECT_FALSE(c.WriteEovProjection);
  EXPECT_EQ(c.InsertScale, 2.5);
  EXPECT_EQ(c.LastOctet, "42");
  EXPECT_TRUE(c.LastModeWifi);
  EXPECT_EQ(c.FieldbookTemplate, "/t/f.md.tpl");
  EXPECT_EQ(c.PointsListTemplate, "/t/p.txt.tpl");
}

// Section and key names are compared without case.
TEST_F(ConfigTest, NamesMatchWithoutCase) {
  const TReportConfig c = Load("[defaults]\r\ncutoffangle=15\r\nZIPPROJECT=0\r\n[window]\r\nleft=5\r\n");
  EXPECT_EQ(c.CutoffAngle, 15);
  EXPECT_FALSE(c.ZipProject);
  EXPECT_EQ(c.WindowLeft, 5);
}

// A boolean is true when its trimmed value is a non-zero integer. Words such as "yes" give false,
// not the default; only an empty value or a missing key gives the default.
TEST_F(ConfigTest, BooleanValues) {
  struct Case {
    const char* line;  // of section WINDOW, key Maximized, default false
    bool expected;
  } cases[] = {{"Maximized=1", true},  {"Maximized=0", false},  {"Maximized=yes", false}, {"Maximized=true", false},
               {"Maximized=10", true}, {"Maximized= 1 ", true}, {"Maximized=", false},    {"", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(Load(std::string("[WINDOW]\r\n") + c.line + "\r\n").WindowMaximized, c.expected);
  }
  // An empty value gives the default, which for ZipProject read from a file is true.
  EXPECT_TRUE(Load("[DEFAULTS]\r\nZipProject=\r\n").ZipProject);
  // "nem" is not empty, so it reads as false rather than the file default true.
  EXPECT_FALSE(Load("[DEFAULTS]\r\nZipProject=nem\r\n").ZipProject);
}

// An integer must be a whole trimmed decimal within int32. Anything else gives the key's default:
// 10 for CutoffAngle and -1 for Width. That includes 2147483648, a fraction, a suffix and hex.
TEST_F(ConfigTest, IntegerValues) {
  struct Case {
    const char* value;
    int32_t expected;
  } cases[] = {{"15", 15},         {"-5", -5},  {" 7 ", 7}, {"abc", 10},
               {"12x", 10},        {"1.5", 10}, {"", 10},   {"2147483647", 2147483647},
               {"2147483648", 10}, {"0x10", 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(Load(std::string("[DEFAULTS]\r\nCutoffAngle=") + c.value + "\r\n").CutoffAngle, c.expected);
  }
  EXPECT_EQ(Load("[WINDOW]\r\nWidth=széles\r\n").WindowWidth, -1);
}

// Called without a separator, LoadFromFile still throws TAppError for a missing file, with the
// path at the end of the message.
TEST_F(ConfigTest, MissingFileFails) {
  TReportConfig c;
  const std::string path = (dir_.path() / "nincs.ini").string();
  try {
    c.LoadFromFile(path);
    FAIL() << "no error";
  } catch (const TAppError& e) {
    EXPECT_EQ(std::string(e.what()), "A konfigurációs fájl nem található: " + path);
  }
}

// A save that cannot create its file throws TFileError and leaves no folder behind.
TEST_F(ConfigTest, SaveIntoMissingFolderFailsCleanly) {
  const std::string path = (dir_.path() / "nincs" / "x.ini").string();
  EXPECT_THROW(TReportConfig().SaveToFile(path, "."), TFileError);
  EXPECT_FALSE(fs::exists(dir_.path() / "nincs"));
}

// CutoffAngle and TiltCompensation changed in memory are not saved: the file keeps 15 and Nem
// across two saves, and the other DEFAULTS keys are added after them.
TEST_F(ConfigTest, ReadOnlyKeysSurviveEverySave) {
  Write("[DEFAULTS]\r\nCutoffAngle=15\r\nTiltCompensation=Nem\r\n");
  TReportConfig c;
  c.LoadFromFile(Path(), ".");
  c.CutoffAngle = 99;
  c.TiltCompensation = "Talán";
  c.SaveToFile(Path(), ".");
  c.SaveToFile(Path(), ".");
  const std::string text = Read();
  EXPECT_EQ(text.rfind("[DEFAULTS]\r\nCutoffAngle=15\r\nTiltCompensation=Nem\r\nZipProject=", 0), 0u) << text;
  TReportConfig back;
  back.LoadFromFile(Path(), ".");
  EXPECT_EQ(back.CutoffAngle, 15);
  EXPECT_EQ(back.TiltCompensation, "Nem");
}

// A read-only key the file lacks is not written, even at its default.
TEST_F(ConfigTest, SaveDoesNotAddReadOnlyKeys) {
  Write("[DEFAULTS]\r\nZipProject=1\r\n");
  TReportConfig c;
  c.LoadFromFile(Path(), ".");
  EXPECT_EQ(c.CutoffAngle, 10);
  c.SaveToFile(Path(), ".");
  const std::string text = Read();
  EXPECT_EQ(text.find("CutoffAngle"), std::string::npos);
  EXPECT_EQ(text.find("TiltCompensation"), std::string::npos);
}

// A file with comments, unknown sections and keys, odd spacing and the
// read-only keys: loading and saving without changes rewrites only lines whose
// text differs from what the program writes, and everything else stays in place.
TEST_F(ConfigTest, RealFileRoundTrip) {
  // The file writes InsertScale with a comma, so it is loaded and saved with "," to keep "2,5" as
  // it is.
  const std::string original =
      "; Velmaro Survey Report beállításai\r\n"
      "; kézzel is szerkeszthető\r\n"
      "[Velmaro_Survey_Report]\r\n"
      "Operator=Kiss Anna\r\n"
      "Nyelv=hu\r\n"
      "\r\n"
      "[VITEL]\r\n"
      "SN100=111\r\n"
      "SN200=\r\n"
      "\r\n"
      "[Ismeretlen]\r\n"
      "kulcs = érték\r\n"
      "sor egyenlőségjel nélkül\r\n"
      "\r\n"
      "[WINDOW]\r\n"
      "Left=10\r\n"
      "Top=20\r\n"
      "Width=800\r\n"
      "Height=600\r\n"
      "Maximized=0\r\n"
      "\r\n"
      "[DEFAULTS]\r\n"
      "CutoffAngle=15\r\n"
      "; a dőléskompenzáció alapértéke\r\n"
      "TiltCompensation=Nem\r\n"
      "ZipProject=1\r\n"
      "SavePointsToDXF=0\r\n"
      "ExportImages=0\r\n"
      "ExportGisPolygons=1\r\n"
      "ExportGisPolygonPoints=0\r\n"
      "ExportKmz=1\r\n"
      "ExportGeoPackage=1\r\n"
      "ExportLandXml=0\r\n"
      "ExportGeoEasy=1\r\n"
      "WriteEovProjection=0\r\n"
      "FieldbookTemplate=/sablon/jegyzokonyv.md.tpl\r\n"
      "PointsListTemplate=\r\n"
      "InsertScale=2,5\r\n"
      "Jovobeli=x\r\n"
      "\r\n"
      "[NETWORK]\r\n"
      "LastOctet=42\r\n"
      "LastModeWifi=1\r\n"
      "; vége\r\n";
  Write(original);
  TReportConfig c;
  c.LoadFromFile(Path(), ",");
  EXPECT_EQ(c.VitelBySerial.Entries(), (Entries{{"SN100", "111"}, {"SN200", ""}}));
  EXPECT_EQ(c.InsertScale, 2.5);
  c.SaveToFile(Path(), ",");
  // An unchanged save reproduces the file byte for byte, including comments, the unknown section,
  // the line without '=' and the unknown key in DEFAULTS.
  EXPECT_EQ(Read(), original);

  // Changing values touches their lines only.
  c.Operator = "Nagy Béla";
  c.WindowMaximized = true;
  c.InsertScale = 0.75;
  c.SaveToFile(Path(), ",");
  // 18, 11 and 15 are the lengths of the old key=value texts, so each replace swaps exactly one
  // line's content; 0.75 is written with the comma.
  std::string expected = original;
  expected.replace(expected.find("Operator=Kiss Anna"), 18, "Operator=Nagy Béla");
  expected.replace(expected.find("Maximized=0"), 11, "Maximized=1");
  expected.replace(expected.find("InsertScale=2,5"), 15, "InsertScale=0,75");
  EXPECT_EQ(Read(), expected);
}

// Every case starts from B, A, C in that order. Saving keeps serials in file order, edits a
// changed value on its own line, drops removed ones and appends new ones at the end of the
// section. A serial containing '=' is not written, and serials are matched with case.
TEST_F(ConfigTest, VitelSection) {
  struct Case {
    const char* name;
    Entries change;  // applied with SetVitel; an empty number removes the serial
    std::vector<std::string> removed;
    const char* after;  // the VITEL section after saving
  } cases[] = {
      {"unchanged", {}, {}, "[VITEL]\r\nB=2\r\nA=1\r\nC=3\r\n"},
      {"row removed", {}, {"A"}, "[VITEL]\r\nB=2\r\nC=3\r\n"},
      {"value replaced, no second line", {{"A", "9"}}, {}, "[VITEL]\r\nB=2\r\nA=9\r\nC=3\r\n"},
      {"new serial at end of section", {{"D", "4"}}, {}, "[VITEL]\r\nB=2\r\nA=1\r\nC=3\r\nD=4\r\n"},
      {"all removed", {}, {"A", "B", "C"}, "[VITEL]\r\n"},
      {"serial that cannot be a key is not written", {{"X=Y", "5"}}, {}, "[VITEL]\r\nB=2\r\nA=1\r\nC=3\r\n"},
      {"serials differing in case are different", {{"a", "7"}}, {}, "[VITEL]\r\nB=2\r\nA=1\r\nC=3\r\na=7\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write("[Velmaro_Survey_Report]\r\nOperator=x\r\n[VITEL]\r\nB=2\r\nA=1\r\nC=3\r\n[WINDOW]\r\n");
    TReportConfig config;
    config.LoadFromFile(Path(), ".");
    for (const auto& [serial, number] : c.change) config.SetVitel(serial, number);
    for (const auto& serial : c.removed) config.VitelBySerial.Remove(serial);
    config.SaveToFile(Path(), ".");
    const std::string text = Read();
    // The section is cut out as the text from "[VITEL]" up to "[WINDOW]", which the starting file
    // puts right after it.
    const size_t begin = text.find("[VITEL]");
    const size_t end = text.find("[WINDOW]");
    ASSERT_NE(begin, std::string::npos);
    EXPECT_EQ(text.substr(begin, end - begin), c.after);
    TReportConfig back;
    back.LoadFromFile(Path(), ".");
    EXPECT_EQ(back.VitelBySerial.Find("X=Y"), nullptr);
    // Every serial that loads back must match the map held in memory.
    for (const auto& [serial, number] : back.VitelBySerial.Entries()) {
      ASSERT_NE(config.VitelBySerial.Find(serial), nullptr);
      EXPECT_EQ(*config.VitelBySerial.Find(serial), number);
    }
  }
}

// With no VITEL section in the file, saving puts one right after the first section, set off by
// blank lines. The second SetVitel replaced the first value rather than adding a line.
TEST_F(ConfigTest, VitelSectionCreatedAfterOperatorWhenMissing) {
  TReportConfig c;
  c.SetVitel("SN1", "123");
  c.SetVitel("SN1", "456");
  c.SaveToFile(Path(), ".");
  const std::string text = Read();
  EXPECT_EQ(text.rfind("[Velmaro_Survey_Report]\r\nOperator=\r\n\r\n[VITEL]\r\nSN1=456\r\n\r\n[WINDOW]\r\n", 0), 0u);
}

// On load a repeated serial keeps its first value, and an empty number is kept as an entry.
TEST_F(ConfigTest, VitelDuplicateAndEmptyValues) {
  const TReportConfig c = Load("[VITEL]\r\nSN1=1\r\nSN2=\r\nSN1=2\r\n");
  EXPECT_EQ(c.VitelBySerial.Entries(), (Entries{{"SN1", "1"}, {"SN2", ""}}));
}

// CR and LF in a value are each saved as one space, so the operator text cannot start a new line
// or section. That gives two spaces per line break, and CutoffAngle stays 10. Leading and trailing
// blanks and quotes in values survive the round trip.
TEST_F(ConfigTest, StringValuesCannotBreakTheFile) {
  TReportConfig c;
  c.Operator = "Kiss\r\n[DEFAULTS]\r\nCutoffAngle=99";
  c.FieldbookTemplate = " /út/ szóközzel ";
  c.LastOctet = "\"12\"";
  c.SaveToFile(Path(), ".");
  TReportConfig back;
  back.LoadFromFile(Path(), ".");
  EXPECT_EQ(back.CutoffAngle, 10);
  EXPECT_EQ(back.Operator, "Kiss  [DEFAULTS]  CutoffAngle=99");
  EXPECT_EQ(back.FieldbookTemplate, " /út/ szóközzel ");
  EXPECT_EQ(back.LastOctet, "\"12\"");
}

// A damaged file loads without throwing. "[WINDOW" lacks its bracket, so Left=5 falls under no
// known section, and "Top" has no '='. "Width==3" is not read as 3, so all three keep their
// defaults and ZipProject takes its file default, true.
TEST_F(ConfigTest, MalformedFileGivesDefaults) {
  const TReportConfig c = Load(
      "\xEF\xBB\xBF"
      "\x00"
      "garbage\n[WINDOW\nLeft=5\n[\n=\n[WINDOW]\nTop\nWidth==3\n"s);
  EXPECT_EQ(c.WindowLeft, -1);
  EXPECT_EQ(c.WindowTop, -1);
  EXPECT_EQ(c.WindowWidth, -1);
  EXPECT_TRUE(c.ZipProject);
}

// The value is written in its shortest form with the caller's separator, which may be several
// bytes long, in place of the point; 1e-7 stays in exponent form.
TEST(InsertScale, FormatInUserNotation) {
  struct Case {
    double value;
    const char* separator;
    const char* expected;
  } cases[] = {{1.0, ",", "1"},
               {1.5, ",", "1,5"},
               {1.5, ".", "1.5"},
               {0.001, ",", "0,001"},
               {-2.25, ",", "-2,25"},
               {1e-7, ",", "1e-07"},
               {1.5, "\xD9\xAB",
                "1\xD9\xAB"
                "5"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(FormatInsertScale(c.value, c.separator), c.expected);
  }
}

// Either the caller's separator or a point is accepted, and blanks are trimmed. Grouping,
// infinities, NaN and values beyond a double are refused. On failure the output is left alone,
// which the -1 start value checks.
TEST(InsertScale, ParseUserAndFixedNotation) {
  struct Case {
    const char* text;
    const char* separator;
    std::optional<double> expected;
  } cases[] = {
      {"1,5", ",", 1.5},
      {"1.5", ",", 1.5},
      {" 2,25 ", ",", 2.25},
      {"1,5", ".", std::nullopt},
      {"1.5", ".", 1.5},
      {"abc", ",", std::nullopt},
      {"", ",", std::nullopt},
      {"1.000,5", ",", std::nullopt},
      {"inf", ",", std::nullopt},
      {"nan", ".", std::nullopt},
      {"1e999", ".", std::nullopt},
      {"3", ",", 3.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.separator);
    double value = -1.0;
    EXPECT_EQ(TryParseInsertScale(c.text, c.separator, value), c.expected.has_value());
    EXPECT_EQ(value, c.expected.value_or(-1.0));
  }
}

// Saved with "," the scale reads back with ","; read with "." it cannot be parsed and falls back
// to 1.0, as an unreadable word does.
TEST_F(ConfigTest, InsertScaleThroughTheFile) {
  TReportConfig c;
  c.InsertScale = 1.25;
  c.SaveToFile(Path(), ",");
  EXPECT_NE(Read().find("InsertScale=1,25\r\n"), std::string::npos);
  TReportConfig back;
  back.LoadFromFile(Path(), ",");
  EXPECT_EQ(back.InsertScale, 1.25);
  // The same file read where "." is the separator cannot be understood.
  back.LoadFromFile(Path(), ".");
  EXPECT_EQ(back.InsertScale, 1.0);
  EXPECT_EQ(Load("[DEFAULTS]\r\nInsertScale=sok\r\n", ",").InsertScale, 1.0);
}

// The user's separator comes from the environment's locale; the process's own
// locale stays as it was.
#ifndef _WIN32  // the POSIX locale environment; Windows reads the user's settings
TEST(UserLocale, DecimalSeparatorFollowsEnvironment) {
  // The three variables that choose the locale are saved first and restored at the end, so later
  // tests see the environment unchanged.
  struct Saved {
    std::optional<std::string> value;
    const char* name;
  } saved[] = {{std::nullopt, "LC_ALL"}, {std::nullopt, "LC_NUMERIC"}, {std::nullopt, "LANG"}};
  for (auto& s : saved)
    if (const char* v = std::getenv(s.name)) s.value = v;

  ::setenv("LC_ALL", "C", 1);
  // With LC_ALL set to C, and again with a locale name that does not exist, the separator is a
  // point.
  EXPECT_EQ(UserDecimalSeparator(), ".");
  ::setenv("LC_ALL", "xx_NINCS.UTF-8", 1);
  EXPECT_EQ(UserDecimalSeparator(), ".");

  // The Hungarian check runs only where that locale is installed, since newlocale returns null
  // otherwise.
  locale_t hu = ::newlocale(LC_NUMERIC_MASK, "hu_HU.UTF-8", static_cast<locale_t>(nullptr));
  if (hu != static_cast<locale_t>(nullptr)) {
    ::freelocale(hu);
    ::setenv("LC_ALL", "hu_HU.UTF-8", 1);
    EXPECT_EQ(UserDecimalSeparator(), ",");
    EXPECT_STREQ(::nl_langinfo(RADIXCHAR), ".");  // the global locale is untouched
  }

  for (auto& s : saved) {
    if (s.value)
      ::setenv(s.name, s.value->c_str(), 1);
    else
      ::unsetenv(s.name);
  }
}
#endif

// The fixed file name is appended to the given folder with one separator, whether or not the
// folder ends in one; with no argument the settings folder is used.
TEST(ConfigPaths, BesideTheFolder) {
#ifdef _WIN32
  EXPECT_EQ(ConfigFilePath("C:\\Velmaro"), "C:\\Velmaro\\Velmaro_Survey_Report.ini");
  EXPECT_EQ(LastFolderFilePath("C:\\Velmaro\\"), "C:\\Velmaro\\Velmaro_Survey_Report.lastfolder.txt");
  EXPECT_EQ(ConfigFilePath("C:/Velmaro/"), "C:/Velmaro/Velmaro_Survey_Report.ini");
#else
  EXPECT_EQ(ConfigFilePath("/opt/velmaro"), "/opt/velmaro/Velmaro_Survey_Report.ini");
  EXPECT_EQ(LastFolderFilePath("/opt/velmaro/"), "/opt/velmaro/Velmaro_Survey_Report.lastfolder.txt");
#endif
  EXPECT_EQ(ConfigFilePath(), (SettingsFolder() / "Velmaro_Survey_Report.ini").string());
  EXPECT_EQ(LastFolderFilePath(), (SettingsFolder() / "Velmaro_Survey_Report.lastfolder.txt").string());
}

// A settings folder apart from the program's: made, and started with the
// settings a portable copy had beside it, never overwriting the user's own.
TEST(PrepareSettingsFolder, CarriesOnThePortableSettings) {
  // PrepareSettingsFolder creates the user folder and copies the ini found beside the program, and
  // copies the note only together with the ini. An ini already in the user folder blocks both
  // copies. When the two folders are the same, nothing is copied or created.
  struct TCase {
    const char* Name;
    bool IniBeside, NoteBeside, IniInUserFolder, SameFolder;
    const char* ExpectedIni;   // the user folder's ini afterwards; nullptr: none
    const char* ExpectedNote;  // the user folder's note afterwards; nullptr: none
  };
  const TCase cases[] = {
      {"nothing beside the program", false, false, false, false, nullptr, nullptr},
      {"ini and note beside the program", true, true, false, false, "beside", "/beside"},
      {"only the ini beside the program", true, false, false, false, "beside", nullptr},
      {"a note alone is not carried", false, true, false, false, nullptr, nullptr},
      {"the user's own settings stay", true, true, true, false, "own", nullptr},
      {"settings kept beside the program", true, true, false, true, nullptr, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    test::TempDir dir;
    const fs::path exeDir = dir.path() / "program";
    // In the same-folder case userDir is exeDir, so no "user" folder may appear.
    const fs::path userDir = c.SameFolder ? exeDir : dir.path() / "user" / "Velmaro Survey Report";
    fs::create_directories(exeDir);
    if (c.IniBeside) WriteFileAtomic(exeDir / "Velmaro_Survey_Report.ini", "beside");
    if (c.NoteBeside) WriteFileAtomic(exeDir / "Velmaro_Survey_Report.lastfolder.txt", "/beside");
    if (c.IniInUserFolder) {
      fs::create_directories(userDir);
      WriteFileAtomic(userDir / "Velmaro_Survey_Report.ini", "own");
    }
    PrepareSettingsFolder(userDir, exeDir);
    if (c.SameFolder) {
      EXPECT_EQ(ReadFileBytes(exeDir / "Velmaro_Survey_Report.ini"), "beside");
      EXPECT_FALSE(fs::exists(dir.path() / "user"));
      continue;
    }
    EXPECT_TRUE(fs::is_directory(userDir));
    const fs::path ini = userDir / "Velmaro_Survey_Report.ini";
    const fs::path note = userDir / "Velmaro_Survey_Report.lastfolder.txt";
    EXPECT_EQ(fs::exists(ini), c.ExpectedIni != nullptr);
    if (c.ExpectedIni != nullptr && fs::exists(ini)) {
      EXPECT_EQ(ReadFileBytes(ini), c.ExpectedIni);
    }
    EXPECT_EQ(fs::exists(note), c.ExpectedNote != nullptr);
    if (c.ExpectedNote != nullptr && fs::exists(note)) {
      EXPECT_EQ(ReadFileBytes(note), c.ExpectedNote);
    }
    // The program's own files stay where they were.
    EXPECT_EQ(fs::exists(exeDir / "Velmaro_Survey_Report.ini"), c.IniBeside);
  }
}

// ReadLastFolder takes the first line, drops a byte-order mark and surrounding blanks, and returns
// the result only if it names an existing folder. A blank first line gives "" even when a folder
// follows.
TEST(LastFolder, Read) {
  test::TempDir dir;
  const std::string folder = (dir.path() / "Lumetra").string();
  fs::create_directories(folder);
  const std::string path = LastFolderFilePath(dir.path().string());
  struct Case {
    const char* name;
    std::optional<std::string> content;  // nullopt: no file
    std::string expected;
  } cases[] = {
      {"no file", std::nullopt, ""},
      {"empty file", "", ""},
      {"one line", folder + "\r\n", folder},
      {"no line break", folder, folder},
      {"surrounding blanks", "  " + folder + " \t\r\n", folder},
      {"first line only", folder + "\n/masik\n", folder},
      {"byte-order mark", "\xEF\xBB\xBF" + folder + "\r\n", folder},
      {"blank first line", "\r\n" + folder + "\r\n", ""},
      {"folder gone", (dir.path() / "nincs").string() + "\r\n", ""},
      {"names a file", path + "\r\n", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The file is removed before each case so a no-file case never sees the previous case's
    // content.
    fs::remove(path);
    if (c.content) WriteFileAtomic(path, *c.content);
    EXPECT_EQ(ReadLastFolder(path), c.expected);
  }
}

// WriteLastFolder replaces the whole file with the folder and one CRLF.
TEST(LastFolder, WriteIsOneLine) {
  test::TempDir dir;
  const std::string path = LastFolderFilePath(dir.path().string());
  WriteFileAtomic(path, "régi\r\ntartalom\r\n");
  WriteLastFolder(path, dir.path().string());
  EXPECT_EQ(ReadFileBytes(path), dir.path().string() + "\r\n");
  EXPECT_EQ(ReadLastFolder(path), dir.path().string());
}

}  // namespace
}  // namespace velmaro

namespace velmaro {
namespace {

// A second fixture for the TOLERANCES section; Load always passes "." as separator, so a comma
// accepted here is accepted by the limit parser itself.
class ToleranceConfigTest : public ::testing::Test {
 protected:
  std::string Path() const { return ConfigFilePath(dir_.path().string()); }
  void Write(std::string_view text) const { WriteFileAtomic(Path(), text); }
  std::string Read() const { return ReadFileBytes(Path()); }
  TReportConfig Load() const {
    TReportConfig config;
    config.LoadFromFile(Path(), ".");
    return config;
  }
  test::TempDir dir_;
};

// Without a TOLERANCES section every limit keeps its TQualityLimits default, and saving does not
// add the section.
TEST_F(ToleranceConfigTest, MissingSectionGivesDefaultsAndSavingAddsNothing) {
  const std::string original = "[DEFAULTS]\r\nZipProject=1\r\n";
  Write(original);
  TReportConfig c = Load();
  EXPECT_EQ(c.Tolerances, TQualityLimits{});
  c.SaveToFile(Path(), ".");
  EXPECT_EQ(Read().find("TOLERANCES"), std::string::npos);
}

// Each limit is parsed on its own, so a bad value resets only that limit. MaxHRMS takes "0,02"
// although the separator is ".". MinEpochs -2 and MaxDiffVertical 0 fall back, while
// MaxCorrectionAge 10 and FloatIsBreach 0 are taken.
TEST_F(ToleranceConfigTest, EveryKeyReadAndInvalidValuesFallBackOneByOne) {
  Write(
      "[TOLERANCES]\r\nMaxHRMS=0,02\r\nMaxVRMS=abc\r\nMaxPDOP=3.5\r\nMinSatellites=7\r\nMinEpochs=-2\r\n"
      "MaxCorrectionAge=10\r\nFloatIsBreach=0\r\nMaxDiffHorizontal=0.1\r\nMaxDiffVertical=0\r\n");
  const TReportConfig c = Load();
  const TQualityLimits d;
  EXPECT_EQ(c.Tolerances.MaxHRMS, 0.02);
  EXPECT_EQ(c.Tolerances.MaxVRMS, d.MaxVRMS);
  EXPECT_EQ(c.Tolerances.MaxPDOP, 3.5);
  EXPECT_EQ(c.Tolerances.MinSatellites, 7);
  EXPECT_EQ(c.Tolerances.MinEpochs, d.MinEpochs);
  EXPECT_EQ(c.Tolerances.MaxCorrectionAge, 10);
  EXPECT_FALSE(c.Tolerances.FloatIsBreach);
  EXPECT_EQ(c.Tolerances.MaxDiffHorizontal, 0.1);
  EXPECT_EQ(c.Tolerances.MaxDiffVertical, d.MaxDiffVertical);
}

// A limit the file gives but that cannot be used keeps the default, and the
// configuration remembers the key and the text so that the user can be told.
TEST_F(ToleranceConfigTest, UnusedLimitsAreNamed) {
  struct Case {
    const char* key;
    const char* text;
    bool ignored;
  };
  // An ignored entry records the key and the trimmed text. Values are ignored when partly numeric,
  // negative, NaN, infinite, beyond a double, 99999 satellites, fractional epochs, or zero for
  // MaxDiffVertical. Zero is accepted for MinRepeatMinutes and MinSatellites.
  const Case cases[] = {
      {"MaxPDOP", "1.5;comment", true},
      {"MaxHRMS", "-5", true},
      {"MaxVRMS", "nan", true},
      {"MaxCorrectionAge", "inf", true},
      {"MaxDiffHorizontal", "1e400", true},
      {"MinSatellites", "99999", true},
      {"MinEpochs", "2.5", true},
      {"MaxDiffVertical", "0", true},
      {"MinRepeatMinutes", "-5", true},
      {"MinRepeatMinutes", "0", false},
      {"MaxPDOP", " 2,5 ", false},
      {"MinSatellites", "0", false},
      {"MaxHRMS", "", false},  // empty: as if the key were missing
      {"MaxHRMS", "   ", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.text);
    Write(std::string("[TOLERANCES]\r\n") + c.key + "=" + c.text + "\r\n");
    const TReportConfig config = Load();
    if (c.ignored) {
      EXPECT_EQ(config.Tolerances, TQualityLimits{});
      EXPECT_EQ(config.IgnoredTolerances, (std::vector<TIgnoredLimit>{{c.key, Trim(c.text)}}));
    } else {
      EXPECT_TRUE(config.IgnoredTolerances.empty());
    }
  }

  // A load that finds them all valid again forgets them.
  Write("[TOLERANCES]\r\nMaxPDOP=x\r\nMinEpochs=y\r\n");
  // Two bad keys give two entries; the next load that finds none bad clears the list instead of
  // keeping them.
  TReportConfig config = Load();
  EXPECT_EQ(config.IgnoredTolerances.size(), 2u);
  Write("[TOLERANCES]\r\nMaxPDOP=3\r\n");
  config.LoadFromFile(Path(), ".");
  EXPECT_TRUE(config.IgnoredTolerances.empty());
}

// Saving writes only the limits whose value the file does not already hold:
// a value typed as "0,02" stays as typed, an invalid one that means the
// default stays too, and the rest of the file keeps its bytes.
TEST_F(ToleranceConfigTest, RoundTripRewritesOnlyChangedLimits) {
  // "MaxHRMS = 0,02", with its blanks and comma, equals the loaded value, and "MaxVRMS=abc" loads
  // as the default that memory still holds, so the first save leaves both lines as they are.
  const std::string original =
      "; kézzel írt sor\r\n"
      "[TOLERANCES]\r\n"
      "MaxHRMS = 0,02\r\n"
      "MaxVRMS=abc\r\n"
      "Egyeb=marad\r\n"
      "\r\n"
      "[NETWORK]\r\n"
      "LastOctet=171\r\n";
  Write(original);
  TReportConfig c = Load();
  c.SaveToFile(Path(), ".");
  const std::string saved = Read();
  EXPECT_EQ(saved.rfind(
                "; kézzel írt sor\r\n[TOLERANCES]\r\nMaxHRMS = 0,02\r\nMaxVRMS=abc\r\nEgyeb=marad\r\n\r\n[NETWORK]\r\n"
                "LastOctet=171\r\n",
                0),
            0u)
      << saved;

  // Limits the file lacks are appended after the section's last key and before its blank line.
  // FloatIsBreach=0 is written because false differs from what its missing key loads as.
  c.Tolerances.MaxPDOP = 2.5;
  c.Tolerances.MinEpochs = 10;
  c.Tolerances.FloatIsBreach = false;
  c.SaveToFile(Path(), ".");
  const std::string changed = Read();
  EXPECT_NE(
      changed.find("[TOLERANCES]\r\nMaxHRMS = 0,02\r\nMaxVRMS=abc\r\nEgyeb=marad\r\nMaxPDOP=2.5\r\nMinEpochs=10\r\n"
                   "FloatIsBreach=0\r\n"),
      std::string::npos)
      << changed;
  const TReportConfig back = Load();
  TQualityLimits expected;
  expected.MaxHRMS = 0.02;
  expected.MaxPDOP = 2.5;
  expected.MinEpochs = 10;
  expected.FloatIsBreach = false;
  EXPECT_EQ(back.Tolerances, expected);

  // Back to a default value: the key that now differs from it is rewritten.
  c.Tolerances.MaxPDOP = TQualityLimits{}.MaxPDOP;
  c.SaveToFile(Path(), ".");
  // The default MaxPDOP is written as "4.0", with one decimal even though it is a whole number.
  EXPECT_NE(Read().find("MaxPDOP=4.0\r\n"), std::string::npos);
  EXPECT_EQ(Load().Tolerances.MaxPDOP, 4.0);
}

}  // namespace
}  // namespace velmaro
