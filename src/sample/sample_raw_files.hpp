#pragma once
// The raw observation files of a project: the receiver's .raw log and the
// .rw5 field book, both from the same measurements.
#include <string>
#include <vector>

#include "sample/sample_measurements.hpp"

namespace velmaro::sample {

std::string BuildRawFile(const std::string& project, const std::vector<TMeasurement>& ms, const TSeriesContext& ctx);
std::string BuildRw5File(const std::string& project, const std::vector<TMeasurement>& ms, const TSeriesContext& ctx);

}  // namespace velmaro::sample
