#pragma once
// Readers of the controller's two line-oriented measurement files: the .raw file
// (one block of records per stored point) and the .rw5 file (averaged quality
// figures per point in comment lines). Both are pure functions of one file.
#include <string>
#include <string_view>

#include "survey/survey_types.hpp"

namespace velmaro {

// The stored points of a .raw file in file order; a big file is read on every
// processor core, with the same result as a front-to-back reading. Throws TFileError naming the
// file when the name is empty or the file is missing or unreadable, and TAppError
// for an epoch time that is not a valid time of day.
TRawPointArray ParseRawObservations(const std::string& fileName);

// The same for text already in memory.
TRawPointArray ParseRawObservationsText(std::string_view text);

namespace detail {
// The same, with the text read in up to `stretches` stretches at the same time
// (a big file is read so on every processor core); for tests.
TRawPointArray ParseRawObservationsText(std::string_view text, unsigned stretches);
}  // namespace detail

// Point name -> averaged PDOP, correction age and satellite count from a .rw5
// file. Throws TFileError when the file cannot be read.
TRw5StatsMap ParseRw5Statistics(const std::string& fileName);

// The same for text already in memory.
TRw5StatsMap ParseRw5StatisticsText(std::string_view text);

}  // namespace velmaro
