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
#include "survey/survey_types.hpp"

namespace velmaro {

// <program folder>/PointTypes.txt
std::string PointTypesPath();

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
