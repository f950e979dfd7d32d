#pragma once
// The reader of the controller's .rw5 file: averaged quality figures per point
// in comment lines. A pure function of one file.
#include <string>
#include <string_view>

#include "survey/survey_types.hpp"

namespace velmaro {

// Point name -> averaged PDOP, correction age and satellite count from a .rw5
// file. Throws TFileError when the file cannot be read.
TRw5StatsMap ParseRw5Statistics(const std::string& fileName);

// The same for text already in memory.
TRw5StatsMap ParseRw5StatisticsText(std::string_view text);

}  // namespace velmaro
