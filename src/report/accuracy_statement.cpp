/*
 * Turns each measured point's HRMS and VRMS into 95 % figures, then walks a point list once,
 * keeping the largest horizontal and vertical figure, repeat difference and check difference, each
 * with the first point that reaches it. AccuracySentence and AddAccuracyFields read only the
 * TAccuracySummary built by SummariseAccuracy, never the points, so the summary must be built
 * first. Database-only points still add their repeat and check differences but are not counted as
 * measured and give no figure.
 */
#include "report/accuracy_statement.hpp"

#include <algorithm>
#include <cmath>

#include "common/number_format.hpp"
#include "common/text.hpp"

namespace velmaro {

namespace {

// Metres rounded up to the millimetre; a hair above a whole millimetre from
// the multiplication (0.0100000001) stays on it.
double CeilToMillimetre(double metres) { return std::ceil(metres * 1000.0 - 1e-6) / 1000.0; }

// `!(rms > 0)` rejects zero, negatives and NaN alike. Example: HRMS 0.012 × 1.7308 = 0.0207696,
// ×1000 = 20.7696, ceiling 21, giving 0.021 m.
bool TryFigure(const TSurveyPoint& p, double rms, double factor, double& metres) {
  if (p.DatabaseOnly || !std::isfinite(rms) || !(rms > 0)) return false;
  metres = CeilToMillimetre(rms * factor);
  return std::isfinite(metres);
}

// Keeps the largest value and the first point that has it.
void KeepLargest(bool& has, double& value, std::string& point, double candidate, const std::string& name) {
  // A non-finite candidate, such as an infinite distance, is skipped and never enters the summary.
  // The strict comparison leaves an equal later value alone, so ties keep the earlier point's
  // name.
  if (!std::isfinite(candidate) || (has && !(candidate > value))) return;
  has = true;
  value = candidate;
  point = name;
}

std::string Metres(double value) { return FormatFixed(value, 3) + " m"; }

}  // namespace

bool TryHorizontal95(const TSurveyPoint& point, double& metres) {
  return TryFigure(point, point.HRMS, kHorizontal95Factor, metres);
}

bool TryVertical95(const TSurveyPoint& point, double& metres) {
  return TryFigure(point, point.VRMS, kVertical95Factor, metres);
}

TAccuracySummary SummariseAccuracy(std::span<const TSurveyPoint> points) {
  TAccuracySummary s;
  for (const TSurveyPoint& p : points) {
    const TMeasurementComparison& repeat = p.Repeat();
    if (repeat.Present) {
      KeepLargest(s.HasRepeatDist, s.MaxRepeatDist, s.MaxRepeatDistPoint, repeat.Distance, p.PName);
      if (repeat.HasElev)
        KeepLargest(s.HasRepeatdElev, s.MaxRepeatdElev, s.MaxRepeatdElevPoint, std::fabs(repeat.dElev), p.PName);
    }
    const TMeasurementComparison& check = p.Check();
    // Check differences count only for a check point with a positive StakeoutRefSeq whose
    // comparison is present.
    if (p.IsCheckPoint && p.StakeoutRefSeq > 0 && check.Present) {
      KeepLargest(s.HasCheckDist, s.MaxCheckDist, s.MaxCheckDistPoint, check.Distance, p.PName);
      if (check.HasElev)
        KeepLargest(s.HasCheckdElev, s.MaxCheckdElev, s.MaxCheckdElevPoint, std::fabs(check.dElev), p.PName);
    }
    // Counting starts only after the comparisons, so database points add differences but no
    // measured count.
    if (p.DatabaseOnly) continue;
    ++s.MeasuredCount;
    double figure = 0;
    if (TryHorizontal95(p, figure)) {
      ++s.HorizontalCount;
      KeepLargest(s.HasHorizontal, s.Horizontal95, s.Horizontal95Point, figure, p.PName);
    }
    if (TryVertical95(p, figure)) {
      ++s.VerticalCount;
      KeepLargest(s.HasVertical, s.Vertical95, s.Vertical95Point, figure, p.PName);
    }
  }
  return s;
}

std::string AccuracySentence(const TAccuracySummary& s) {
  // Without any figure, the sentence tells an empty or database-only list apart from measured
  // points that lacked HRMS/VRMS.
  if (!s.HasHorizontal && !s.HasVertical)
    return s.MeasuredCount == 0
               ? "A dokumentumban nincs mért pont, pontossági adat nem adható meg."
               : "A mért pontokhoz a vevő nem adott HRMS/VRMS értéket, pontossági adat nem adható meg.";
  std::string text = "A pontok ";
  if (s.HasHorizontal) text += "vízszintes hibája 95%-os valószínűséggel legfeljebb " + Metres(s.Horizontal95);
  if (s.HasVertical)
    text += std::string(s.HasHorizontal ? ", magassági hibája" : "magassági hibája 95%-os valószínűséggel") +
            " legfeljebb " + Metres(s.Vertical95);
  text += " (";
  if (s.HasHorizontal) text += "HRMS × " + std::string(kHorizontal95FactorText);
  if (s.HasVertical) text += std::string(s.HasHorizontal ? ", " : "") + "VRMS × " + std::string(kVertical95FactorText);
  // The larger count is shown: 10 horizontal and 8 vertical figures read as 10 points.
  text += "; " + IntToStr(std::max(s.HorizontalCount, s.VerticalCount)) + " pont alapján).";
  // Measured count minus the smaller figure count: 12 measured, 10 horizontal and 8 vertical give
  // 4.
  const int64_t without = s.MeasuredCount - std::min(s.HorizontalCount, s.VerticalCount);
  if (without > 0) text += " " + IntToStr(without) + " mért pontnál a vevő nem adott teljes pontossági adatot.";
  if (s.HasRepeatDist) {
    text += " Az ismételt mérések legnagyobb eltérése vízszintesen " + Metres(s.MaxRepeatDist);
    if (s.HasRepeatdElev) text += ", magasságban " + Metres(s.MaxRepeatdElev);
    text += ".";
  }
  if (s.HasCheckDist) {
    text += " Az ellenőrző mérések legnagyobb eltérése vízszintesen " + Metres(s.MaxCheckDist);
    if (s.HasCheckdElev) text += ", magasságban " + Metres(s.MaxCheckdElev);
    text += ".";
  }
  return text;
}

void AddAccuracyFields(TFieldMap& map, const TAccuracySummary& s) {
  const auto add = [&](std::string_view name, std::string_view pointName, bool has, double value,
                       const std::string& point) {
    // A missing value still writes empty text for the field and its point, so every field name is
    // always in the map.
    if (has)
      map.AddFloat(name, value, 3, FormatFixed(value, 3));
    else
      map.AddText(name, "");
    map.AddText(pointName, has ? point : std::string());
  };
  add("MaxH95", "MaxH95Point", s.HasHorizontal, s.Horizontal95, s.Horizontal95Point);
  add("MaxV95", "MaxV95Point", s.HasVertical, s.Vertical95, s.Vertical95Point);
  map.AddText("H95Factor", kHorizontal95FactorText);
  map.AddText("V95Factor", kVertical95FactorText);
  // Uses the same larger count as the sentence, so the field and the text agree.
  map.AddInteger("AccuracyPointCount", std::max(s.HorizontalCount, s.VerticalCount));
  add("MaxRepeatDist", "MaxRepeatDistPoint", s.HasRepeatDist, s.MaxRepeatDist, s.MaxRepeatDistPoint);
  add("MaxRepeatdElev", "MaxRepeatdElevPoint", s.HasRepeatdElev, s.MaxRepeatdElev, s.MaxRepeatdElevPoint);
  add("MaxCheckDist", "MaxCheckDistPoint", s.HasCheckDist, s.MaxCheckDist, s.MaxCheckDistPoint);
  add("MaxCheckdElev", "MaxCheckdElevPoint", s.HasCheckdElev, s.MaxCheckdElev, s.MaxCheckdElevPoint);
  map.AddText("AccuracyStatement", AccuracySentence(s));
}

}  // namespace velmaro
