// Rendering the two shipped templates for a large project.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "common/file_io.hpp"
#include "common/text.hpp"
#include "report/report_template.hpp"

namespace velmaro {
namespace {

constexpr int kPointCount = 100000;

TSurveyPointArray SyntheticPoints(int count) {
  TSurveyPointArray points;
  points.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    TSurveyPoint p;
    p.PName = "P" + std::to_string(i + 1);
    p.SeqNo = i + 1;
    p.CodeNumber = 100 + i % 40;
    p.CodeName = i % 50 == 49 ? "ellenorzes" : "Kerítés sarok";
    p.PType = i % 7 == 0 ? "Dőléskompenzált pont" : "Mért pont";
    p.North = 245000.0 + i * 0.731;
    p.East = 650000.0 + std::fmod(i * 1.913, 5000.0);
    p.Elev = 110.0 + std::fmod(i * 0.017, 20.0);
    p.Lat = 47.1 + i * 1e-6;
    p.Lon = 19.0 + i * 1e-6;
    p.Alt = p.Elev + 44.2;
    p.PoleHeight = 2.0;
    p.LocalDateTime = 45103.4 + i / 86400.0 * 20;
    p.UtcDateTime = p.LocalDateTime - 0.0833333358168602;
    p.Epoch = 5;
    p.Solution = "FIX";
    p.HRMS = 0.008 + (i % 10) * 0.001;
    p.VRMS = 0.012 + (i % 10) * 0.001;
    p.PDOP = 1.4 + (i % 5) * 0.1;
    p.SatUsed = 18;
    p.SatTracked = 26;
    p.CutoffAngle = 10;
    p.TiltCompensation = i % 7 == 0 ? "Igen" : "Nem";
    p.CorrectionAge = 1 + i % 3;
    p.HasCorrectionAge = true;
    p.BaseName = (i / 1000) % 2 ? "BUTE" : "GNSSNET_VRS";
    p.BaseMountPoint = "RTCM3_MSM";
    p.BaseLat = 47.48;
    p.BaseLon = 19.05;
    p.BaseAlt = 180.0;
    if (i % 50 == 49) {
      p.IsCheckPoint = true;
      p.StakeoutRefSeq = i;
      p.StakeoutRefName = "P" + std::to_string(i);
      p.dNorth = 0.012;
      p.dEast = -0.007;
      p.dElev = 0.02;
    }
    if (i % 100 == 99) {
      p.DatabaseOnly = true;
      p.HasElev = i % 200 == 199;
    }
    points.push_back(std::move(p));
  }
  return points;
}

const TSurveyPointArray& Points() {
  static const TSurveyPointArray points = SyntheticPoints(kPointCount);
  return points;
}

TFieldbookHeader Header() {
  TFieldbookHeader h;
  h.ProjectName = "Tarnok2023";
  h.OperatorName = "Kovács Éva";
  h.VitelLicense = "V-1234";
  h.InstrumentType = "LMX9";
  h.InstrumentSerial = "LMX9123456";
  return h;
}

std::string ShippedTemplate(std::string_view name) {
  std::string text;
  ForEachLine(ReadFileBytes(ExecutableDir() / "Templates" / std::string(name)), [&](std::string_view line) {
    text.append(line);
    text.append("\r\n");
  });
  return text;
}

void BM_RenderTemplate(benchmark::State& state, std::string_view templateName) {
  const std::string tpl = ShippedTemplate(templateName);
  const TFieldbookHeader header = Header();
  size_t bytes = 0;
  for (auto _ : state) {
    TTemplateOutput out = RenderTemplate(tpl, Points(), header, false, 45356.5);
    bytes = out.Text.size();
    benchmark::DoNotOptimize(out.Text.data());
  }
  state.counters["points"] = kPointCount;
  state.counters["output_MB"] = static_cast<double>(bytes) / 1e6;
  state.SetItemsProcessed(state.iterations() * kPointCount);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK_CAPTURE(BM_RenderTemplate, fieldbook, kFieldbookDefaultTemplate)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderTemplate, points_list, kPointsListDefaultTemplate)->Unit(benchmark::kMillisecond);

// The whole document step: template file, marker, rendering, line breaks.
void BM_RenderFieldbookDocument(benchmark::State& state) {
  const TFieldbookHeader header = Header();
  for (auto _ : state) {
    TRenderResult r = RenderFieldbook(Points(), header, "", ExecutableDir(), 45356.5);
    benchmark::DoNotOptimize(r.Text.data());
  }
  state.SetItemsProcessed(state.iterations() * kPointCount);
}
BENCHMARK(BM_RenderFieldbookDocument)->Unit(benchmark::kMillisecond);

void BM_RenderPointsListDocument(benchmark::State& state) {
  const TFieldbookHeader header = Header();
  for (auto _ : state) {
    TRenderResult r = RenderPointsList(Points(), header, "", ExecutableDir(), 45356.5);
    benchmark::DoNotOptimize(r.Text.data());
  }
  state.SetItemsProcessed(state.iterations() * kPointCount);
}
BENCHMARK(BM_RenderPointsListDocument)->Unit(benchmark::kMillisecond);

// For comparison: every row rebuilt and expanded with a full field map per point.
void BM_RowByRowFieldbook(benchmark::State& state) {
  const std::string tpl = ShippedTemplate(kFieldbookDefaultTemplate);
  const TSectionSplit block = SplitSection(tpl, "POINTS");
  const TSurveyPointArray& points = Points();
  for (auto _ : state) {
    std::string out;
    for (size_t i = 0; i < points.size(); ++i) {
      const bool newBase = i == 0 || points[i].BaseName != points[i - 1].BaseName;
      std::string row = ApplyConditionalSection(block.Inner, "IF_NEW_BASE", newBase);
      row = ApplyConditionalSection(row, "IF_STAKEOUT", points[i].IsCheckPoint && points[i].StakeoutRefSeq > 0);
      out += ExpandFields(row, BuildPointFields(points[i]), false);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kPointCount);
}
BENCHMARK(BM_RowByRowFieldbook)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmaro

BENCHMARK_MAIN();
