#pragma once
// The assembly of the report points from the raw measurements, their
// statistics and the points and point types of the project database.
#include <cstddef>
#include <cstdint>
#include <optional>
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

// PointTypes.txt in the program's data folder (platform/program_folder.hpp)
std::string PointTypesPath();

// The UTC time of a measurement's local time, in Hungarian civil time: two
// hours (the controller's single-precision 1/12 day) in summer time, from the
// last Sunday of March 02:00 up to the last Sunday of October 03:00 local
// time, one hour (exactly 1/24 day) otherwise. A time of day without a date
// keeps the two hours.
TDateTime UtcFromLocal(TDateTime local);

// The UTC time of a local time that names exactly one instant: nothing for a
// time of day without a date, nor for a time in the hour that the spring
// change skips or in the hour that the autumn change repeats.
std::optional<TDateTime> UniqueUtcFromLocal(TDateTime local);

// The time from one measurement to a later one, counted in UTC, in days.
// Nothing when either time is not known as one instant (see
// UniqueUtcFromLocal), or when the later one is not after the earlier: a
// clock that ran back, or a day that changed unseen, would give a wrong span.
std::optional<double> ElapsedDays(TDateTime earlierLocal, TDateTime laterLocal);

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

// A repeated measurement that was not let replace the one before it, because
// its point line gave no usable position.
struct TSkippedRepeat {
  std::string Name;
  int32_t SeqNo = 0;
};

// What the assembly set aside, for the user to be told.
struct TAssemblyNotes {
  std::vector<TSkippedRepeat> SkippedRepeats;
};

// The report points: merged raw points (repeated measurements replaced, points
// deleted in the database left out) followed by the points that exist only in
// the database, with check points matched to the earlier point they check.
// `notes`, when given, receives what was set aside.
TSurveyPointArray BuildSurveyPoints(const TSurveyPointInputs& inputs, const TReportConfig& config,
                                    TAssemblyNotes* notes = nullptr);
// The same from inputs given up: each is released as soon as it has served,
// which keeps the peak memory of a big project down.
TSurveyPointArray BuildSurveyPoints(TSurveyPointInputs&& inputs, const TReportConfig& config,
                                    TAssemblyNotes* notes = nullptr);

}  // namespace velmaro
