#pragma once
// The assembly of the report points from the raw measurements, their
// statistics and the points and point types of the project database.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.hpp"
#include "reference/code_library.hpp"
#include "reference/config.hpp"
#include "reference/database_points.hpp"
#include "reference/quality_control.hpp"
#include "survey/survey_types.hpp"

namespace velmaro {

// <program folder>/PointTypes.txt
std::string PointTypesPath();

// The UTC time of a measurement's local time, in Hungarian civil time: two
// hours (the controller's single-precision 1/12 day) in summer time, from the
// last Sunday of March 02:00 up to the last Sunday of October 03:00 local
// time, one hour (exactly 1/24 day) otherwise. A time of day without a date
// keeps the two hours.
TDateTime UtcFromLocal(TDateTime local);

// "FIX", "FLOAT", "ismeretlen" for an empty text, else the text unchanged.
std::string NormalizeSolution(std::string_view text);

// What the report points of one project are assembled from: its raw
// measurements with their statistics, its database points and point types,
// and the tables that name codes and point types.
struct TSurveyPointInputs {
  TRawPointArray RawPoints;
  TRw5StatsMap Stats;
  TCodeTable Codes;
  TPointTypeByNameMap PointTypes;
  TCodeTable PointTypeNames;
  TComputedPointArray DatabasePoints;
};

// The report points: merged raw points (repeated measurements replaced, points
// deleted in the database left out) followed by the points that exist only in
// the database, with check points matched to the earlier point they check.
TSurveyPointArray BuildSurveyPoints(const TSurveyPointInputs& inputs, const TReportConfig& config);
// The same from inputs given up: each is released as soon as it has served,
// which keeps the peak memory of a big project down.
TSurveyPointArray BuildSurveyPoints(TSurveyPointInputs&& inputs, const TReportConfig& config);

}  // namespace velmaro
