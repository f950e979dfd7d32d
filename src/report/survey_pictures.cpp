/*
 * Builds two SVG pictures as strings for the documents: an occupation timeline of when each point
 * was measured, and a scatter of the east and north differences of repeated and checked
 * measurements. HasTimelineData and HasDifferenceData tell whether either picture has anything to
 * plot. Both builders open the same 1800-unit-wide canvas with OpenSvg, end each element group
 * with CR LF, and escape every printed text with kSvgEscaping. Marks are first gathered into
 * ordered sets of grid cells, so marks that land on the same cell are drawn once. Each set is then
 * written as one SVG path, in a fixed order that decides which marks lie on top.
 */
#include "report/survey_pictures.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "common/date_time.hpp"
#include "common/number_format.hpp"
#include "common/text.hpp"
#include "common/xml_text.hpp"
#include "report/plan_sketch_labels.hpp"

namespace velmaro {

namespace {

// CR LF line ends, matching the CR LF lines of the documents these pictures are printed into.
constexpr std::string_view kEol = "\r\n";
constexpr TXmlEscaping kSvgEscaping{true, "\xEF\xBF\xBD", "&#39;"};
constexpr double kMinutesPerDay = 1440.0;
// A row that holds one name allows 14 + 8 = 22 characters; a row that holds a range allows 14 / 2
// + 1 = 8 characters for each end.
constexpr size_t kMaxRowLabelChars = 14;
// At most this many failing pairs are named in the scatter legend; the rest are counted on one
// closing line.
constexpr size_t kMaxNamedFailures = 20;
constexpr const char* kRed = "#c01c28";

void AppendInt(std::string& out, int64_t value) { out += IntToStr(value); }

// Trims the text, shortens it to `limit` characters, escapes it, and appends a fixed mark only
// when something was cut off.
void AppendShortText(std::string& out, std::string_view text, size_t limit) {
  bool cut = false;
  AppendXmlText(out, plansketch::ShortenedView(TrimView(text), limit, cut), kSvgEscaping);
  if (cut) out += "\xE2\x80\xA6";
}

// The viewBox is 1800 units across 180 mm, so 10 units make 1 mm and the height in mm is
// heightUnits / 10. For example, 1100 units gives "110.0mm". The label is appended as given,
// without escaping.
void OpenSvg(std::string& out, std::string_view cssClass, int heightUnits, std::string_view label) {
  out += R"(<svg xmlns="http://www.w3.org/2000/svg" class=")";
  out += cssClass;
  out += R"(" width="180mm" height=")";
  AppendFixed(out, heightUnits / 10.0, 1);
  out += R"(mm" viewBox="0 0 1800 )";
  AppendInt(out, heightUnits);
  out += R"(" font-family="DejaVu Sans, Segoe UI, Arial, sans-serif" font-size="24" role="img" aria-label=")";
  out += label;
  out += R"(">)";
  out += kEol;
}

// A check point counts as matched only when it has a reference sequence above zero and its check
// comparison is present; the difference scatter needs both.
bool IsMatchedCheckPair(const TSurveyPoint& p) { return p.IsCheckPoint && p.StakeoutRefSeq > 0 && p.Check().Present; }

// A zero or non-finite date-time counts as no time at all, so such points stay off the timeline.
bool HasTime(TDateTime t) { return std::isfinite(t) && t != 0; }

// Always false when there is no positive limit or no finite interval. The interval is taken as an
// absolute value, so the order of the two measurements does not matter. For example, 0.002 days is
// 2.88 minutes, which is below a 5-minute limit.
bool TooClose(const TMeasurementComparison& c, double minMinutes) {
  return minMinutes > 0 && c.HasInterval && std::isfinite(c.IntervalDays) &&
         std::fabs(c.IntervalDays) * kMinutesPerDay < minMinutes;
}

// ---------------------------------------------------------------- timeline

struct TTimedPoint {
  // Points into the caller's span, which must outlive the sorted vector.
  const TSurveyPoint* Point;
  TDateTime First;  // the earliest of its determinations
};

// A tick step in minutes that gives at most eight ticks over `spanMinutes`.
double TickStepMinutes(double spanMinutes) {
  // Takes the first step that leaves at most eight intervals. For example, a 100-minute span gives
  // 100 / 10 = 10, which is too many, then 100 / 15 ≈ 6.7, so the step is 15.
  constexpr double kSteps[] = {1, 2, 5, 10, 15, 30, 60, 120, 180, 360, 720, 1440, 2880, 10080, 43200};
  for (double step : kSteps)
    if (spanMinutes / step <= 8) return step;
  // Beyond the table the step is a multiple of the largest entry. For example, 500000 minutes
  // gives ceil(1.45) = 2, so the step is 86400.
  return std::ceil(spanMinutes / 8 / 43200) * 43200;
}

// Pads a one-digit value with a leading zero, so 7 becomes "07", for the MM-DD and hh:nn tick
// labels.
std::string TwoDigits(int value) {
  std::string text = IntToStr(value);
  return text.size() < 2 ? "0" + text : text;
}

}  // namespace

// Uses the same test BuildOccupationTimelineSvg uses to plot a point, so true means the timeline
// shows at least one mark.
bool HasTimelineData(std::span<const TSurveyPoint> points) {
  for (const TSurveyPoint& p : points)
    if (!p.DatabaseOnly && HasTime(p.LocalDateTime)) return true;
  return false;
}

// Does not check that the differences are finite, which BuildDifferenceScatterSvg also requires. A
// true result can therefore still produce a scatter that shows only its "no pairs" message.
bool HasDifferenceData(std::span<const TSurveyPoint> points) {
  for (const TSurveyPoint& p : points)
    if (p.Repeat().Present || IsMatchedCheckPair(p)) return true;
  return false;
}

// Builds the timeline: rows of point names down the side, local time along the axis, a mark per
// measurement, a line from each repeat back to the measurement it replaced, and a legend with
// counts.
std::string BuildOccupationTimelineSvg(std::span<const TSurveyPoint> points, double minRepeatMinutes) {
  // The measured points with a time, in the order of their first determination.
  std::vector<TTimedPoint> timed;
  // Measured points without a time are counted here and reported in the closing note rather than
  // plotted.
  size_t untimed = 0;
  for (const TSurveyPoint& p : points) {
    if (p.DatabaseOnly) continue;
    if (!HasTime(p.LocalDateTime)) {
      ++untimed;
      continue;
    }
    // A repeated point is sorted by the earlier of its own time and the time of the measurement it
    // replaced.
    TDateTime first = p.LocalDateTime;
    if (p.Replaced().Present && HasTime(p.Replaced().LocalDateTime))
      first = std::min(first, p.Replaced().LocalDateTime);
    timed.push_back({&p, first});
  }
  // The sort is stable, so points with equal first times keep their input order, and with it the
  // order of their rows.
  std::stable_sort(timed.begin(), timed.end(),
                   [](const TTimedPoint& a, const TTimedPoint& b) { return a.First < b.First; });

  // One row per name; points of the same name share theirs.
  std::unordered_map<std::string, size_t> nameIndex;
  // Rows follow the order in which each name first appears after sorting. The views point into the
  // points' own PName strings.
  std::vector<std::string_view> names;
  std::vector<size_t> nameOfPoint(timed.size());
  for (size_t i = 0; i < timed.size(); ++i) {
    const std::string& name = timed[i].Point->PName;
    auto [it, added] = nameIndex.emplace(name, names.size());
    if (added) names.push_back(name);
    nameOfPoint[i] = it->second;
  }
  // When there are more names than kMaxTimelineRows, several names share a row: this is a ceiling
  // division, at least 1. For example, twice the limit plus one names gives 3 names per row.
  const size_t perRow = std::max<size_t>(1, (names.size() + kMaxTimelineRows - 1) / kMaxTimelineRows);
  // Rounds up, so the last row may hold fewer names and the row count never exceeds
  // kMaxTimelineRows.
  const size_t rows = (names.size() + perRow - 1) / perRow;

  constexpr int kTop = 50, kRowHeight = 40, kLeft = 330, kRight = 1760;
  // At least one row is kept so that an empty picture still has a plot area. For example, 3 rows
  // put the axis at 50 + 120 = 170 and make the picture 320 units high.
  const int plotBottom = kTop + static_cast<int>(std::max<size_t>(rows, 1)) * kRowHeight;
  const int height = plotBottom + 150;
  std::string out;
  OpenSvg(out, "idovonal", height, "Mérések időrendje");
  out += R"(<rect x="2" y="2" width="1796" height=")";
  AppendInt(out, height - 4);
  out += R"(" fill="#fff" stroke="#000" stroke-width="3"/>)";
  out += kEol;
  // With no timed point, only the frame and a message are written; no axis, rows or legend.
  if (timed.empty()) {
    out += R"(<text x="900" y="90" text-anchor="middle" fill="#555">Nincs időponttal rögzített mérés.</text>)";
    out += kEol;
    out += "</svg>";
    return out;
  }

  // tMin is the first sort key, which already includes replaced times. tMax looks only at each
  // point's own time, since a replaced time is never later than the First of its point.
  TDateTime tMin = timed.front().First, tMax = tMin;
  for (const TTimedPoint& t : timed) tMax = std::max(tMax, t.Point->LocalDateTime);
  // Widening a span under ten minutes to ten minutes around its middle also keeps the division in
  // xOf away from a zero span when all times are equal.
  if (tMax - tMin < 10.0 / kMinutesPerDay) {  // at least ten minutes on the axis
    const TDateTime middle = (tMin + tMax) / 2;
    tMin = middle - 5.0 / kMinutesPerDay;
    tMax = middle + 5.0 / kMinutesPerDay;
  }
  const double span = tMax - tMin;
  // Maps tMin to x = 330 and tMax to x = 1760, rounding to whole units.
  const auto xOf = [&](TDateTime t) {
    return kLeft + static_cast<int>(std::lround((t - tMin) / span * (kRight - kLeft)));
  };
  // Gives the vertical centre of a row. For example, row 0 is at 50 + 20 = 70.
  const auto yOf = [&](size_t row) { return kTop + static_cast<int>(row) * kRowHeight + kRowHeight / 2; };

  // Row bands and labels.
  out += R"(<g fill="#f2f2f2">)";
  // Shades every other row, starting with the first, to help the eye follow a row across.
  for (size_t row = 0; row < rows; row += 2) {
    out += R"(<rect x="10" y=")";
    AppendInt(out, kTop + static_cast<int>(row) * kRowHeight);
    out += R"(" width="1780" height=")";
    AppendInt(out, kRowHeight);
    out += R"("/>)";
  }
  out += "</g>";
  out += kEol;
  out += R"(<g font-size="22">)";
  for (size_t row = 0; row < rows; ++row) {
    // Gives the first and last name index of the row. For example, with 3 names per row, row 1
    // covers names 3 to 5, and `last` is clipped to the last name of a short final row.
    const size_t first = row * perRow, last = std::min(names.size(), first + perRow) - 1;
    out += R"(<text x="16" y=")";
    AppendInt(out, yOf(row) + 8);
    out += R"(">)";
    // A row holding a single name prints that name; a row holding several names prints its first
    // and last names joined by a dash.
    if (first == last) {
      AppendShortText(out, names[first], kMaxRowLabelChars + 8);
    } else {
      AppendShortText(out, names[first], kMaxRowLabelChars / 2 + 1);
      out += " – ";
      AppendShortText(out, names[last], kMaxRowLabelChars / 2 + 1);
    }
    out += "</text>";
  }
  out += "</g>";
  out += kEol;

  // The time axis with its ticks.
  const double step = TickStepMinutes(span * kMinutesPerDay);
  // The date is added to the tick labels when the axis ends fall on different days. It is also
  // added for a span of a day or more, where the two day numbers can still match across months.
  const bool showDate = DecodeDateTime(tMin).Day != DecodeDateTime(tMax).Day || span >= 1;
  out += R"(<path fill="none" stroke="#000" stroke-width="2" d="M)";
  AppendInt(out, kLeft);
  out += ' ';
  AppendInt(out, plotBottom);
  out += 'H';
  AppendInt(out, kRight);
  out += R"("/>)";
  out += kEol;
  // Grid lines and labels are collected separately, so all grid lines go into one path that is
  // drawn before the labels.
  std::string grid, tickLabels;
  // Ticks fall on absolute multiples of the step, counted from the date-time origin. For example,
  // an axis starting at 10:07 with a 15-minute step gets its first tick at 10:15. The 1e-9
  // tolerances keep float error from dropping a tick that lies exactly on either end.
  for (double m = std::ceil(tMin * kMinutesPerDay / step - 1e-9) * step; m <= tMax * kMinutesPerDay + 1e-9; m += step) {
    const int x = xOf(m / kMinutesPerDay);
    grid += 'M';
    AppendInt(grid, x);
    grid += ' ';
    AppendInt(grid, kTop);
    grid += 'V';
    AppendInt(grid, plotBottom + 8);
    // The 1e-7-day nudge (under 0.01 s) makes a tick that sits exactly on a minute decode to that
    // minute, and not to 59 seconds before it.
    const TDateTimeParts parts = DecodeDateTime(m / kMinutesPerDay + 1e-7);
    tickLabels += R"(<text x=")";
    AppendInt(tickLabels, x);
    tickLabels += R"(" y=")";
    AppendInt(tickLabels, plotBottom + 36);
    tickLabels += R"(" text-anchor="middle">)";
    if (showDate) tickLabels += TwoDigits(parts.Month) + "-" + TwoDigits(parts.Day) + " ";
    tickLabels += TwoDigits(parts.Hour) + ":" + TwoDigits(parts.Minute);
    tickLabels += "</text>";
  }
  out += R"(<path fill="none" stroke="#bbb" stroke-width="1.5" d=")";
  out += grid;
  out += R"("/>)";
  out += kEol;
  out += R"(<g font-size="22">)";
  out += tickLabels;
  out += "</g>";
  out += kEol;

  // Repeats joined to their first measurement; the marks, each spot once.
  constexpr int kSpot = 10;  // 1 mm
  // Every position is stored in 10-unit spots. Joins and marks that round to the same spot and row
  // collapse into one entry, and the sets also fix the drawing order.
  std::set<std::tuple<size_t, int, int>> joins, closeJoins;
  std::set<std::pair<size_t, int>> measured, firsts, checks, closeMarks;
  size_t closeCount = 0;
  for (size_t i = 0; i < timed.size(); ++i) {
    const TSurveyPoint& p = *timed[i].Point;
    const size_t row = nameOfPoint[i] / perRow;
    // For example, x = 337 falls in spot 33 and is drawn at 33 × 10 + 5 = 335.
    const int x = xOf(p.LocalDateTime) / kSpot;
    (p.IsCheckPoint ? checks : measured).insert({row, x});
    // Only a replaced measurement that has a time gets the square for a first measurement and a
    // join to its repeat.
    if (p.Replaced().Present && HasTime(p.Replaced().LocalDateTime)) {
      const int x0 = xOf(p.Replaced().LocalDateTime) / kSpot;
      firsts.insert({row, x0});
      // A repeat made sooner than the limit counts toward the legend figure, puts a red dot on
      // both of its ends, and is drawn with the red join.
      const bool close = TooClose(p.Repeat(), minRepeatMinutes);
      if (close) {
        ++closeCount;
        closeMarks.insert({row, x});
        closeMarks.insert({row, x0});
      }
      (close ? closeJoins : joins).insert({row, std::min(x0, x), std::max(x0, x)});
    }
  }
  // Writes all joins of one set as a single path. Each join starts at the centre of its left spot,
  // and since x0 is the smaller end, its horizontal length is never negative.
  const auto joinPath = [&](const std::set<std::tuple<size_t, int, int>>& set, std::string_view colour,
                            std::string_view width) {
    if (set.empty()) return;
    out += R"(<path fill="none" stroke=")";
    out += colour;
    out += R"(" stroke-width=")";
    out += width;
    out += R"(" d=")";
    for (const auto& [row, x0, x1] : set) {
      out += 'M';
      AppendInt(out, x0 * kSpot + kSpot / 2);
      out += ' ';
      AppendInt(out, yOf(row));
      out += 'h';
      AppendInt(out, (x1 - x0) * kSpot);
    }
    out += R"("/>)";
    out += kEol;
  };
  // Drawing order matters because later SVG elements cover earlier ones: grey joins, then red
  // joins, then first-measurement squares, blue dots, check diamonds, and finally the small red
  // dots on top.
  joinPath(joins, "#555", "3");
  joinPath(closeJoins, kRed, "6");
  const auto dots = [&](const std::set<std::pair<size_t, int>>& set, std::string_view colour, int size) {
    if (set.empty()) return;
    out += R"(<path fill="none" stroke=")";
    out += colour;
    out += R"(" stroke-linecap="round" stroke-width=")";
    AppendInt(out, size);
    out += R"(" d=")";
    for (const auto& [row, x] : set) {
      out += 'M';
      AppendInt(out, x * kSpot + kSpot / 2);
      out += ' ';
      AppendInt(out, yOf(row));
      // A zero-length segment with a round line cap draws a dot whose diameter is the stroke
      // width.
      out += "h0";
    }
    out += R"("/>)";
    out += kEol;
  };
  // A 14-unit white square centred on the spot of each replaced measurement; it hides the part of
  // the join beneath it.
  if (!firsts.empty()) {
    out += R"(<path fill="#fff" stroke="#555" stroke-width="2.5" d=")";
    for (const auto& [row, x] : firsts) {
      out += 'M';
      AppendInt(out, x * kSpot + kSpot / 2 - 7);
      out += ' ';
      AppendInt(out, yOf(row) - 7);
      out += "h14v14h-14z";
    }
    out += R"("/>)";
    out += kEol;
  }
  // Blue dots mark measurements that are not check points; check points get the green diamonds
  // below.
  dots(measured, "#1a5fb4", 14);
  if (!checks.empty()) {
    out += R"(<path fill="#26a269" stroke="none" d=")";
    for (const auto& [row, x] : checks) {
      out += 'M';
      AppendInt(out, x * kSpot + kSpot / 2);
      out += ' ';
      AppendInt(out, yOf(row) - 10);
      out += "l10 10-10 10-10-10z";
    }
    out += R"("/>)";
    out += kEol;
  }
  // Red dots are drawn last, so repeats made sooner than the limit stay visible over every other
  // mark.
  dots(closeMarks, kRed, 8);

  // The legend.
  const int ly = plotBottom + 80;
  // The legend sits 80 units below the axis line, under the tick labels. Its symbols repeat the
  // shapes and colours used in the plot.
  out += R"(<g font-size="22"><path fill="none" stroke="#1a5fb4" stroke-linecap="round" stroke-width="14" d="M30 )";
  AppendInt(out, ly - 8);
  out += R"(h0"/><text x="46" y=")";
  AppendInt(out, ly);
  out += R"(">mérés</text><path fill="#fff" stroke="#555" stroke-width="2.5" d="M163 )";
  AppendInt(out, ly - 15);
  out += R"(h14v14h-14z"/><path stroke="#555" stroke-width="3" d="M177 )";
  AppendInt(out, ly - 8);
  out += R"(h40"/><text x="226" y=")";
  AppendInt(out, ly);
  out += R"(">első mérés és ismétlése</text><path fill="#26a269" d="M530 )";
  AppendInt(out, ly - 18);
  out += R"(l10 10-10 10-10-10z"/><text x="548" y=")";
  AppendInt(out, ly);
  out += R"(">ellenőrző mérés</text>)";
  // The legend entry for early repeats appears only when a positive limit was given. A whole
  // number of minutes prints without decimals and any other value with one: 5 prints as "5" and
  // 2.5 as "2.5".
  if (minRepeatMinutes > 0) {
    out += R"(<path stroke=")";
    out += kRed;
    out += R"(" stroke-width="6" d="M760 )";
    AppendInt(out, ly - 8);
    out += R"(h40"/><text x="810" y=")";
    AppendInt(out, ly);
    out += R"(">a tűrésnél ()";
    AppendXmlText(out, FormatFixed(minRepeatMinutes, minRepeatMinutes == std::floor(minRepeatMinutes) ? 0 : 1),
                  kSvgEscaping);
    out += " perc) hamarabb ismételt pont: ";
    AppendInt(out, static_cast<int64_t>(closeCount));
    out += "</text>";
  }
  out += "</g>";
  out += kEol;
  // The note counts timed points and distinct names. It adds the names per row when rows are
  // shared, and the untimed measurements when there are any.
  std::string note = IntToStr(static_cast<int64_t>(timed.size())) + " mért pont, " +
                     IntToStr(static_cast<int64_t>(names.size())) + " pontnév";
  if (perRow > 1) note += ", soronként " + IntToStr(static_cast<int64_t>(perRow)) + " név";
  if (untimed > 0) note += ", " + IntToStr(static_cast<int64_t>(untimed)) + " mérés időpont nélkül (nem látszik)";
  out += R"(<text x="30" y=")";
  AppendInt(out, ly + 40);
  out += R"(" font-size="20" fill="#555">)";
  AppendXmlText(out, note + ". Helyi idő.", kSvgEscaping);
  out += "</text>";
  out += kEol;
  out += "</svg>";
  return out;
}

// ---------------------------------------------------------------- scatter

std::string BuildDifferenceScatterSvg(std::span<const TSurveyPoint> points, double maxDiffHorizontal) {
  // One plotted difference. A point yields one pair for its repeat and one for its matched check,
  // so it can appear twice.
  struct TPair {
    const TSurveyPoint* Point;
    bool Repeat;
    double dEast, dNorth;
    bool Fail;
  };
  std::vector<TPair> pairs;
  // Pairs whose east or north difference is not finite are left out of the picture and out of the
  // counts.
  for (const TSurveyPoint& p : points) {
    if (p.Repeat().Present && std::isfinite(p.Repeat().dEast) && std::isfinite(p.Repeat().dNorth))
      pairs.push_back({&p, true, p.Repeat().dEast, p.Repeat().dNorth, p.Repeat().Fail});
    if (IsMatchedCheckPair(p) && std::isfinite(p.Check().dEast) && std::isfinite(p.Check().dNorth))
      pairs.push_back({&p, false, p.Check().dEast, p.Check().dNorth, p.Check().Fail});
  }
  // The plot is a 1000-unit square centred at (580, 550), spanning x 80 to 1080 and y 50 to 1050.
  // The legend starts to its right, at x 1120.
  constexpr int kHeight = 1100, kCx = 580, kCy = 550, kHalf = 500;
  std::string out;
  OpenSvg(out, "elteresek", kHeight, "Ismételt és ellenőrző mérések eltérései");
  out += R"(<rect x="2" y="2" width="1796" height="1096" fill="#fff" stroke="#000" stroke-width="3"/>)";
  out += kEol;
  if (pairs.empty()) {
    out += R"(<text x="900" y="550" text-anchor="middle" fill="#555">Nincs ismételt vagy ellenőrző mérés.</text>)";
    out += kEol;
    out += "</svg>";
    return out;
  }
  // A missing, non-finite or non-positive limit becomes 0, which hides the tolerance circles and
  // their legend lines.
  const double tolerance = std::isfinite(maxDiffHorizontal) && maxDiffHorizontal > 0 ? maxDiffHorizontal : 0;
  double largest = 0;
  for (const TPair& pair : pairs) largest = std::max({largest, std::fabs(pair.dEast), std::fabs(pair.dNorth)});
  // The largest difference gets a 15% margin, capped at four times the tolerance so one outlier
  // cannot shrink the circle. For example, with a tolerance of 0.02 and a largest difference of
  // 0.3, the result of 0.345 is cut to 0.08.
  double reach = std::max(tolerance, largest) * 1.15;
  if (tolerance > 0) reach = std::min(reach, 4 * tolerance);
  // Also catches NaN. With all differences zero and no tolerance, the reach becomes 0.01 m.
  if (!(reach > 0)) reach = 0.01;
  // For example, a reach of 0.08 m gives 6250 units per metre.
  const double scale = kHalf / reach;  // units per metre

  // Frame, axes and the tolerance circle.
  out += R"(<path fill="none" stroke="#000" stroke-width="2" d="M)";
  AppendInt(out, kCx - kHalf);
  out += ' ';
  AppendInt(out, kCy - kHalf);
  out += "h1000v1000h-1000z";
  out += R"("/><path fill="none" stroke="#999" stroke-width="1.5" d="M)";
  AppendInt(out, kCx - kHalf);
  out += ' ';
  AppendInt(out, kCy);
  out += "h1000M";
  AppendInt(out, kCx);
  out += ' ';
  AppendInt(out, kCy - kHalf);
  out += R"(v1000"/>)";
  out += kEol;
  if (tolerance > 0) {
    // For example, a tolerance of 0.02 m at 6250 units per metre gives a radius of 125. The dashed
    // circle has half that radius.
    const int r = static_cast<int>(std::lround(tolerance * scale));
    out += R"(<circle cx=")";
    AppendInt(out, kCx);
    out += R"(" cy=")";
    AppendInt(out, kCy);
    out += R"(" r=")";
    AppendInt(out, r);
    out += R"(" fill="#e8f3e8" fill-opacity="0.6" stroke="#26a269" stroke-width="3"/>)";
    out += R"(<circle cx=")";
    AppendInt(out, kCx);
    out += R"(" cy=")";
    AppendInt(out, kCy);
    out += R"(" r=")";
    AppendInt(out, r / 2);
    out += R"(" fill="none" stroke="#26a269" stroke-width="1.5" stroke-dasharray="8 8"/>)";
    out += kEol;
  }
  // Axis figures at the frame.
  out += R"(<g font-size="22" fill="#333">)";
  const auto axisText = [&](int x, int y, std::string_view anchor, const std::string& text) {
    out += R"(<text x=")";
    AppendInt(out, x);
    out += R"(" y=")";
    AppendInt(out, y);
    out += R"(" text-anchor=")";
    out += anchor;
    out += R"(">)";
    AppendXmlText(out, text, kSvgEscaping);
    out += "</text>";
  };
  // The frame edges are labelled with ±reach to three decimals: east to the left and right, north
  // at the top and bottom.
  axisText(kCx - kHalf + 6, kCy - 8, "start", "-" + FormatFixed(reach, 3));
  axisText(kCx + kHalf - 6, kCy - 8, "end", "+" + FormatFixed(reach, 3) + " ΔE (m)");
  axisText(kCx + 8, kCy - kHalf + 24, "start", "+" + FormatFixed(reach, 3) + " ΔN (m)");
  axisText(kCx + 8, kCy + kHalf - 10, "start", "-" + FormatFixed(reach, 3));
  out += "</g>";
  out += kEol;

  // The marks: one per pair, or per occupied cell for many pairs; beyond the
  // frame on its edge.
  const int cell = pairs.size() > kMaxScatterMarks ? 20 : 5;
  // The index is 0 for a repeat within the limits, 1 for a failing repeat, 2 for a check within
  // the limits and 3 for a failing check.
  std::set<std::pair<int, int>> marks[4];  // repeat, check; each within or beyond the limits
  size_t outside = 0;
  std::vector<const TPair*> failed;
  for (const TPair& pair : pairs) {
    // North is negated because SVG y grows downward, so positive ΔN plots upward.
    double x = pair.dEast * scale, y = -pair.dNorth * scale;
    // A difference beyond the frame is counted and pinned to the nearest edge, so it still shows.
    if (std::fabs(x) > kHalf || std::fabs(y) > kHalf) {
      ++outside;
      x = std::clamp(x, -double{kHalf}, double{kHalf});
      y = std::clamp(y, -double{kHalf}, double{kHalf});
    }
    // Absolute positions are rounded to cells. For example, ΔE = 0.0123 m at 6250 units per metre
    // gives 580 + 76.9 = 656.9, which is cell 131 of 5 units and is drawn at 655.
    const int qx = static_cast<int>(std::lround((kCx + x) / cell)),
              qy = static_cast<int>(std::lround((kCy + y) / cell));
    marks[(pair.Repeat ? 0 : 2) + (pair.Fail ? 1 : 0)].insert({qx, qy});
    if (pair.Fail) failed.push_back(&pair);
  }
  const auto drawMarks = [&](const std::set<std::pair<int, int>>& set, bool repeat, std::string_view colour) {
    if (set.empty()) return;
    out += R"(<path fill=")";
    out += colour;
    out += R"(" fill-opacity="0.8" stroke="#000" stroke-width="1" d=")";
    for (const auto& [qx, qy] : set) {
      const int x = qx * cell, y = qy * cell;
      out += 'M';
      if (repeat) {  // a square
        AppendInt(out, x - 7);
        out += ' ';
        AppendInt(out, y - 7);
        out += "h14v14h-14z";
      } else {  // a triangle
        AppendInt(out, x);
        out += ' ';
        AppendInt(out, y - 9);
        out += "l9 16h-18z";
      }
    }
    out += R"("/>)";
    out += kEol;
  };
  // Failing marks are drawn after the passing ones, so a red mark covers a passing mark in the
  // same cell.
  drawMarks(marks[0], true, "#1a5fb4");
  drawMarks(marks[2], false, "#26a269");
  drawMarks(marks[1], true, kRed);
  drawMarks(marks[3], false, kRed);

  // The legend, with the pairs beyond the limits by name.
  size_t repeats = 0, checks = 0;
  // These counts include every pair, even pairs that were merged into one cell or pinned to the
  // edge.
  for (const TPair& pair : pairs) ++(pair.Repeat ? repeats : checks);
  // The legend cursor: each written line advances y by 34.
  int y = 80;
  const auto line = [&](const std::string& text, std::string_view colour) {
    out += R"(<text x="1120" y=")";
    AppendInt(out, y);
    out += R"(" fill=")";
    out += colour;
    out += R"(">)";
    AppendXmlText(out, text, kSvgEscaping);
    out += "</text>";
    out += kEol;
    y += 34;
  };
  // The square and triangle are placed beside the first two indented lines, at y = 80 and 114,
  // before those lines are written.
  out += R"(<path fill="#1a5fb4" stroke="#000" d="M1120 )";
  AppendInt(out, y - 17);
  out += R"(h14v14h-14z"/><path fill="#26a269" stroke="#000" d="M1127 )";
  AppendInt(out, y + 34 - 19);
  out += R"(l9 16h-18z"/>)";
  out += kEol;
  out += R"(<g font-size="22">)";
  const auto indented = [&](const std::string& text) {
    out += R"(<text x="1150" y=")";
    AppendInt(out, y);
    out += R"(">)";
    AppendXmlText(out, text, kSvgEscaping);
    out += "</text>";
    out += kEol;
    y += 34;
  };
  indented("ismételt mérés: " + IntToStr(static_cast<int64_t>(repeats)));
  indented("ellenőrző mérés: " + IntToStr(static_cast<int64_t>(checks)));
  line("ΔE, ΔN: korábbi − későbbi meghatározás", "#000");
  if (tolerance > 0) line("kör: megengedett eltérés " + FormatFixed(tolerance, 3) + " m", "#26a269");
  if (tolerance > 0) line("szaggatott kör: fele", "#26a269");
  if (cell > 5) line("sok pár: 2 mm-es cellákba összevonva", "#555");
  if (outside > 0) line(IntToStr(static_cast<int64_t>(outside)) + " eltérés a képen kívül (a szélén)", kRed);
  if (!failed.empty()) {
    line("tűrésen kívül (" + IntToStr(static_cast<int64_t>(failed.size())) + "):", kRed);
    // Lists failing pairs in the order they were collected, each with its point name shortened to
    // 20 characters, a repeat or check tag, and the comparison's verdict.
    for (size_t i = 0; i < failed.size() && i < kMaxNamedFailures; ++i) {
      bool cut = false;
      std::string text(plansketch::ShortenedView(TrimView(failed[i]->Point->PName), 20, cut));
      if (cut) text += "\xE2\x80\xA6";
      const TMeasurementComparison& c = failed[i]->Repeat ? failed[i]->Point->Repeat() : failed[i]->Point->Check();
      text += (failed[i]->Repeat ? " (ism.) " : " (ell.) ") + c.Verdict;
      line(text, kRed);
    }
    if (failed.size() > kMaxNamedFailures)
      line("és még " + IntToStr(static_cast<int64_t>(failed.size() - kMaxNamedFailures)), kRed);
  }
  out += "</g>";
  out += kEol;
  out += "</svg>";
  return out;
}

}  // namespace velmaro
