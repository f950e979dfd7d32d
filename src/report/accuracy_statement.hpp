#pragma once
// The accuracy a surveyor can state to a client: for each point and for the
// project, the horizontal and vertical error that is not exceeded with 95 %
// probability, derived from the receiver's HRMS and VRMS, with the largest
// differences the repeated and check measurements showed beside them.
//
// HRMS is the horizontal root-mean-square error sqrt(σN² + σE²) the receiver
// reports (not the error of one axis). For a circular normal error (σN = σE =
// σ) the distance from the true position has a Rayleigh distribution, so
// P(r ≤ R) = 1 − exp(−R² / (2σ²)) = 1 − exp(−R² / HRMS²), and the 95 % radius is
// HRMS · sqrt(−ln 0.05) = 1.7308 · HRMS. A strongly elongated error ellipse
// needs up to 1.96 · HRMS; receivers in RTK report near-circular errors. VRMS is
// the one-sigma vertical error, and the two-sided 95 % figure of a normal error
// is 1.96 · VRMS. The figures are rounded up to the millimetre, so that "at
// most" holds for the printed value.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "report/template_engine.hpp"
#include "survey/survey_types.hpp"

namespace velmaro {

inline constexpr double kHorizontal95Factor = 1.7308;  // sqrt(-ln 0.05), HRMS = sqrt(σN² + σE²)
inline constexpr double kVertical95Factor = 1.96;      // two-sided normal, VRMS = σH
inline constexpr std::string_view kHorizontal95FactorText = "1.7308";
inline constexpr std::string_view kVertical95FactorText = "1.96";

// The 95 % figures of one point, in metres rounded up to the millimetre.
// False when the point has no usable figure (a database point, a receiver
// that reported none (0), a figure that is negative or not finite).
bool TryHorizontal95(const TSurveyPoint& point, double& metres);
bool TryVertical95(const TSurveyPoint& point, double& metres);

struct TAccuracySummary {
  int64_t MeasuredCount = 0;                       // points with a measurement of their own
  int64_t HorizontalCount = 0, VerticalCount = 0;  // of them, with a figure
  // The largest figure and the first point that has it.
  bool HasHorizontal = false, HasVertical = false;
  double Horizontal95 = 0, Vertical95 = 0;
  std::string Horizontal95Point, Vertical95Point;
  // The largest differences of repeated and of matched check measurements:
  // horizontal distance and absolute height difference.
  bool HasRepeatDist = false, HasRepeatdElev = false, HasCheckDist = false, HasCheckdElev = false;
  double MaxRepeatDist = 0, MaxRepeatdElev = 0, MaxCheckDist = 0, MaxCheckdElev = 0;
  std::string MaxRepeatDistPoint, MaxRepeatdElevPoint, MaxCheckDistPoint, MaxCheckdElevPoint;
};

TAccuracySummary SummariseAccuracy(std::span<const TSurveyPoint> points);

// The sentences for the client, in Hungarian: "A pontok vízszintes hibája
// 95%-os valószínűséggel legfeljebb 0.022 m, magassági hibája legfeljebb
// 0.043 m (HRMS × 1.7308, VRMS × 1.96; 12 pont alapján)." followed by the
// largest repeat and check differences when there are any, and what is
// missing when some points have no figure.
std::string AccuracySentence(const TAccuracySummary& summary);

// The document-level fields (see README): MaxH95, MaxH95Point, MaxV95,
// MaxV95Point, H95Factor, V95Factor, AccuracyPointCount, MaxRepeatDist,
// MaxRepeatDistPoint, MaxRepeatdElev, MaxRepeatdElevPoint, MaxCheckDist,
// MaxCheckDistPoint, MaxCheckdElev, MaxCheckdElevPoint and AccuracyStatement.
void AddAccuracyFields(TFieldMap& map, const TAccuracySummary& summary);

}  // namespace velmaro
