#pragma once
// The photos of a project (the PNG itself is SampleTinyPng).
#include <cstdint>
#include <filesystem>
#include <vector>

#include "sample/sample_measurements.hpp"

namespace velmaro::sample {

// Photos taken at points spread over the job, named by the phone's camera.
void WriteProjectImages(const std::filesystem::path& projectFolder, int images,
                        const std::vector<TMeasurement>& measurements, uint64_t seed);

}  // namespace velmaro::sample
