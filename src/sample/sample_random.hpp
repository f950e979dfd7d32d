#pragma once
// The generator's only source of randomness.
#include <cmath>
#include <cstdint>

namespace velmaro::sample {

// Deterministic randomness. The standard distributions differ between library
// implementations, so everything is derived from one splitmix64 stream.

class TRng {
 public:
  explicit TRng(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull ^ 0x632BE59BD9B4E019ull) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  double Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }
  double Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }
  // Inclusive bounds.
  int Int(int lo, int hi) {
    return lo + static_cast<int>(Next() % static_cast<uint64_t>(static_cast<int64_t>(hi) - lo + 1));
  }

 private:
  uint64_t state_;
};

inline double RoundTo(double value, double step) { return std::round(value / step) * step; }

}  // namespace velmaro::sample
