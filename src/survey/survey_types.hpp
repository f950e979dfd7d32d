#pragma once
// The records that carry one measured project from the raw files to the
// finished documents and exports. Plain values, copied by value.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/date_time.hpp"
#include "common/text.hpp"

namespace velmaro {

// One stored measurement of the .raw file, in file order.
struct TRawPoint {
  std::string Name;
  int32_t SeqNo = 0;
  int32_t CodeNumber = 0;
  std::string CodeText;
  double North = 0, East = 0, Elev = 0;
  double Lat = 0, Lon = 0, Height = 0;
  double AntennaHeight = 0;
  TDateTime DateTime = 0;
  int32_t EpochCount = 1;
  std::string Solution;
  double StdDevH = 0, StdDevV = 0;
  double PdopMax = 0;
  int32_t SvMin = 0;
  int32_t SatTracked = 0;
  std::string BaseName;
  std::string MountPoint;
  double BaseLat = 0, BaseLon = 0, BaseHeight = 0;
  std::string AntennaDesc;
};
using TRawPointArray = std::vector<TRawPoint>;

// Quality averages of one point from the .rw5 file.
// The flags sit together after the numbers: a project keeps one of these per
// point, and the layout is half the size of one with each flag beside its value.
struct TRw5Stats {
  double PdopAvg = 0;
  double AgeAvg = 0;
  int32_t SatCount = 0;
  bool HasAny = false;
  bool HasPdop = false;
  bool HasAge = false;
  bool HasSat = false;
};

// Point name -> statistics. Names match without regard to ASCII case; putting a
// name again overwrites its value. Looked up by hash.
class TRw5StatsMap {
 public:
  void Put(std::string_view name, const TRw5Stats& stats) {
    auto it = map_.find(name);
    if (it != map_.end())
      it->second = stats;
    else
      map_.emplace(std::string(name), stats);
  }
  bool TryGet(std::string_view name, TRw5Stats& out) const {
    auto it = map_.find(name);
    if (it == map_.end()) return false;
    out = it->second;
    return true;
  }
  size_t Count() const { return map_.size(); }
  bool Empty() const { return map_.empty(); }

 private:
  std::unordered_map<std::string, TRw5Stats, NoCaseHash, NoCaseEqual> map_;
};

// The report-ready point: the one list that documents, DXF and GIS exports read.
struct TSurveyPoint {
  std::string PName;
  int32_t SeqNo = 0;
  int32_t CodeNumber = 0;
  std::string CodeName;
  std::string PType;
  double North = 0, East = 0, Elev = 0;
  double Lat = 0, Lon = 0, Alt = 0;
  double PoleHeight = 0;
  TDateTime LocalDateTime = 0;
  TDateTime UtcDateTime = 0;
  int32_t Epoch = 0;
  std::string Solution;
  double HRMS = 0, VRMS = 0, PDOP = 0;
  int32_t SatUsed = 0;
  int32_t SatTracked = 0;
  int32_t CutoffAngle = 0;
  std::string TiltCompensation;
  int32_t CorrectionAge = 0;
  bool HasCorrectionAge = false;
  std::string BaseName;
  std::string BaseMountPoint;
  double BaseLat = 0, BaseLon = 0, BaseAlt = 0;
  bool IsCheckPoint = false;
  int32_t StakeoutRefSeq = 0;
  std::string StakeoutRefName;
  double dNorth = 0, dEast = 0, dElev = 0;
  bool DatabaseOnly = false;
  bool HasElev = false;
};
using TSurveyPointArray = std::vector<TSurveyPoint>;

// Document-level values printed outside the point list.
struct TFieldbookHeader {
  std::string ProjectName;
  std::string OperatorName;
  std::string VitelLicense;
  std::string InstrumentType;
  std::string InstrumentSerial;
};

}  // namespace velmaro
