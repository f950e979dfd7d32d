// The GIS polygon Shapefile set (.shp, .shx, .dbf, .cpg) of 10,000 polygons of
// 20 vertices each against GDAL's `ogr2ogr -f "ESRI Shapefile"` writing the
// same polygons and attributes from a CSV with WKT geometry. Runs alternate
// between the two so that a busy machine slows both alike; the medians and
// their ratio are printed.
//
//   bench_shapefile_vs_ogr2ogr [--rounds N] [--polygons N] [--vertices N]
#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "common/file_io.hpp"
#include "common/number_format.hpp"
#include "exports/gis_polygon_export.hpp"
#include "process_run.hpp"

namespace {

namespace fs = std::filesystem;

// Parcels spread over the Hungarian grid: irregular rings around their centres.
velmaro::TGisPolygonRowArray MakePolygons(size_t count, size_t vertices) {
  // The rows are made up front and filled in place.
  velmaro::TGisPolygonRowArray polygons(count);
  // The fixed sequence makes the same polygons on every run. Each polygon takes two draws for its
  // centre, then one draw per vertex.
  velmaro::bench::TFixedRandom random;
  auto next = [&] { return random.Next(); };
  for (size_t i = 0; i < count; ++i) {
    velmaro::TGisPolygonRow& p = polygons[i];
    p.ID = static_cast<int32_t>(i + 1);
    p.Name = "Parcella " + std::to_string(i + 1);
    p.Description = i % 2 == 0 ? "Szántó, művelési ág" : "Kert";
    // Centres fall within 650000–670000 for east and 240000–260000 for north.
    const double east = 650000 + 20000 * next(), north = 240000 + 20000 * next();
    for (size_t v = 0; v < vertices; ++v) {
      // Clockwise, as the controller stores them.
      const double angle = -2 * std::numbers::pi * static_cast<double>(v) / static_cast<double>(vertices);
      // A radius of 20–30 with steadily turning angles gives an irregular ring that cannot cross
      // itself.
      const double radius = 20 + 10 * next();
      p.Vertices.push_back({north + radius * std::sin(angle), east + radius * std::cos(angle)});
    }
    // These are the perimeter and area of a circle of the mean radius 25 (about 157.080 and
    // 1963.495), not measurements of the ring.
    p.Perimeter = 2 * std::numbers::pi * 25;
    p.Area = std::numbers::pi * 25 * 25;
  }
  return polygons;
}

void WriteCsv(const fs::path& file, const velmaro::TGisPolygonRowArray& polygons) {
  // The header names the CSV columns that ogr2ogr turns into attribute fields, with WKT as the
  // geometry column.
  std::string csv = "WKT,ID,NEV,LEIRAS,KERULET,TERULET\n";
  for (const velmaro::TGisPolygonRow& p : polygons) {
    csv += "\"POLYGON ((";
    // The loop runs to size inclusive and wraps to vertex 0, closing the ring. With 20 vertices
    // that gives 21 coordinate pairs.
    for (size_t v = 0; v <= p.Vertices.size(); ++v) {
      const velmaro::TPolygonVertex& vertex = p.Vertices[v % p.Vertices.size()];
      if (v > 0) csv += ',';
      // WKT takes x then y, so east is written before north.
      velmaro::AppendFixed(csv, vertex.East, 3);
      csv += ' ';
      velmaro::AppendFixed(csv, vertex.North, 3);
    }
    csv += "))\"," + std::to_string(p.ID) + ",\"" + p.Name + "\",\"" + p.Description + "\",";
    velmaro::AppendFixed(csv, p.Perimeter, 3);
    csv += ',';
    velmaro::AppendFixed(csv, p.Area, 3);
    csv += '\n';
  }
  velmaro::WriteFileAtomic(file, csv);
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 5;
  size_t count = 10000, vertices = 20;
  // Options are read in flag–value pairs. A trailing lone flag is ignored, and counts are clamped
  // to at least 1 polygon and 3 vertices.
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--polygons") == 0) count = static_cast<size_t>(std::max(1, std::atoi(argv[i + 1])));
    if (std::strcmp(argv[i], "--vertices") == 0) vertices = static_cast<size_t>(std::max(3, std::atoi(argv[i + 1])));
  }
  // The process id in the folder name keeps concurrent runs from sharing files.
  const fs::path dir = fs::temp_directory_path() / ("velmaro-bench-shp-" + std::to_string(getpid()));
  fs::create_directories(dir / "gdal");
  const velmaro::TGisPolygonRowArray polygons = MakePolygons(count, vertices);
  const fs::path csv = dir / "polygons.csv";
  WriteCsv(csv, polygons);

  std::vector<double> ours, theirs;
  for (int r = 0; r < rounds; ++r) {
    // Our writer is timed in-process, while ogr2ogr's time also covers starting its process.
    const auto start = std::chrono::steady_clock::now();
    velmaro::WritePolygonShapefile(dir / "ours", polygons);
    ours.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    // The folder is emptied so that each ogr2ogr round writes fresh files instead of meeting an
    // existing layer.
    fs::remove_all(dir / "gdal");
    fs::create_directories(dir / "gdal");
    const velmaro::bench::TProcessRun run = velmaro::bench::RunProcess(
        {"ogr2ogr", "-f", "ESRI Shapefile", (dir / "gdal" / "poligon.shp").string(), csv.string(), "-oo",
         "GEOM_POSSIBLE_NAMES=WKT", "-oo", "KEEP_GEOM_COLUMNS=NO", "-nlt", "POLYGON", "-lco", "ENCODING=CP1250"});
    // Failed runs are dropped, so when ogr2ogr is not installed, theirs stays empty.
    if (run.Ok) theirs.push_back(run.WallMs);
  }
  const double oursMs = velmaro::bench::Median(ours);
  std::error_code ec;
  std::printf("polygons: %zu of %zu vertices, rounds: %d\n", count, vertices, rounds);
  // The error_code form of file_size reports a missing file through ec rather than throwing.
  std::printf("ours:    %8.1f ms  (.shp %.1f MB)\n", oursMs,
              static_cast<double>(fs::file_size(dir / "ours.shp", ec)) / 1e6);
  if (theirs.empty()) {
    std::printf("ogr2ogr: not available (install gdal-bin)\n");
  } else {
    const double theirMs = velmaro::bench::Median(theirs);
    std::printf("ogr2ogr: %8.1f ms  (.shp %.1f MB)\n", theirMs,
                static_cast<double>(fs::file_size(dir / "gdal" / "poligon.shp", ec)) / 1e6);
    std::printf("ogr2ogr / ours: %.1fx\n", theirMs / oursMs);
  }
  // Removes both outputs and the CSV; errors are ignored.
  fs::remove_all(dir, ec);
  return 0;
}
