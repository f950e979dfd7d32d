// The EOV -> WGS84 fit of the KMZ export: its rules, and where it places
// points, against our own positions and GDAL's.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../support/temp_dir.hpp"
#include "common/file_io.hpp"
#include "common/number_format.hpp"
#include "eov_wgs84_test_support.hpp"
#include "export_test_support.hpp"
#include "exports/eov_wgs84.hpp"

namespace velmaro {
namespace {

using test::TempDir;
using namespace test::exports;
using namespace test::eov;

// The fit needs at least three measured points with a WGS84 position. A database-only point does
// not count. A point with Lat and Lon at 0 is left out, yet the four-point triangle still keeps
// three. Near-collinear points, an outlier and coordinates from another grid each make the fit
// unusable.
TEST(EovToWgs84Fit, RulesForUsingTheFit) {
  struct TCase {
    const char* Name;
    TSurveyPointArray Points;
    bool Usable;
    const char* Problem;  // the start of it
  };
  // Moving one point 2 m north leaves a maximum residual between 0.5 and 2 m, which is checked
  // after the loop.
  TSurveyPointArray outlier = Triangle();
  outlier[3].North += 2.0;
  TSurveyPointArray twoAndDatabase = {Measured("A", 0, 0), Measured("B", 100, 0), DatabaseOnly("X", 50, 50)};
  TSurveyPointArray noWgs = Triangle();
  noWgs[2].Lat = noWgs[2].Lon = 0;  // a measured point without a position from the raw data
  TSurveyPointArray otherGrid = Triangle();
  for (TSurveyPoint& p : otherGrid) {
    // Scaling the offsets from the EOV origin by 0.3048 and moving them near 100 puts the grid
    // coordinates far from where their WGS84 positions lie.
    p.East = (p.East - kEovEast0) * 0.3048 + 100;  // feet, somewhere else
    p.North = (p.North - kEovNorth0) * 0.3048 + 100;
  }
  const TCase cases[] = {
      {"four points", Triangle(), true, ""},
      {"three points", {Measured("A", 0, 0), Measured("B", 100, 0), Measured("C", 0, 100)}, true, ""},
      {"two measured", twoAndDatabase, false, "kevesebb mint 3"},
      {"one without WGS84", noWgs, true, ""},
      {"on one line",
       {Measured("A", 0, 0), Measured("B", 100, 0.3), Measured("C", 200, -0.2)},
       false,
       "a közös pontok egy egyenesre"},
      {"outlier", outlier, false, "az illesztés legnagyobb eltérése"},
      {"other grid", otherGrid, false, "az EOV és a WGS84 koordináták nem illeszthetők"},
      {"none", {}, false, "kevesebb mint 3"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TEovToWgs84Fit fit = TEovToWgs84Fit::FromPoints(c.Points);
    EXPECT_EQ(fit.Usable(), c.Usable) << fit.Problem();
    // rfind with position 0 tests that Problem starts with the expected text; an empty expectation
    // matches any message.
    EXPECT_EQ(fit.Problem().rfind(c.Problem, 0), 0u) << fit.Problem();
    if (c.Usable) {
      EXPECT_LT(fit.MaxResidual(), 0.005);
    }
  }
  const TEovToWgs84Fit bad = TEovToWgs84Fit::FromPoints(outlier);
  EXPECT_GT(bad.MaxResidual(), 0.5);
  EXPECT_LT(bad.MaxResidual(), 2.0);
}

// ToWgs84 takes North before East. Errors in degrees are turned into metres with the per-degree
// constants and must stay under 1 cm.
TEST(EovToWgs84Fit, PlacesEovPointsWhereTheyAre) {
  const TEovToWgs84Fit fit = TEovToWgs84Fit::FromPoints(Triangle());
  ASSERT_TRUE(fit.Usable());
  EXPECT_EQ(fit.PointCount(), 4);
  for (const auto& [east, north] : {std::pair{60.0, 40.0}, std::pair{-150.0, 300.0}, std::pair{0.0, 0.0}}) {
    SCOPED_TRACE(east);
    const TSurveyPoint expected = Measured("X", east, north);
    double lat = 0, lon = 0;
    fit.ToWgs84(expected.North, expected.East, lat, lon);
    EXPECT_NEAR((lat - expected.Lat) * kMetresPerDegreeLat, 0, 0.01);
    EXPECT_NEAR((lon - expected.Lon) * kMetresPerDegreeLon, 0, 0.01);
  }
}

// Real EOV from GDAL for a grid of positions 2 km across: the fit reproduces
// them to a few centimetres.
TEST(EovToWgs84Fit, AgreesWithGdalOverAProject) {
  if (RunCommand("command -v gdaltransform >/dev/null").Status != 0) GTEST_SKIP() << "gdaltransform is not installed";
  std::string input;
  std::vector<std::pair<double, double>> positions;  // lat, lon
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) {
      positions.push_back({47.49 + 0.0045 * i, 19.04 + 0.0065 * j});
      // Input lines give longitude and then latitude. With -output_xy, gdaltransform prints only
      // the easting and northing, one line per input line in the same order.
      input += FormatFixed(positions.back().second, 7) + " " + FormatFixed(positions.back().first, 7) + "\n";
    }
  TempDir dir;
  WriteFileAtomic(dir.path() / "in.txt", input);
  const auto r = RunCommand("gdaltransform -s_srs EPSG:4326 -t_srs EPSG:23700 -output_xy < " +
                            ShellQuote((dir.path() / "in.txt").string()));
  ASSERT_EQ(r.Status, 0) << r.Output;
  TSurveyPointArray points;
  size_t at = 0;
  for (const auto& [lat, lon] : positions) {
    const size_t end = r.Output.find('\n', at);
    ASSERT_NE(end, std::string::npos) << r.Output;
    const std::string line = r.Output.substr(at, end - at);
    at = end + 1;
    TSurveyPoint p;
    p.PName = "P";
    p.Lat = lat;
    p.Lon = lon;
    p.East = std::stod(line.substr(0, line.find(' ')));
    p.North = std::stod(line.substr(line.find(' ') + 1));
    points.push_back(p);
  }
  // Fit on the corners and the centre, check on every grid point.
  const TSurveyPointArray fitPoints = {points[0], points[4], points[20], points[24], points[12]};
  const TEovToWgs84Fit fit = TEovToWgs84Fit::FromPoints(fitPoints);
  ASSERT_TRUE(fit.Usable()) << fit.Problem();
  EXPECT_LT(fit.MaxResidual(), 0.05);
  // All 25 points, including the twenty that took no part in the fit, must land within 5 cm.
  for (const TSurveyPoint& p : points) {
    double lat = 0, lon = 0;
    fit.ToWgs84(p.North, p.East, lat, lon);
    EXPECT_NEAR((lat - p.Lat) * kMetresPerDegreeLat, 0, 0.05);
    EXPECT_NEAR((lon - p.Lon) * kMetresPerDegreeLon, 0, 0.05);
  }
}

}  // namespace
}  // namespace velmaro
