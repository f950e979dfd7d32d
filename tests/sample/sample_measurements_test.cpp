/*
 * Builds one PointData blob with SamplePointData and checks the blob's layout.
 * LastPlausibleCoordinatePair must find north, east and elevation, the serial must be the
 * next-to-last printable run, and zero-filled buffers must yield -1.
 */
#include "sample/sample_workspace.hpp"

#include <gtest/gtest.h>

#include <string>

#include "sample/sample_test_support.hpp"

namespace velmaro {
namespace {

using sampletest::F64BE;
using sampletest::PrintableRuns;

TEST(SamplePointData, CoordinatesAreTheLastPlausiblePair) {
  const std::string blob =
      SamplePointData(1, "101", "101", 240123.456, 650987.654, 123.4, 47.5, 19.05, 167.3, "LG7240001");
  EXPECT_GE(blob.size(), 200u);
  const long at = LastPlausibleCoordinatePair(blob);
  ASSERT_GE(at, 0);
  // Exact equality holds because the doubles are stored and read back bit for bit.
  EXPECT_EQ(F64BE(blob, static_cast<size_t>(at)), 240123.456);
  EXPECT_EQ(F64BE(blob, static_cast<size_t>(at) + 8), 650987.654);
  EXPECT_EQ(F64BE(blob, static_cast<size_t>(at) + 16), 123.4);
  const auto runs = PrintableRuns(blob);
  ASSERT_GE(runs.size(), 2u);
  EXPECT_EQ(runs[runs.size() - 2], "LG7240001");

  // Fifteen bytes cannot hold one 16-byte pair, and 64 zero bytes hold no plausible one.
  EXPECT_EQ(LastPlausibleCoordinatePair(std::string(15, '\0')), -1);
  EXPECT_EQ(LastPlausibleCoordinatePair(std::string(64, '\0')), -1);
}

}  // namespace
}  // namespace velmaro
