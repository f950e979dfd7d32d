#include "survey/raw_parallel.hpp"

#include <algorithm>
#include <exception>
#include <system_error>
#include <thread>

namespace velmaro::raw_parallel {

namespace {

constexpr size_t npos = std::string_view::npos;
constexpr uint64_t kMinStretchBytes = uint64_t{1} << 20;
constexpr unsigned kMaxStretches = 8;

}  // namespace

size_t CutAfterStoredPoint(std::string_view window) {
  size_t pos = window.find_first_of("\r\n");
  while (pos != npos) {
    const size_t start = pos + 1;
    const size_t end = window.find_first_of("\r\n", start);
    if (end == npos) return npos;
    if (window.compare(start, 3, "GS,") == 0) return end + 1;
    pos = end;
  }
  return npos;
}

unsigned StretchCount(uint64_t bytes) {
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(std::min<uint64_t>({cores, kMaxStretches, bytes / kMinStretchBytes}));
}

TRawPointArray ReadStretches(size_t count, const std::function<TRawStretch(size_t)>& read) {
  std::vector<TRawStretch> stretches(count);
  std::vector<std::exception_ptr> errors(count);
  auto run = [&](size_t index) {
    try {
      stretches[index] = read(index);
    } catch (...) {
      errors[index] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  std::vector<size_t> here{0};  // stretches read on this thread
  threads.reserve(count);
  for (size_t i = 1; i < count; ++i) {
    try {
      threads.emplace_back(run, i);
    } catch (const std::system_error&) {
      here.push_back(i);  // no thread to be had: read it here
    }
  }
  for (size_t i : here) run(i);
  for (std::thread& t : threads) t.join();

  for (const std::exception_ptr& error : errors)
    if (error) std::rethrow_exception(error);
  TRawPointArray result = std::move(stretches[0].Points);
  size_t total = result.size();
  for (size_t i = 1; i < count; ++i) total += stretches[i].Points.size();
  result.reserve(total);
  TDateTime jobDate = stretches[0].JobDate;
  for (size_t i = 1; i < count; ++i) {
    TRawStretch& s = stretches[i];
    // Every point before this stretch is in the result and took one number.
    const auto pointsBefore = static_cast<int32_t>(result.size());
    for (size_t k = 0; k < s.Points.size(); ++k) {
      TRawPoint& p = s.Points[k];
      p.SeqNo += pointsBefore;
      // Read on its own, the stretch dated these points with the time of day
      // alone: the job date of the stretches before applies.
      if (k < s.PointsBeforeJobDate && jobDate != 0) p.DateTime = jobDate + p.DateTime;
      result.push_back(std::move(p));
    }
    if (s.JobDateSet) jobDate = s.JobDate;
  }
  return result;
}

}  // namespace velmaro::raw_parallel
