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

// JPEG photos as a phone's camera takes them, 1600 x 1200, with the time in
// their EXIF DateTimeOriginal: 25 s after measurements spread over the job;
// with three or more, the last is taken two hours after the job (no point near
// it) and the one before it carries no EXIF time.
void WriteProjectJpegPhotos(const std::filesystem::path& projectFolder, int photos,
                            const std::vector<TMeasurement>& measurements, uint64_t seed);

}  // namespace velmaro::sample
