#pragma once
// The records that carry one measured project from the raw files to the
// finished documents and exports. Plain values, copied by value.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/boxed.hpp"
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
  // What the line did not say, though the fields above read 0 for it: the
  // point line's N, E or EL was empty or not a finite number, or no epoch
  // gave a time of day. They sit in the padding after EpochCount.
  bool PositionUnreadable = false;
  bool TimeMissing = false;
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

// The measurement that a repeated measurement (point type 15) replaced: the
// first determination of the point, kept so that the documents can set it
// beside the repeat.
struct TReplacedMeasurement {
  bool Present = false;
  double North = 0, East = 0, Elev = 0;
  TDateTime LocalDateTime = 0;
  std::string Solution;  // normalised, as the point's own
  double HRMS = 0, VRMS = 0, PDOP = 0;
  int32_t SatUsed = 0;
  int32_t Epoch = 0;
};

// Two determinations of one point set side by side: a repeated measurement
// and the one it replaced, or a check measurement and the point it checks.
// Differences are the earlier determination minus the later one.
struct TMeasurementComparison {
  bool Present = false;
  double dNorth = 0, dEast = 0, dElev = 0;
  double Distance = 0;       // horizontal, m
  bool HasElev = true;       // false: one side has no elevation, dElev means nothing
  bool HasInterval = false;  // both sides carry a measurement time
  double IntervalDays = 0;   // later minus earlier
  bool Fail = false;         // beyond the allowed differences
  std::string Verdict;       // "megfelel" or what is beyond the limits
};

// The quality verdict of a point that has no measurement of its own.
inline constexpr std::string_view kNoMeasurementVerdict = "nincs mérés";

// A repeated measurement: the determination it replaced and how the two differ.
struct TRepeatedMeasurement {
  TReplacedMeasurement Replaced;
  TMeasurementComparison Comparison;
};

// What quality control has to say of a point beyond a clean measurement. Few
// points have any of it, so a point keeps it apart, and each part again only
// where it applies (see TSurveyPoint::Quality).
struct TPointQuality {
  std::string Verdict;  // the limits the measurement breaks, "HRMS > 0.030 m; FLOAT"
  TBoxed<TRepeatedMeasurement> Repeated;
  TBoxed<TMeasurementComparison> Check;  // a matched check point against its reference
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
  std::string Solution;
  double HRMS = 0, VRMS = 0, PDOP = 0;
  int32_t Epoch = 0;
  int32_t SatUsed = 0;
  int32_t SatTracked = 0;
  int32_t CutoffAngle = 0;
  std::string TiltCompensation;
  std::string BaseName;
  std::string BaseMountPoint;
  double BaseLat = 0, BaseLon = 0, BaseAlt = 0;
  bool IsCheckPoint = false;
  int32_t StakeoutRefSeq = 0;
  std::string StakeoutRefName;
  double dNorth = 0, dEast = 0, dElev = 0;
  int32_t CorrectionAge = 0;  // the fields from here on share one 8-byte slot
  bool HasCorrectionAge = false;
  bool DatabaseOnly = false;
  bool HasElev = false;
  // Quality control against the configured tolerances; a point without a
  // measurement is never a breach.
  bool QualityBreach = false;
  // Empty for the many points with nothing to report: a million points would
  // otherwise carry some 300 bytes each for the few repeated or checked ones.
  TBoxed<TPointQuality> Quality;

  // What the measurement breaks, empty when nothing; kNoMeasurementVerdict
  // for a database-only point.
  std::string_view QualityVerdict() const {
    if (DatabaseOnly) return kNoMeasurementVerdict;
    return Quality ? std::string_view(Quality.get()->Verdict) : std::string_view();
  }
  // The measurement a repeat replaced, the repeat against it, a check point
  // against its reference; not Present where the point has none.
  const TReplacedMeasurement& Replaced() const { return RepeatedOrNone().Replaced; }
  const TMeasurementComparison& Repeat() const { return RepeatedOrNone().Comparison; }
  const TMeasurementComparison& Check() const {
    static const TMeasurementComparison kNone;
    return Quality && Quality.get()->Check ? *Quality.get()->Check.get() : kNone;
  }
  void SetQualityVerdict(std::string verdict) {
    if (!verdict.empty() || Quality) Quality.emplace().Verdict = std::move(verdict);
  }
  TReplacedMeasurement& EditReplaced() { return Quality.emplace().Repeated.emplace().Replaced; }
  TMeasurementComparison& EditRepeat() { return Quality.emplace().Repeated.emplace().Comparison; }
  TMeasurementComparison& EditCheck() { return Quality.emplace().Check.emplace(); }

 private:
  const TRepeatedMeasurement& RepeatedOrNone() const {
    static const TRepeatedMeasurement kNone;
    return Quality && Quality.get()->Repeated ? *Quality.get()->Repeated.get() : kNone;
  }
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
