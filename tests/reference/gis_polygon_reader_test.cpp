// GIS polygons as the project database gives them: blob rules, orientation
// and the rows read from the polygon table.
#include "reference/gis_polygon_reader.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "exports/export_test_support.hpp"

namespace velmaro {
namespace {

using namespace test::exports;

using GisDatabase = TGisDatabaseTest;

// Three vertices take 88 bytes and two take 60, so each vertex adds 28 and a square cut to 87
// bytes is one byte short of three. A rejected blob must also leave the output empty.
TEST(GisPolygonBlob, SizeAndRangeRules) {
  TBytes cut = PolygonBlob(kClockwiseSquare);
  cut.resize(87);
  struct TCase {
    const char* Name;
    TBytes Blob;
    bool Accepted;
  };
  // The bounds exclude their own value: north 1000 and east 1000000 fail while 1000.001 and
  // 999999.999 pass, and NaN and infinity fail as well.
  const TCase cases[] = {
      {"three vertices, 88 bytes", PolygonBlob({{2000, 3000}, {2001, 3000}, {2001, 3001}}), true},
      {"two vertices, 60 bytes", PolygonBlob({{2000, 3000}, {2001, 3000}}), false},
      {"87 bytes", cut, false},
      {"4 bytes", TBytes{0, 0, 0, 3}, false},
      {"empty", TBytes{}, false},
      {"north exactly 1000", PolygonBlob({{1000, 3000}, {2001, 3000}, {2001, 3001}}), false},
      {"east exactly 1000000", PolygonBlob({{2000, 1000000}, {2001, 3000}, {2001, 3001}}), false},
      {"just inside", PolygonBlob({{1000.001, 999999.999}, {2001, 3000}, {2001, 3001}}), true},
      {"not a number", PolygonBlob({{std::nan(""), 3000}, {2001, 3000}, {2001, 3001}}), false},
      {"infinite", PolygonBlob({{std::numeric_limits<double>::infinity(), 3000}, {2001, 3000}, {2001, 3001}}), false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPolygonVertexArray vs;
    EXPECT_EQ(DecodePolygonCoordinates(c.Blob, vs), c.Accepted);
    EXPECT_EQ(vs.empty(), !c.Accepted);
  }
  // A successful decode returns the vertices in their stored order.
  TPolygonVertexArray vs;
  ASSERT_TRUE(DecodePolygonCoordinates(PolygonBlob(kClockwiseSquare), vs));
  EXPECT_EQ(Ring(vs), kClockwiseSquare);
}

// Counter-clockwise rings are reversed and clockwise ones kept; the collinear ring has zero area
// and keeps its order.
TEST(GisPolygonOrientation, RingsEndUpClockwise) {
  struct TCase {
    const char* Name;
    TRing In, Out;
  };
  const TRing flat = {{2000, 3000}, {2001, 3001}, {2002, 3002}};
  // The expected ring is the input walked backwards.
  TRing reversed(kCounterClockwiseSquare.rbegin(), kCounterClockwiseSquare.rend());
  const TCase cases[] = {
      {"clockwise keeps its order", kClockwiseSquare, kClockwiseSquare},
      {"counter-clockwise is reversed", kCounterClockwiseSquare, reversed},
      {"zero area keeps its order", flat, flat},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TPolygonVertexArray vs = Vertices(c.In);
    OrientClockwise(vs);
    EXPECT_EQ(Ring(vs), c.Out);
  }
}

// Rows must come back in ID order 3, 7 and 9. The first must be the counter-clockwise square
// reversed and the last the clockwise square. An empty name reads back as an empty string.
TEST_F(GisDatabase, ReadsCheckedOrientedPolygonsInIdOrder) {
  FillSample();
  const TGisPolygonRowArray polygons = ReadGisPolygons(DbPath());
  ASSERT_EQ(polygons.size(), 3u);
  EXPECT_EQ(polygons[0].ID, 3);
  EXPECT_EQ(polygons[0].Name, "Kert");
  EXPECT_EQ(polygons[0].Description, "Ház");
  EXPECT_EQ(polygons[0].Perimeter, 1234.5);
  EXPECT_EQ(polygons[0].Area, 0);
  const TRing reversed(kCounterClockwiseSquare.rbegin(), kCounterClockwiseSquare.rend());
  EXPECT_EQ(Ring(polygons[0].Vertices), reversed);
  EXPECT_EQ(polygons[1].ID, 7);
  EXPECT_EQ(polygons[1].Name, "");
  EXPECT_EQ(polygons[2].ID, 9);
  EXPECT_EQ(polygons[2].Name, "Rét");
  EXPECT_EQ(Ring(polygons[2].Vertices), kClockwiseSquare);
}

}  // namespace
}  // namespace velmaro
