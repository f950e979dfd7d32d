/*
 * Reads the full project's drawing and GIS tables straight from SQLite and checks the byte layout
 * of each blob. The drawing test switches on EntityType and derives each blob's expected length
 * from a count stored inside it. It also requires a row on layer ID 99 and one with colour 0. The
 * GIS test reads vertices in 28-byte steps, sums a signed area and compares it with the stored
 * area.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "sample/sample_workspace_fixture.hpp"

namespace velmaro {
namespace {

namespace fs = std::filesystem;
using sampletest::F64BE;
using sampletest::SqliteReader;
using sampletest::U32BE;

class SampleSiteTest : public sampletest::DefaultWorkspaceTest<SampleSiteTest> {};

TEST_F(SampleSiteTest, DrawingEntitiesUseEveryBlobLayout) {
  SqliteReader db(Full().DbFile);
  const auto layers = db.Rows("SELECT ID, LayerName, LayerColor FROM CadLayerTable");
  EXPECT_GE(layers.size(), 5u);
  const auto rows = db.Rows("SELECT LayerID, EntityType, EntityColor, ValueDetails FROM CadEntityTable");
  ASSERT_EQ(static_cast<int>(rows.size()), Full().CadEntities);
  std::set<int> types;
  bool unknownLayer = false, layerColour = false;
  for (const auto& r : rows) {
    const int type = std::stoi(r[1]);
    const std::string& b = r[3];
    const size_t n = b.size();
    SCOPED_TRACE("type " + r[1]);
    types.insert(type);
    // Column 0 is LayerID and column 2 is EntityColor.
    unknownLayer |= r[0] == "99";
    layerColour |= r[2] == "0";
    switch (type) {
      case 1:
      case 2:
      case 3: {
        // The vertex count is at offset 8, and the length is 12 + 24 per vertex + 12; two vertices
        // give 60 bytes.
        const uint32_t c = U32BE(b, 8);
        EXPECT_GT(c, 0u);
        EXPECT_EQ(n, 12 + 24 * c + 12);
        break;
      }
      case 13: {
        // The count is at offset 8 with 32 bytes per vertex; three vertices give 16 + 96 + 12 =
        // 124.
        const uint32_t c = U32BE(b, 8);
        EXPECT_GT(c, 0u);
        EXPECT_EQ(n, 16 + 32 * c + 12);
        break;
      }
      case 54: {
        // The count is at offset 12, and the first and last vertex north values must agree within
        // 0.001.
        const uint32_t c = U32BE(b, 12);
        EXPECT_GT(c, 0u);
        EXPECT_EQ(n, 16 + 28 * c + 12);
        EXPECT_NEAR(F64BE(b, 16), F64BE(b, 16 + 28 * (c - 1)), 0.001);  // closed ring
        break;
      }
      case 7:
        // This layout has a fixed 52 bytes, and the double at offset 32 must be positive.
        EXPECT_EQ(n, 52u);
        EXPECT_GT(F64BE(b, 32), 0.0);
        break;
      case 4: {
        // The blob opens with a length-prefixed part that shifts every later field by len; len 5
        // gives 51 bytes.
        const uint32_t len = U32BE(b, 0);
        EXPECT_EQ(n, 46 + len);
        EXPECT_GT(F64BE(b, 4 + len), 0.0);
        EXPECT_GT(F64BE(b, 20 + len), 1000.0);
        break;
      }
      default:
        EXPECT_EQ(type, 20);  // a kind the report does not draw
    }
  }
  // Exactly these eight types must appear.
  EXPECT_EQ(types, (std::set<int>{1, 2, 3, 4, 7, 13, 20, 54}));
  EXPECT_TRUE(unknownLayer);
  EXPECT_TRUE(layerColour);
}

TEST_F(SampleSiteTest, GisPolygonsFollowTheCoordinateLayout) {
  SqliteReader db(Full().DbFile);
  const auto rows =
      db.Rows("SELECT ID, Field_0, Field_1, Field_2, Field_3, Coordinates FROM GisPolygonEntityTable_1 ORDER BY ID");
  ASSERT_EQ(static_cast<int>(rows.size()), Full().GisPolygons);
  int clockwise = 0, counterClockwise = 0, nameless = 0, tooShort = 0;
  for (const auto& r : rows) {
    const std::string& b = r[5];
    SCOPED_TRACE(r[1]);
    ASSERT_GT(b.size(), 4u);
    // A 4-byte prefix comes first, then 28 bytes per vertex; 88 bytes give three vertices.
    ASSERT_EQ((b.size() - 4) % 28, 0u);
    const size_t c = (b.size() - 4) / 28;
    // Rings with fewer than three vertices are counted and skipped before the name and area
    // checks.
    if (c < 3) {
      ++tooShort;
      continue;
    }
    nameless += r[1] == "<null>";
    double twiceArea = 0;
    for (size_t i = 0; i < c; ++i) {
      // The modulo wraps the last vertex back to the first, closing the ring.
      const size_t j = (i + 1) % c;
      // Vertex i starts at 4 + 28i, with north 4 bytes and east 12 bytes into it.
      const double n1 = F64BE(b, 8 + 28 * i), e1 = F64BE(b, 16 + 28 * i);
      const double n2 = F64BE(b, 8 + 28 * j), e2 = F64BE(b, 16 + 28 * j);
      EXPECT_GT(n1, 1000.0);
      EXPECT_LT(e1, 1000000.0);
      // This is the shoelace sum; with east as x and north as y, a positive total means
      // counter-clockwise.
      twiceArea += e1 * n2 - e2 * n1;
    }
    (twiceArea > 0 ? counterClockwise : clockwise)++;
    double perimeter = 0, area = 0;
    // The perimeter only has to parse.
    ASSERT_TRUE(TryParseFloat(r[3], perimeter));
    ASSERT_TRUE(TryParseFloat(r[4], area));
    // The stored area must equal half the absolute sum within 0.01.
    EXPECT_NEAR(area, std::fabs(twiceArea) / 2, 0.01);
  }
  EXPECT_GT(clockwise, 0);
  EXPECT_GT(counterClockwise, 0);
  // Exactly one polygon of three or more vertices has no name, and exactly one is too short.
  EXPECT_EQ(nameless, 1);
  EXPECT_EQ(tooShort, 1);
}

}  // namespace
}  // namespace velmaro
