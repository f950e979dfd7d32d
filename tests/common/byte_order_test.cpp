// The bounds-checked big-endian reads that the point records and the polygon
// blobs of the project database are taken apart with.
#include "common/byte_order.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <string>
#include <vector>

namespace velmaro {
namespace {

using TBytes = std::vector<uint8_t>;

// Used to check that a pattern with every exponent bit set and the sign bit set comes back as
// minus infinity.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Builds a blob of big-endian doubles placed after `leading` zero bytes, so value i starts at
// leading + 8 * i; with leading 3, the second value sits at offset 11.
TBytes Doubles(std::initializer_list<double> values, size_t leading = 0) {
  std::string out(leading, '\0');
  for (double v : values) bytes::AppendDoubleBE(out, v);
  return TBytes(out.begin(), out.end());
}

// A refused read is recorded as a test failure that names the offset, and the 0 the value started
// with is returned.
double ReadAt(const TBytes& blob, uint64_t offset) {
  double value = 0;
  EXPECT_TRUE(bytes::ReadDoubleBE(blob, offset, value)) << offset;
  return value;
}

TEST(ReadDoubleBE, ReadsAnyOffsetInside) {
  const TBytes blob = Doubles({652314.125, -1.5}, 3);
  EXPECT_EQ(ReadAt(blob, 3), 652314.125);
  EXPECT_EQ(ReadAt(blob, 11), -1.5);
  const TBytes one = {0x3F, 0xF0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(ReadAt(one, 0), 1.0);
}

TEST(ReadDoubleBE, OutsideTheBlobReadsNothing) {
  const TBytes blob = Doubles({1.0});
  // Offsets 1, 8 and 9 leave fewer than eight bytes of the 8-byte blob. For the two offsets near
  // the uint64_t maximum, offset + 8 does not fit the type, so a sum taken in it would wrap to a
  // small number.
  for (uint64_t offset : {uint64_t{1}, uint64_t{8}, uint64_t{9}, std::numeric_limits<uint64_t>::max() - 3,
                          std::numeric_limits<uint64_t>::max()}) {
    SCOPED_TRACE(offset);
    double value = 42;
    EXPECT_FALSE(bytes::ReadDoubleBE(blob, offset, value));
    // A refused read must leave the output as it was.
    EXPECT_EQ(value, 42);
  }
  double value = 42;
  EXPECT_FALSE(bytes::ReadDoubleBE({}, 0, value));
  EXPECT_EQ(value, 42);
}

// NaN, infinity and the smallest denormal must come back from their bit patterns rather than be
// refused.
TEST(ReadDoubleBE, AcceptsEveryBitPattern) {
  const TBytes nan = {0x7F, 0xF0, 0, 0, 0, 0, 0, 1};  // signalling NaN
  EXPECT_TRUE(std::isnan(ReadAt(nan, 0)));
  const TBytes inf = {0xFF, 0xF0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(ReadAt(inf, 0), -kInf);
  const TBytes denormal = {0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_EQ(ReadAt(denormal, 0), std::numeric_limits<double>::denorm_min());
}

}  // namespace
}  // namespace velmaro
