#include "reference/quality_control.hpp"

#include <charconv>
#include <cmath>

#include "common/number_format.hpp"
#include "common/text.hpp"

namespace velmaro {

namespace {

// Real limits outside these are taken for typing errors; within them every
// value is written back in a few dozen characters and reads back as itself.
constexpr double kMinRealLimit = 1e-6;
constexpr double kMaxRealLimit = 1e6;
constexpr int32_t kMaxCountLimit = 999;

int MinimumDecimals(TLimitKind kind) {
  switch (kind) {
    case TLimitKind::Metres:
      return 3;
    case TLimitKind::Ratio:
      return 1;
    default:
      return 0;
  }
}

// At least `decimals` decimals; more when the value needs them to read back
// as itself (a limit of 0.0255 m must not be shown as 0.026).
std::string FormatReal(double value, int decimals) {
  std::string text = FormatFixed(value, decimals);
  double back = 0;
  if (TryParseFloat(text, back) && back == value) return text;
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  return res.ec == std::errc() ? std::string(buf, res.ptr) : text;
}

std::string FormatRealLimit(double value, TLimitKind kind) { return FormatReal(value, MinimumDecimals(kind)); }

void AddPart(std::string& verdict, std::string_view part) {
  if (!verdict.empty()) verdict += "; ";
  verdict += part;
}

// A figure that must stay at or below `limit`. 0 is a figure the receiver did
// not report; a negative or non-finite one cannot be trusted.
void JudgeMaximum(std::string& verdict, std::string_view name, double value, double limit, TLimitKind kind,
                  std::string_view unit) {
  if (value == 0) return;
  if (!std::isfinite(value) || value < 0) {
    AddPart(verdict, std::string(name) + " érvénytelen");
    return;
  }
  if (value > limit) AddPart(verdict, std::string(name) + " > " + FormatRealLimit(limit, kind) + std::string(unit));
}

void JudgeMinimum(std::string& verdict, std::string_view name, int32_t value, int32_t limit) {
  if (value <= 0) return;  // not reported
  if (value < limit) AddPart(verdict, std::string(name) + " < " + IntToStr(limit));
}

}  // namespace

const std::array<TLimitField, kLimitFieldCount>& LimitFields() {
  static const std::array<TLimitField, kLimitFieldCount> fields = {{
      {"MaxHRMS", "Max. HRMS (m):", TLimitKind::Metres, &TQualityLimits::MaxHRMS, nullptr},
      {"MaxVRMS", "Max. VRMS (m):", TLimitKind::Metres, &TQualityLimits::MaxVRMS, nullptr},
      {"MaxPDOP", "Max. PDOP:", TLimitKind::Ratio, &TQualityLimits::MaxPDOP, nullptr},
      {"MinSatellites", "Min. műholdszám:", TLimitKind::Count, nullptr, &TQualityLimits::MinSatellites},
      {"MinEpochs", "Min. epochszám:", TLimitKind::Count, nullptr, &TQualityLimits::MinEpochs},
      {"MaxCorrectionAge", "Max. korrekciókor (mp):", TLimitKind::Seconds, &TQualityLimits::MaxCorrectionAge, nullptr},
      {"MaxDiffHorizontal", "Ismételt/ellenőrző eltérés, vízszintes (m):", TLimitKind::Metres,
       &TQualityLimits::MaxDiffHorizontal, nullptr},
      {"MaxDiffVertical", "Ismételt/ellenőrző eltérés, magassági (m):", TLimitKind::Metres,
       &TQualityLimits::MaxDiffVertical, nullptr},
      {"MinRepeatMinutes", "Min. ismétlési idő (perc, 0 = nincs):", TLimitKind::Minutes,
       &TQualityLimits::MinRepeatMinutes, nullptr},
  }};
  return fields;
}

std::string FormatLimit(const TLimitField& field, const TQualityLimits& limits) {
  if (field.Kind == TLimitKind::Count) return IntToStr(limits.*field.Integer);
  return FormatRealLimit(limits.*field.Real, field.Kind);
}

bool TryParseLimit(const TLimitField& field, std::string_view text, TQualityLimits& limits) {
  const std::string typed = ReplaceAll(TrimView(text), ",", ".");
  if (field.Kind == TLimitKind::Count) {
    int32_t value = 0;
    if (!TryParseInt32(typed, value) || value < 0 || value > kMaxCountLimit) return false;
    limits.*field.Integer = value;
    return true;
  }
  double value = 0;
  // Minutes may be 0, which switches their check off.
  const double least = field.Kind == TLimitKind::Minutes ? 0.0 : kMinRealLimit;
  if (typed.empty() || !TryParseFloat(typed, value) || !std::isfinite(value) || value < least || value > kMaxRealLimit)
    return false;
  limits.*field.Real = value;
  return true;
}

namespace {

// A value from a file as the status line can show it: control characters
// (which a terminal would act on) as "?", and no more than a short phrase.
std::string ShownValue(std::string_view text) {
  constexpr size_t kMaxCharacters = 40;
  std::string shown;
  size_t characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if ((c & 0xC0) != 0x80 && ++characters > kMaxCharacters) {
      shown += "…";
      break;
    }
    shown += c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c);
  }
  return shown;
}

}  // namespace

std::string IgnoredLimitsWarning(const std::vector<TIgnoredLimit>& ignored) {
  if (ignored.empty()) return {};
  const TQualityLimits defaults;
  std::string text =
      " FIGYELEM: a beállításfájl [TOLERANCES] részében érvénytelen tűréshatár áll, ezért az alapértelmezett érték "
      "érvényes:";
  bool first = true;
  for (const TIgnoredLimit& limit : ignored) {
    std::string fallback;
    for (const TLimitField& field : LimitFields())
      if (field.Key == limit.Key) fallback = FormatLimit(field, defaults);
    text += first ? " " : ", ";
    first = false;
    text += limit.Key + "=\"" + ShownValue(limit.Text) + "\"";
    if (!fallback.empty()) text += " (helyette " + fallback + ")";
  }
  return text + ".";
}

// The receiver's statistics comment carries the epochs together with the
// solution, the precisions and the satellites. Without any of those the point
// had no such comment, and its epoch count is only the reader's default of 1.
bool HasReceiverStatistics(const TSurveyPoint& p) {
  return p.HRMS != 0 || p.VRMS != 0 || p.SatUsed != 0 || (p.Solution != "ismeretlen" && !p.Solution.empty());
}

std::string JudgeMeasurement(const TSurveyPoint& p, const TQualityLimits& limits) {
  std::string verdict;
  JudgeMaximum(verdict, "HRMS", p.HRMS, limits.MaxHRMS, TLimitKind::Metres, " m");
  JudgeMaximum(verdict, "VRMS", p.VRMS, limits.MaxVRMS, TLimitKind::Metres, " m");
  JudgeMaximum(verdict, "PDOP", p.PDOP, limits.MaxPDOP, TLimitKind::Ratio, "");
  JudgeMinimum(verdict, "műhold", p.SatUsed, limits.MinSatellites);
  if (HasReceiverStatistics(p)) JudgeMinimum(verdict, "epoch", p.Epoch, limits.MinEpochs);
  if (p.HasCorrectionAge && p.CorrectionAge > limits.MaxCorrectionAge)
    AddPart(verdict, "korrekció kora > " + FormatRealLimit(limits.MaxCorrectionAge, TLimitKind::Seconds) + " mp");
  // An empty solution text was normalised to "ismeretlen": not reported, not judged.
  if (limits.FloatIsBreach && p.Solution != "FIX" && p.Solution != "ismeretlen" && !p.Solution.empty())
    AddPart(verdict, p.Solution);
  return verdict;
}

void JudgeComparison(TMeasurementComparison& c, const TQualityLimits& limits, bool repeat) {
  std::string verdict;
  if (!std::isfinite(c.Distance))
    AddPart(verdict, "ΔD érvénytelen");
  else if (c.Distance > limits.MaxDiffHorizontal)
    AddPart(verdict, "ΔD > " + FormatRealLimit(limits.MaxDiffHorizontal, TLimitKind::Metres) + " m");
  if (c.HasElev) {
    if (!std::isfinite(c.dElev))
      AddPart(verdict, "ΔH érvénytelen");
    else if (std::fabs(c.dElev) > limits.MaxDiffVertical)
      AddPart(verdict, "ΔH > " + FormatRealLimit(limits.MaxDiffVertical, TLimitKind::Metres) + " m");
  }
  // Without both times the interval cannot be judged, and is not.
  constexpr double kMinutesPerDay = 1440.0;
  if (repeat && limits.MinRepeatMinutes > 0 && c.HasInterval && std::isfinite(c.IntervalDays) &&
      std::fabs(c.IntervalDays) * kMinutesPerDay < limits.MinRepeatMinutes)
    AddPart(verdict, "időköz < " + FormatRealLimit(limits.MinRepeatMinutes, TLimitKind::Minutes) + " perc");
  c.Fail = !verdict.empty();
  c.Verdict = c.Fail ? std::move(verdict) : std::string("megfelel");
}

void ApplyQualityLimits(TSurveyPointArray& points, const TQualityLimits& limits) {
  for (TSurveyPoint& p : points) {
    std::string verdict = p.DatabaseOnly ? std::string() : JudgeMeasurement(p, limits);
    p.QualityBreach = !verdict.empty();
    p.SetQualityVerdict(std::move(verdict));
    if (TPointQuality* q = p.Quality.get()) {
      if (TRepeatedMeasurement* r = q->Repeated.get(); r != nullptr && r->Comparison.Present)
        JudgeComparison(r->Comparison, limits, true);
      if (TMeasurementComparison* c = q->Check.get(); c != nullptr && c->Present) JudgeComparison(*c, limits);
    }
  }
}

}  // namespace velmaro
