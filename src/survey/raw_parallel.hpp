#pragma once
// A big .raw file is read in stretches, one per processor core, that are
// parsed at the same time and joined in file order. A stretch starts right
// after a stored-point line: reading such a line always ends with a cleared
// pending point, so what a stretch reads depends on the ones before it only
// through the point count (which numbers its points) and the job date in force
// (which dates its points up to its own first job record). Both are settled
// when the stretches are joined, so the result is the very one a front-to-back
// reading gives, and an error is the first one in file order.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "common/date_time.hpp"
#include "survey/survey_types.hpp"

namespace velmaro::raw_parallel {

// How much text around an even share of the file is searched for a cut.
inline constexpr size_t kBoundaryWindow = size_t{64} << 10;

// What the reading of one stretch on its own hands over to the join: its
// points, the job date in force at its end (when a job record of its own set
// one), and how many of its points came before that record.
struct TRawStretch {
  TRawPointArray Points;
  bool JobDateSet = false;
  TDateTime JobDate = 0;
  size_t PointsBeforeJobDate = 0;
};

// In a window of text that starts anywhere in a line: the offset just past
// the line break that ends the first whole line beginning with "GS,", or npos.
size_t CutAfterStoredPoint(std::string_view window);

// How many stretches a text of `bytes` is read in.
unsigned StretchCount(uint64_t bytes);

// Stretch starts: 0, then cuts found near even shares of the file; fewer when
// no stored-point line lies near a share. readWindow(at) gives up to
// kBoundaryWindow bytes from `at` on.
template <typename ReadWindow>
std::vector<uint64_t> StretchStarts(uint64_t bytes, unsigned count, ReadWindow&& readWindow) {
  std::vector<uint64_t> starts{0};
  for (unsigned k = 1; k < count; ++k) {
    const uint64_t near = bytes / count * k;
    if (near <= starts.back()) continue;
    const size_t cut = CutAfterStoredPoint(readWindow(near));
    if (cut != std::string_view::npos && near + cut < bytes) starts.push_back(near + cut);
  }
  return starts;
}

// Reads every stretch, the first on this thread and the others on threads of
// their own, and joins them in file order; read(index) reads one stretch. The
// first error in file order is thrown again here.
TRawPointArray ReadStretches(size_t count, const std::function<TRawStretch(size_t)>& read);

}  // namespace velmaro::raw_parallel
