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

// The report points: merged raw points (repeated measurements replaced, points
// deleted in the database left out) followed by the points that exist only in
// the database, with check points matched to the earlier point they check.
TSurveyPointArray BuildSurveyPoints(const TRawPointArray& rawPoints, const TRw5StatsMap& stats,
                                    const TCodeTable& codeTable, const TPointTypeByNameMap& pointTypes,
                                    const TCodeTable& pointTypeTable, const TComputedPointArray& dbPoints,
                                    const TReportConfig& config);

}  // namespace velmaro
