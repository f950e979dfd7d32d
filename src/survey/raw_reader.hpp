#pragma once
// The reader of the controller's .raw measurement file: one block of records
// per stored point. A pure function of one file.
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

}  // namespace velmaro
