/*
 * Checks ParseRw5StatisticsText and ParseRw5Statistics, which gather per-point averages from
 * statistic comment lines into a TRw5StatsMap keyed by point name. A GPS line opens a block for
 * the name after PN, up to the next comma. Statistic lines that follow fill a TRw5Stats, and the
 * block is stored when the next point record or the end of the text closes it. Lines before the
 * first point, or after a BP record, are not stored.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "common/errors.hpp"
#include "common/file_io.hpp"
#include "support/temp_dir.hpp"
#include "survey/rw5_reader.hpp"

namespace velmaro {
namespace {

// Same helper as in the raw reader test: eol follows every line, the last one included.
std::string Join(std::initializer_list<std::string_view> lines, std::string_view eol = "\r\n") {
  std::string out;
  for (std::string_view line : lines) {
    out.append(line);
    out.append(eol);
  }
  return out;
}

TEST(Rw5Parser, ValueLines) {
  struct Case {
    const char* line;
    bool hasPdop;
    double pdop;
    bool hasAge;
    double age;
    bool hasSat;
    int32_t sat;
  } cases[] = {
      {"--PDOP Avg: 1.5 Min: 1.2 Max: 2.0", true, 1.5, false, 0, false, 0},
      {"--PDOP Avg:   1.75   Min: 1.2", true, 1.75, false, 0, false, 0},
      {"--PDOP Avg:", false, 0, false, 0, false, 0},
      {"--PDOP Avg: x Min: 1.2", false, 0, false, 0, false, 0},
      {"--PDOP Avg: Avg: 3", false, 0, false, 0, false, 0},
      {"--PDOP Avg:\t1.5", false, 0, false, 0, false, 0},
      {"--PDOP Avg:1.5", false, 0, false, 0, false, 0},
      {"--pdop Avg: 1.5", false, 0, false, 0, false, 0},
      {" --PDOP Avg: 1.5", false, 0, false, 0, false, 0},
      {"--AGE Avg: 2.0 Min: 1.0 Max: 3.0", false, 0, true, 2.0, false, 0},
      {"--AGE Avg: 1e1", false, 0, true, 10.0, false, 0},
      {"--Number of Satellites Avg: 17.6 Min: 14 Max: 22.5", false, 0, false, 0, true, 22},
      {"--Number of Satellites Avg: 17.6 Min: 14 Max: 21.5", false, 0, false, 0, true, 22},
      {"--Number of Satellites Avg: 17.6 Min: 14 Max: 23.5", false, 0, false, 0, true, 24},
      {"--Number of Satellites Avg: 17.6 Min: 14 Max: 22.49", false, 0, false, 0, true, 22},
      {"--Number of Satellites Avg: 17.6 Min: 14 Max: 25", false, 0, false, 0, true, 25},
      {"--Number of Satellites Avg: 17.6 Min: 14", false, 0, false, 0, false, 0},
      {"--Number of Satellites Avg: 17.6 Min: 14 Max:", false, 0, false, 0, false, 0},
      {"--Number of Satellites Avg: 17.6 Min: 14 Max: n/a", false, 0, false, 0, false, 0},
      {"--Other Avg: 4", false, 0, false, 0, false, 0},
  };
  // The value must follow Avg: after at least one space; a tab, no space, or a second Avg: gives
  // nothing. For satellites, Max is read and rounded half to even, so 21.5 and 22.5 give 22 and
  // 23.5 gives 24; without a usable Max nothing is set. HasAny follows any of the three. Prefixes
  // are case-sensitive and must start the line.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The GPS line opens point 7; the case line fills its block, which is stored at the end of the
    // text.
    const TRw5StatsMap map = ParseRw5StatisticsText(Join({"GPS,PN7,LA47,LN19", c.line}));
    TRw5Stats s;
    ASSERT_TRUE(map.TryGet("7", s));
    EXPECT_EQ(s.HasAny, c.hasPdop || c.hasAge || c.hasSat);
    EXPECT_EQ(s.HasPdop, c.hasPdop);
    EXPECT_DOUBLE_EQ(s.PdopAvg, c.pdop);
    EXPECT_EQ(s.HasAge, c.hasAge);
    EXPECT_DOUBLE_EQ(s.AgeAvg, c.age);
    EXPECT_EQ(s.HasSat, c.hasSat);
    EXPECT_EQ(s.SatCount, c.sat);
  }
}

TEST(Rw5Parser, BlocksAndNames) {
  const std::string text = Join({
      "--PDOP Avg: 9.9",  // before the first point: ignored
      "JB,NMjob,DT26-06-2023",
      "GPS,PN1,LA47.1,LN19.1,EL100",
      "--PDOP Avg: 1.1",
      "--AGE Avg: 2.0",
      "--Number of Satellites Avg: 17.6 Min: 14 Max: 22.5",
      "BP,PN100,LA47,LN19",
      "--PDOP Avg: 8.8",  // belongs to the base point: ignored
      "GPS,PNplain,LA47.2",
      "GPS,PN3",  // no comma after the name: no name, so its lines are ignored
      "--PDOP Avg: 7.7",
      "GPS,PN,LA47",  // empty name
      "--AGE Avg: 6.6",
      "GPS,PNdup,LA1",
      "--PDOP Avg: 1.0",
      "GPS,PNDUP,LA1",
      "--AGE Avg: 3.0",
      "GPS,PNlast,LA1",
      "--PDOP Avg: 4.4",
  });
  const TRw5StatsMap map = ParseRw5StatisticsText(text);
  // Four names are stored: 1, plain, dup (the second, differently cased block replacing the first)
  // and last; the base point and the point lines without a usable name are not.
  EXPECT_EQ(map.Count(), 4u);

  TRw5Stats s;
  ASSERT_TRUE(map.TryGet("1", s));
  EXPECT_TRUE(s.HasAny);
  EXPECT_DOUBLE_EQ(s.PdopAvg, 1.1);
  EXPECT_DOUBLE_EQ(s.AgeAvg, 2.0);
  EXPECT_EQ(s.SatCount, 22);

  ASSERT_TRUE(map.TryGet("PLAIN", s));  // stored without statistics
  EXPECT_FALSE(s.HasAny);
  EXPECT_FALSE(s.HasPdop);

  // The same name in another letter case: the last block wins, whole.
  ASSERT_TRUE(map.TryGet("dup", s));
  EXPECT_FALSE(s.HasPdop);
  EXPECT_TRUE(s.HasAge);
  EXPECT_DOUBLE_EQ(s.AgeAvg, 3.0);

  ASSERT_TRUE(map.TryGet("last", s));  // stored at the end of the file
  EXPECT_DOUBLE_EQ(s.PdopAvg, 4.4);

  EXPECT_FALSE(map.TryGet("100", s));
  EXPECT_FALSE(map.TryGet("3", s));
  EXPECT_FALSE(map.TryGet("", s));
}

TEST(Rw5Parser, NameIsTakenUntrimmed) {
  // A lone CR also ends a line. GPSX is not a point line, so the second PDOP line overwrites the
  // first in the block named " 5 ", giving 3.
  const TRw5StatsMap map = ParseRw5StatisticsText("GPS,PN 5 ,LA1\n--PDOP Avg: 2\rGPSX,PN6,LA1\n--PDOP Avg: 3");
  TRw5Stats s;
  ASSERT_TRUE(map.TryGet(" 5 ", s));
  EXPECT_DOUBLE_EQ(s.PdopAvg, 3.0);  // "GPSX,PN" is no point line
  EXPECT_EQ(map.Count(), 1u);
}

TEST(Rw5Parser, OddInputs) {
  const std::string cases[] = {
      "", "\n\r\n", "GPS,PN", "GPS,PN,", "BP,PN", std::string("GPS,PN\0,\n--PDOP Avg: 1", 22), "--PDOP Avg: 1",
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    // Malformed point lines must not throw, and at most one block may come from any of them; the
    // length 22 keeps the NUL inside the literal.
    const TRw5StatsMap map = ParseRw5StatisticsText(text);
    EXPECT_LE(map.Count(), 1u);
  }
}

TEST(Rw5Parser, ReadsFileAndNamesMissingFile) {
  test::TempDir dir;
  const std::string path = (dir.path() / "job.rw5").string();
  // The file variant reads just as the text one does.
  WriteFileAtomic(path, Join({"GPS,PN1,LA1", "--PDOP Avg: 1.5"}));
  TRw5Stats s;
  ASSERT_TRUE(ParseRw5Statistics(path).TryGet("1", s));
  EXPECT_DOUBLE_EQ(s.PdopAvg, 1.5);

  const std::string missing = (dir.path() / "nincs.rw5").string();
  // A missing file raises TFileError naming its path, and an empty path raises it too.
  try {
    ParseRw5Statistics(missing);
    ADD_FAILURE() << "no error raised";
  } catch (const TFileError& e) {
    EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
  }
  EXPECT_THROW(ParseRw5Statistics(""), TFileError);
}

}  // namespace
}  // namespace velmaro
