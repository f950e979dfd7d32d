#pragma once
// surveydata.db: the point, drawing and GIS polygon tables of a project.
#include <filesystem>
#include <vector>

#include "sample/sample_measurements.hpp"
#include "sample/sample_site.hpp"

namespace velmaro::sample {

// Everything the generator produces for one project.
struct TProjectData {
  std::vector<TMeasurement> Measurements;
  std::vector<TDbPointRow> Points;
  std::vector<TCadEntityRow> Entities;
  std::vector<TGisRow> Polygons;
};

// Writes the database under a temporary name and renames it over `file`.
// Throws TFileError when it cannot be written.
void WriteDatabase(const std::filesystem::path& file, const TProjectData& data);

}  // namespace velmaro::sample
