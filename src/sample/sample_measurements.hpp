#pragma once
// The stored measurements of one project and its point rows in the database,
// generated along a surveyor's walk across the site.
#include <cstdint>
#include <string>
#include <vector>

#include "sample/sample_encoding.hpp"
#include "sample/sample_site.hpp"
#include "sample/sample_workspace.hpp"

namespace velmaro::sample {

// The receiver that measured.
inline constexpr const char* kReceiverModel = "LMT-G7";
inline constexpr const char* kReceiverFirmware = "v3.12.5";
inline constexpr const char* kAntennaDesc = "LMT-G7 integrált";

struct TMeasurement {
  std::string Name;
  int Code = 0;
  double North = 0, East = 0, Elev = 0;
  double Lat = 0, Lon = 0, Height = 0;
  TMoment When;
  bool NewDay = false;  // the job record of a new field day precedes it
  int Epochs = 5;
  bool Fixed = true;
  double PdopMax = 0;
  int SvMin = 0;
  double StdDevH = 0, StdDevV = 0;
  int SatTracked = 0;
  double AntennaHeight = 1.8;
  int Base = 0;
  bool Tilt = false;
  double TiltAngle = 0, TiltAzimuth = 0;
  bool Repeat = false;
  bool Check = false;
  bool Deleted = false;
  bool HasStats = true;  // the .rw5 block carries averages
  double PdopAvg = 0, PdopMin = 0;
  double AgeAvg = 0, AgeMin = 0, AgeMax = 0;
  double SatAvg = 0;
  int SatMin = 0, SatMax = 0;
  std::string PointData;
};

struct TDbPointRow {
  bool NullName = false;
  std::string Name;
  std::string Code;
  int PointType = kSamplePointTypeMeasured;
  int DeleteSign = 0;
  bool NullData = false;
  std::string PointData;
};

// The measuring day and the receiver of one project.
struct TSeriesContext {
  const TSite* SiteRef = nullptr;
  std::string Serial;
  TMoment Start;
};

std::vector<TMeasurement> BuildMeasurements(int count, uint64_t seed, const TSeriesContext& ctx);

// Database rows: one per point name (a repeat updates the row of its name),
// with points that exist only in the database placed between them, as the
// controller stores planned or imported points while the survey goes on.
std::vector<TDbPointRow> BuildPointRows(const std::vector<TMeasurement>& ms, uint64_t seed, const TSeriesContext& ctx,
                                        std::vector<std::string>& dbOnlyNames);

}  // namespace velmaro::sample
