#pragma once
// Two pictures of how a survey was made, as inline SVG elements for the
// documents (like the plan): when each point was occupied, with every repeat
// joined to its first measurement, and how far the repeated and check
// measurements fell from their first determinations.
//
// Both are bounded whatever the project's size. The timeline has one row per
// point name up to kMaxTimelineRows names; beyond that, consecutive names (in
// the order of their first measurement) share a row, labelled with the first
// and last of them. Marks that fall on the same spot of a row (to 1 mm on
// paper) are drawn once. The scatter draws each difference up to
// kMaxScatterMarks pairs; beyond that, differences are gathered into 2 mm cells,
// one mark per occupied cell. Differences beyond four times the tolerance are
// drawn on the edge of the picture and counted in its legend.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "survey/survey_types.hpp"

namespace velmaro {

inline constexpr std::string_view kOccupationTimelineField = "OccupationTimeline";
inline constexpr std::string_view kDifferenceScatterField = "DifferenceScatter";
inline constexpr size_t kMaxTimelineRows = 40;
inline constexpr size_t kMaxScatterMarks = 2000;

// Whether the pictures have anything to show: a measurement with a time, a
// repeated or matched check pair.
bool HasTimelineData(std::span<const TSurveyPoint> points);
bool HasDifferenceData(std::span<const TSurveyPoint> points);

// The timeline as one "<svg>" element (180 mm wide, lines ending in CR LF).
// Repeats whose two determinations are closer in time than `minRepeatMinutes`
// (when above 0) are drawn in red and named in the legend.
std::string BuildOccupationTimelineSvg(std::span<const TSurveyPoint> points, double minRepeatMinutes);

// The scatter of the repeat and check differences (ΔE, ΔN: earlier minus
// later) with the circle of the allowed horizontal difference.
std::string BuildDifferenceScatterSvg(std::span<const TSurveyPoint> points, double maxDiffHorizontal);

}  // namespace velmaro
