// Finding the receiver's serial number in the point records.
#include "reference/instrument_resolver.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "db_fixture.hpp"
#include "support/temp_dir.hpp"

namespace velmaro {
namespace {

namespace fs = std::filesystem;
using test::MakePointData;
using test::RunsBlob;
using test::TBytes;
using test::TempDir;
using test::TPointRecord;
using test::TPointRow;
using test::TTestDatabase;

TBytes Bytes(std::string_view text) { return TBytes(text.begin(), text.end()); }

TPointRow BlobRow(const std::string& name, TBytes blob) {
  return {name, std::monostate{}, int64_t{0}, int64_t{0}, blob};
}

// ---- Blob helpers -------------------------------------------------------------

TEST(ContainsBytes, Table) {
  // The search must be case-sensitive, for the exact bytes anywhere in the blob, with NULs inside
  // either string taking part. An empty needle never matches, even in an empty blob, and a null
  // pointer gives false whatever length is passed.
  struct Case {
    std::string blob;
    std::string text;
    bool expected;
  };
  const Case cases[] = {
      {"xxSN123xx", "SN123", true},
      {"SN123xxxx", "SN123", true},
      {"xxxxSN123", "SN123", true},
      {"xxSN12xx", "SN123", false},
      {"xxsn123xx", "SN123", false},
      {"SN12", "SN123", false},
      {"SN123", "SN123", true},
      {"anything", "", false},
      {"", "", false},
      {std::string("\0SN\0", 4), std::string("SN\0", 3), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blob + " / " + c.text);
    const TBytes blob = Bytes(c.blob);
    EXPECT_EQ(ContainsBytes(blob.data(), blob.size(), c.text), c.expected);
  }
  EXPECT_FALSE(ContainsBytes(nullptr, 10, "SN"));
}

// A run is at least four bytes from space through tilde, and 0x1f, 0x7f and bytes from 0x80 end a
// run. A three-byte run is dropped, so "\x01ABC\x02DEFG\x03" yields only DEFG. A null pointer
// gives no runs.
TEST(ExtractPrintableRuns, Table) {
  struct Case {
    std::string blob;
    std::vector<std::string> runs;
  };
  const Case cases[] = {
      {"", {}},
      {"ABC", {}},
      {"ABCD", {"ABCD"}},
      {std::string("\x01"
                   "ABC\x02"
                   "DEFG\x03",
                   10),
       {"DEFG"}},
      {std::string("GNSS\0AB12CD", 11), {"GNSS", "AB12CD"}},
      {"with spaces ~ and tilde", {"with spaces ~ and tilde"}},
      {"ABCD\x1f"
       "EFGH\x7f"
       "IJKL\x80"
       "MNOP\xff",
       {"ABCD", "EFGH", "IJKL", "MNOP"}},
      {std::string("\0\0\0\0", 4), {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blob);
    const TBytes blob = Bytes(c.blob);
    EXPECT_EQ(ExtractPrintableRuns(blob.data(), blob.size()), c.runs);
  }
  EXPECT_TRUE(ExtractPrintableRuns(nullptr, 100).empty());
}

// A serial is 6 to 20 ASCII letters or digits of either case with at least one digit. So ABCDEF,
// the five-character A1234, the 21-character text, and texts with a dash, a blank or a non-ASCII
// byte all fail.
TEST(IsSerialLike, Table) {
  struct Case {
    const char* text;
    bool expected;
  };
  const Case cases[] = {
      {"AB12CD", true},
      {"123456", true},
      {"GNSS", false},
      {"ABCDEF", false},
      {"A1234", false},
      {"A123456789012345678X", true},
      {"A123456789012345678XY", false},
      {"AB-123", false},
      {"AB 123", false},
      {"ab12cd", true},
      {"\xC3\x81"
       "B1234",
       false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsSerialLike(c.text), c.expected);
  }
}

// Once a leading dollar is dropped, four parts are too few, and both five and six parts pass. The
// last four parts must be plain decimal numbers, which may carry a sign, a fraction or an
// exponent. A comma, inf, nan, hex, a blank, an empty part or a bare exponent all fail. The first
// part may even be empty.
TEST(IsCoordinateTag, Table) {
  struct Case {
    const char* text;
    bool expected;
  };
  const Case cases[] = {
      {"$P_1_2.5_3_4", true},
      {"$A_1_2_3", false},  // four parts once the dollar is dropped
      {"A_B_1_2_3_4", true},
      {"A_1_2_3_4", true},
      {"_1_2_3_4", true},  // the empty first part counts
      {"$_1_2_3_4", true},
      {"$$A_1_2_3_4", true},
      {"$GNGGA_20230626_47.4979123_19.0402345_152.318", true},
      {"A_+1.5e3_-2_.5_3.", true},
      {"A_1_2_3_x", false},
      {"A_1_2_3_", false},
      {"A_1_2__4", false},
      {"A_1,5_2_3_4", false},
      {"A_1_2_3_inf", false},
      {"A_1_2_3_nan", false},
      {"A_1_2_3_0x10", false},
      {"A_1_2_3_ 4", false},
      {"A_1_2_3_1e", false},
      {"A_1_2_3_1 000", false},
      {"", false},
      {"$", false},
      {"____", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(IsCoordinateTag(c.text), c.expected);
  }
}

// ---- Known instrument -------------------------------------------------------

TReportConfig ConfigWith(const std::vector<std::pair<std::string, std::string>>& serials) {
  TReportConfig config;
  // Set runs in list order, which MapOrderDecidesWithinABlob depends on.
  for (const auto& [serial, vitel] : serials) config.VitelBySerial.Set(serial, vitel);
  return config;
}

TBytes RecordWithSerial(const std::string& serial) {
  TPointRecord rec;
  rec.Serial = serial;
  return MakePointData(rec);
}

// A serial is found when its exact bytes appear in a record and the config lists it. An empty
// config, a serial differing only in case, or a missing file give nothing, and the missing file
// also leaves Serial and Vitel empty.
TEST(FindKnownInstrument, FindsTheSerialOfTheConfiguration) {
  TempDir dir;
  const fs::path file = dir.path() / "surveydata.db";
  {
    TTestDatabase db(file);
    db.Add(BlobRow("P1", RecordWithSerial("SN24R1078321")));
  }
  const TKnownInstrument found =
      FindKnownInstrument(file.string(), ConfigWith({{"XX000001", "V-1"}, {"SN24R1078321", "V-2024/17"}}));
  EXPECT_TRUE(found.Found);
  EXPECT_EQ(found.Serial, "SN24R1078321");
  EXPECT_EQ(found.Vitel, "V-2024/17");

  EXPECT_FALSE(FindKnownInstrument(file.string(), TReportConfig()).Found);
  EXPECT_FALSE(FindKnownInstrument(file.string(), ConfigWith({{"sn24r1078321", "V"}})).Found);  // case matters
  const TKnownInstrument none =
      FindKnownInstrument((dir.path() / "missing.db").string(), ConfigWith({{"SN24R1078321", "V"}}));
  EXPECT_FALSE(none.Found);
  EXPECT_EQ(none.Serial, "");
  EXPECT_EQ(none.Vitel, "");
}

// Both serials are in one blob with BBBB2222 first, yet the answer follows the config order, so
// the first listed serial present wins.
TEST(FindKnownInstrument, MapOrderDecidesWithinABlob) {
  TempDir dir;
  const fs::path file = dir.path() / "surveydata.db";
  {
    TTestDatabase db(file);
    db.Add(BlobRow("P1", RunsBlob({"BBBB2222", "AAAA1111"})));
  }
  EXPECT_EQ(FindKnownInstrument(file.string(), ConfigWith({{"AAAA1111", "A"}, {"BBBB2222", "B"}})).Vitel, "A");
  EXPECT_EQ(FindKnownInstrument(file.string(), ConfigWith({{"BBBB2222", "B"}, {"AAAA1111", "A"}})).Vitel, "B");
}

// The NULL row is skipped, and the empty blob is the first of five records. The four filler rows
// complete the five, so P5 and P6 lie past the limit.
TEST(FindKnownInstrument, LooksAtTheFirstFiveRecordsOnly) {
  TempDir dir;
  const fs::path file = dir.path() / "surveydata.db";
  {
    TTestDatabase db(file);
    db.Add(TPointRow{"NULL", std::monostate{}, int64_t{0}, int64_t{0}, std::monostate{}});  // not counted
    db.Add(BlobRow("EMPTY", {}));  // counted, but holds nothing
    for (int i = 0; i < 4; ++i) db.Add(BlobRow("P" + std::to_string(i), RunsBlob({"nothing here"})));
    db.Add(BlobRow("P5", RunsBlob({"LATE5555"})));
    db.Add(BlobRow("P6", RunsBlob({"LATE6666"})));
  }
  EXPECT_FALSE(FindKnownInstrument(file.string(), ConfigWith({{"LATE5555", "5"}})).Found);
  EXPECT_FALSE(FindKnownInstrument(file.string(), ConfigWith({{"LATE6666", "6"}})).Found);
}

// Without the NULL and empty rows, LATE5555 is in the fifth record and is found, which fixes the
// limit at exactly five.
TEST(FindKnownInstrument, FifthRecordStillCounts) {
  TempDir dir;
  const fs::path file = dir.path() / "surveydata.db";
  {
    TTestDatabase db(file);
    for (int i = 0; i < 4; ++i) db.Add(BlobRow("P" + std::to_string(i), RunsBlob({"nothing here"})));
    db.Add(BlobRow("P5", RunsBlob({"LATE5555"})));
  }
  EXPECT_TRUE(FindKnownInstrument(file.string(), ConfigWith({{"LATE5555", "5"}})).Found);
}

// ---- Serial guess -------------------------------------------------------------

struct TGuessCase {
  const char* what;
  std::vector<std::string> runs;
  // The exact blob size; the test asserts RunsBlob reached it, so it must not be below the runs'
  // natural length.
  size_t minLength;
  const char* expected;
};

// Blobs under 200 bytes are ignored. The last three runs are checked first, so a serial fourth
// from last is missed without a tag. With a tag, a serial between the first tag and the last three
// is used: CD5678 rather than AB1234 here. A later tag starts no new search, and a serial before
// the tag is never used.
TEST(GuessInstrumentSerial, Table) {
  const TGuessCase cases[] = {
      {"last runs", {"header", "GNSS", "AB12CD"}, 200, "AB12CD"},
      {"GNSS is not a serial", {"AB12CD", "GNSS"}, 200, "AB12CD"},
      {"tag rule", {"$P_1_2.5_3_4", "AB1234", "CD5678", "ZZZZ", "QQQQ", "WWWW"}, 200, "CD5678"},
      {"last three first", {"$P_1_2.5_3_4", "AB1234", "CD5678", "ZZZZ", "QQQQ", "WW1234"}, 200, "WW1234"},
      {"third from last", {"XX1111", "YY2222", "ZZ3333", "QQQQ", "WWWW"}, 200, "ZZ3333"},
      {"fourth from last needs a tag", {"XX1111", "YY2222", "ZZZZ", "QQQQ", "WWWW"}, 200, ""},
      {"a later tag starts no new search",
       {"$P_1_2_3_4", "AB1234", "$Q_1_2_3_4", "ZZZZ", "QQQQ", "WWWW"},
       200,
       "AB1234"},
      {"serial before the tag is not used", {"AA1111", "$P_1_2_3_4", "ZZZZ", "QQQQ", "WWWW"}, 200, ""},
      {"199 bytes are ignored", {"AB12CD"}, 199, ""},
      {"200 bytes are examined", {"AB12CD"}, 200, "AB12CD"},
      {"no runs", {}, 300, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const fs::path file = dir.path() / "surveydata.db";
    const TBytes blob = RunsBlob(c.runs, c.minLength);
    ASSERT_EQ(blob.size(), c.minLength);
    {
      TTestDatabase db(file);
      db.Add(BlobRow("P1", blob));
    }
    EXPECT_EQ(GuessInstrumentSerial(file.string()), c.expected);
  }
}

// The 30th row holds the only serial and is found. In the second file the only serial is in the
// 31st row and is not, so no more than 30 rows are read.
TEST(GuessInstrumentSerial, RealisticRecordsAndRowLimit) {
  TempDir dir;
  const fs::path file = dir.path() / "surveydata.db";
  {
    TTestDatabase db(file);
    TPointRecord rec;
    rec.Serial = "NOSERIAL";  // not serial-like: no digit
    // Without the tag and with two trailing runs, the serial is third from last, inside the window
    // checked first.
    rec.TrailingRuns = {"FIXED", "ver."};
    rec.PositionTag.clear();
    for (int i = 0; i < 29; ++i) db.Add(BlobRow("P" + std::to_string(i), MakePointData(rec)));
    rec.Serial = "SN24R1078321";
    db.Add(BlobRow("P30", MakePointData(rec)));
    db.Add(BlobRow("P31", RunsBlob({"LATE1234"}, 250)));
  }
  EXPECT_EQ(GuessInstrumentSerial(file.string()), "SN24R1078321");

  TempDir other;
  const fs::path late = other.path() / "surveydata.db";
  {
    TTestDatabase db(late);
    for (int i = 0; i < 30; ++i) db.Add(BlobRow("P" + std::to_string(i), RunsBlob({"QQQQ"}, 250)));
    db.Add(BlobRow("P31", RunsBlob({"LATE1234"}, 250)));
  }
  EXPECT_EQ(GuessInstrumentSerial(late.string()), "");
}

// With three trailing runs the serial falls outside the last three, so it can only be reached
// through the default tag before it.
TEST(GuessInstrumentSerial, SerialAfterTheTagInARealRecord) {
  TempDir dir;
  const fs::path file = dir.path() / "surveydata.db";
  TPointRecord rec;
  rec.TrailingRuns = {"FIXED", "RTCM", "v3.2.1"};  // the serial is fourth from last
  {
    TTestDatabase db(file);
    db.Add(BlobRow("P1", MakePointData(rec)));
  }
  EXPECT_EQ(GuessInstrumentSerial(file.string()), rec.Serial);
}

// Each damaged file must give nothing from both functions and keep its bytes unchanged.
TEST(InstrumentResolver, DamagedDatabasesGiveNothing) {
  TempDir dir;
  const TReportConfig config = ConfigWith({{"SN24R1078321", "V"}});
  struct Case {
    const char* what;
    const char* schema;  // nullptr: a file that is not a database
  };
  const Case cases[] = {
      {"not a database", nullptr},
      {"no table", "CREATE TABLE Other (x)"},
      {"no PointData column", "CREATE TABLE CoordinatePointTable (ID INTEGER PRIMARY KEY, Name TEXT)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir.path() / (std::string(c.what) + ".db");
    if (c.schema == nullptr) {
      // SQLite's real header text is "SQLite format 3" followed by a NUL, so this near miss is not
      // a database file.
      test::WriteBytes(file, "SQLite format 2\nthis is not a database at all, just some text" + std::string(600, 'x'));
    } else {
      // This only creates the schema; the connection closes at the end of this branch, before the
      // lookups.
      TTestDatabase db(file, c.schema);
    }
    const auto before = test::FileBytes(file);
    EXPECT_FALSE(FindKnownInstrument(file.string(), config).Found);
    EXPECT_EQ(GuessInstrumentSerial(file.string()), "");
    EXPECT_EQ(test::FileBytes(file), before);
  }
}

// The untyped column keeps each value's storage class, so rows A and B hold numbers and row C is
// TEXT, not BLOB. Both lookups must pass over the numbers and search the text, where the serial
// follows 200 filler bytes and a 0x01.
TEST(InstrumentResolver, TextAndOddValuesInPointData) {
  TempDir dir;
  const fs::path file = dir.path() / "surveydata.db";
  {
    TTestDatabase db(file, "CREATE TABLE CoordinatePointTable (ID INTEGER PRIMARY KEY, Name, PointData)");
    const char* insert = "INSERT INTO CoordinatePointTable (Name, PointData) VALUES (?, ?)";
    db.AddValues(insert, {std::string("A"), int64_t{42}});
    db.AddValues(insert, {std::string("B"), 1.5});
    db.AddValues(insert, {std::string("C"), std::string(200, 'x') + "\x01"
                                                                    "SN24R1078321"});
  }
  EXPECT_TRUE(FindKnownInstrument(file.string(), ConfigWith({{"SN24R1078321", "V"}})).Found);
  EXPECT_EQ(GuessInstrumentSerial(file.string()), "SN24R1078321");
}

}  // namespace
}  // namespace velmaro
