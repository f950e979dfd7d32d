// Assembly of the report points for large projects: 90 % of the points come
// from the raw file (5 % of all points are check measurements near an earlier
// point, a few are repeated or deleted), 10 % exist only in the database, and
// the database lists every point.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <string>

#include "reference/point_assembly.hpp"

namespace velmaro {
namespace {

struct TProject {
  TRawPointArray Raw;
  TRw5StatsMap Stats;
  TCodeTable Codes;
  TPointTypeByNameMap Types;
  TCodeTable TypeNames;
  TComputedPointArray DbPoints;
  TReportConfig Config;
};

std::string PointName(int64_t i) {
  std::string digits = std::to_string(i);
  return "P" + std::string(digits.size() < 7 ? 7 - digits.size() : 0, '0') + digits;
}

TProject MakeProject(int64_t count) {
  TProject p;
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  // About one point per 100 square metres, as in a dense settlement survey.
  const double side = std::sqrt(static_cast<double>(count)) * 10.0;
  p.Codes = {{1, "kerites"}, {2, "epulet sarok"}, {3, "villanyoszlop"}, {99, "ellenorzes"}};
  p.TypeNames = {{0, "Mert pont"}, {6, "Doleskompenzalt pont"}, {15, "Ismetelt meres"}};
  p.Raw.reserve(static_cast<size_t>(count));
  p.DbPoints.reserve(static_cast<size_t>(count));
  p.Types.Reserve(static_cast<size_t>(count));

  int32_t seqNo = 0;
  for (int64_t i = 0; i < count; ++i) {
    const std::string name = PointName(i);
    const double roll = unit(rng);
    double north = 600000.0 + unit(rng) * side;
    double east = 200000.0 + unit(rng) * side;
    const bool databaseOnly = roll < 0.10;
    const bool check = !databaseOnly && roll < 0.15 && !p.Raw.empty();
    if (check) {
      // A check measurement 0.5 to 1.9 m from an earlier point.
      const TRawPoint& target = p.Raw[static_cast<size_t>(unit(rng) * static_cast<double>(p.Raw.size()))];
      const double angle = unit(rng) * 6.283185307179586;
      const double distance = 0.5 + unit(rng) * 1.4;
      north = target.North + distance * std::cos(angle);
      east = target.East + distance * std::sin(angle);
    }
    const int32_t type = roll > 0.99 ? 15 : (roll > 0.6 ? 6 : 0);
    p.Types.Put(name, type, roll > 0.985 && roll <= 0.99);

    TComputedPoint d;
    d.Name = name;
    d.Code = check ? 99 : 1 + static_cast<int32_t>(roll * 30) % 3;
    d.PointType = type;
    d.North = north;
    d.East = east;
    d.Elev = 120.0 + unit(rng) * 20.0;
    d.HasElev = true;
    p.DbPoints.push_back(d);
    if (databaseOnly) continue;

    TRawPoint r;
    r.Name = name;
    r.SeqNo = ++seqNo;
    r.CodeNumber = d.Code;
    r.North = north;
    r.East = east;
    r.Elev = d.Elev;
    r.Lat = 47.0 + unit(rng);
    r.Lon = 19.0 + unit(rng);
    r.Height = d.Elev + 42.0;
    r.AntennaHeight = 1.8;
    r.DateTime = 45103.4 + static_cast<double>(i) / 86400.0;
    r.EpochCount = 5;
    r.Solution = "RTK Fixed";
    r.StdDevH = 0.012;
    r.StdDevV = 0.019;
    r.PdopMax = 2.1;
    r.SvMin = 14;
    r.SatTracked = 24;
    r.BaseName = "BUTE";
    r.MountPoint = "RTCM3_MSM";
    r.BaseLat = 47.48;
    r.BaseLon = 19.05;
    r.BaseHeight = 180.5;
    p.Raw.push_back(r);
    // A repeated measurement follows its first one under the same name.
    if (type == 15) {
      r.SeqNo = ++seqNo;
      r.North += 0.01;
      p.Raw.push_back(r);
    }
    TRw5Stats st;
    st.HasAny = st.HasPdop = st.HasAge = st.HasSat = true;
    st.PdopAvg = 1.6;
    st.AgeAvg = 1.5;
    st.SatCount = 22;
    p.Stats.Put(name, st);
  }
  return p;
}

void BM_BuildSurveyPoints(benchmark::State& state) {
  const TProject p = MakeProject(state.range(0));
  const TSurveyPointInputs inputs{p.Raw, p.Stats, p.Codes, p.Types, p.TypeNames, p.DbPoints};
  size_t matched = 0;
  for (auto _ : state) {
    TSurveyPointArray points = BuildSurveyPoints(inputs, p.Config);
    benchmark::DoNotOptimize(points.data());
    // Counting and freeing the result are not part of the assembly.
    state.PauseTiming();
    matched = 0;
    for (const auto& s : points) matched += s.StakeoutRefSeq != 0 ? 1 : 0;
    TSurveyPointArray().swap(points);
    state.ResumeTiming();
  }
  state.SetComplexityN(state.range(0));
  state.counters["matched"] = static_cast<double>(matched);
  state.counters["points_per_s"] =
      benchmark::Counter(static_cast<double>(state.range(0)), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BuildSurveyPoints)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
}  // namespace velmaro

BENCHMARK_MAIN();
