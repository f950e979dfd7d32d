// Any bytes given as a .raw file: no crash, no hang, no read out of range. An
// invalid epoch time is the one error the reader may raise. The tuned reader,
// also cut into stretches read at the same time, must give exactly what the
// rule-by-rule reference reader gives.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/errors.hpp"
#include "support/raw_reference.hpp"
#include "survey/raw_reader.hpp"

namespace {

using velmaro::test::RawOutcome;
using velmaro::test::TRawOutcome;

void CheckSame(const TRawOutcome& expected, const TRawOutcome& actual) {
  if (expected.Raised != actual.Raised || expected.Points.size() != actual.Points.size()) __builtin_trap();
  for (size_t i = 0; i < expected.Points.size(); ++i)
    if (!velmaro::test::FirstDifference(expected.Points[i], actual.Points[i]).empty()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const TRawOutcome expected = RawOutcome([&] { return velmaro::test::TReferenceRawReader().Parse(text); });
  const TRawOutcome actual = RawOutcome([&] { return velmaro::ParseRawObservationsText(text); });
  CheckSame(expected, actual);
  CheckSame(expected, RawOutcome([&] { return velmaro::detail::ParseRawObservationsText(text, 3); }));
  // Accepted points are numbered 1, 2, ... and always carry a usable name.
  for (size_t i = 0; i < actual.Points.size(); ++i) {
    const velmaro::TRawPoint& p = actual.Points[i];
    if (p.SeqNo != static_cast<int32_t>(i + 1) || p.Name.empty() || p.Name.rfind("SBT", 0) == 0) __builtin_trap();
  }
  return 0;
}
