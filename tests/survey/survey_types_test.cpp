/*
 * Checks that TRw5StatsMap matches names without regard to case, that Put replaces a whole entry,
 * and that TryGet leaves its output alone on a miss, plus the TRawPoint defaults, where EpochCount
 * alone starts at 1.
 */
#include <gtest/gtest.h>

#include "survey/survey_types.hpp"

namespace velmaro {
namespace {

TEST(Rw5StatsMap, NamesMatchWithoutCaseAndPutOverwrites) {
  TRw5StatsMap map;
  TRw5Stats first;
  first.HasAny = first.HasPdop = true;
  first.PdopAvg = 1.5;
  TRw5Stats second;
  second.HasAny = second.HasSat = true;
  second.SatCount = 21;

  map.Put("Pont1", first);
  TRw5Stats got;
  ASSERT_TRUE(map.TryGet("PONT1", got));
  EXPECT_DOUBLE_EQ(got.PdopAvg, 1.5);

  map.Put("pont1", second);
  EXPECT_EQ(map.Count(), 1u);
  ASSERT_TRUE(map.TryGet("Pont1", got));
  // The replacing entry keeps nothing of the first one, so HasPdop reads false.
  EXPECT_FALSE(got.HasPdop);
  EXPECT_EQ(got.SatCount, 21);

  EXPECT_FALSE(map.TryGet("Pont2", got));
  EXPECT_EQ(got.SatCount, 21);  // untouched on a miss
}

TEST(RawPoint, DefaultsAreZeroExceptEpochCount) {
  const TRawPoint p;
  EXPECT_EQ(p.EpochCount, 1);
  EXPECT_EQ(p.SeqNo, 0);
  EXPECT_EQ(p.DateTime, 0);
  EXPECT_EQ(p.StdDevH, 0);
  EXPECT_TRUE(p.Name.empty());
}

}  // namespace
}  // namespace velmaro
