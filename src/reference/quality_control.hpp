#pragma once
// The tolerances a measured point is judged against, and the judging: which
// limits a point's GNSS figures break, and whether two determinations of a
// point (a repeat and the measurement it replaced, a check and its reference)
// agree within the allowed differences.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "survey/survey_types.hpp"

namespace velmaro {

struct TQualityLimits {
  double MaxHRMS = 0.030;  // m
  double MaxVRMS = 0.050;  // m
  double MaxPDOP = 4.0;
  int32_t MinSatellites = 5;  // satellites used
  int32_t MinEpochs = 3;
  double MaxCorrectionAge = 5.0;     // s
  bool FloatIsBreach = true;         // a FLOAT (or any other non-FIX) solution breaks the limits
  double MaxDiffHorizontal = 0.050;  // m, between repeated or check determinations
  double MaxDiffVertical = 0.080;    // m
  // The least time between the two determinations of a repeated point: a
  // repeat made sooner shares the first one's satellite geometry and
  // multipath and proves little. 0: not checked.
  double MinRepeatMinutes = 0;  // min
  bool operator==(const TQualityLimits&) const = default;
};

// The numeric limits, in the order the settings page shows them. Each has its
// ini key, its label on the page and the text form it is read from.
enum class TLimitKind : uint8_t {
  Metres,   // real, > 0, shown with at least 3 decimals
  Ratio,    // real, > 0, at least 1 decimal (PDOP)
  Seconds,  // real, > 0
  Count,    // whole number, 0 to 999
  Minutes,  // real, >= 0; 0 switches the check off
};
struct TLimitField {
  std::string_view Key;
  std::string_view Label;
  TLimitKind Kind;
  double TQualityLimits::*Real;      // nullptr for a count
  int32_t TQualityLimits::*Integer;  // nullptr for a real
};
inline constexpr size_t kLimitFieldCount = 9;
const std::array<TLimitField, kLimitFieldCount>& LimitFields();
// The ini key and the page's label of FloatIsBreach.
inline constexpr std::string_view kFloatIsBreachKey = "FloatIsBreach";
inline constexpr std::string_view kFloatIsBreachLabel = "Nem FIX megoldás = túllépés";

// A limit as the ini file and the settings page show it: "." as separator,
// at least the kind's decimals, more only where the value needs them.
std::string FormatLimit(const TLimitField& field, const TQualityLimits& limits);
// Reads a limit typed by a user or found in the ini file ("," is taken for
// "." as well); false, `limits` unchanged, for anything that is not a valid
// value of the field's kind.
bool TryParseLimit(const TLimitField& field, std::string_view text, TQualityLimits& limits);

// A limit of the settings file that was not used, the default standing in
// for it: its key and the text found there.
struct TIgnoredLimit {
  std::string Key;
  std::string Text;
  bool operator==(const TIgnoredLimit&) const = default;
};

// The status line's warning about them, with its leading blank: each key with
// the text found and the default used instead. Empty when there are none.
std::string IgnoredLimitsWarning(const std::vector<TIgnoredLimit>& ignored);

// The verdict on one measured point: every limit it breaks, joined by "; ",
// empty when none (kNoMeasurementVerdict for a point without one). Figures that are missing (0) are not judged; figures
// that are not finite or negative are named as invalid ("HRMS érvénytelen").
std::string JudgeMeasurement(const TSurveyPoint& point, const TQualityLimits& limits);

// Sets the comparison's Fail and Verdict ("megfelel", or e.g. "ΔD > 0.050 m").
// A repeat is judged by the time between its determinations as well
// ("időköz < 30 perc" when MinRepeatMinutes is set and the two are closer).
void JudgeComparison(TMeasurementComparison& comparison, const TQualityLimits& limits, bool repeat = false);

// Judges every point of the list and its comparisons.
void ApplyQualityLimits(TSurveyPointArray& points, const TQualityLimits& limits);

}  // namespace velmaro
