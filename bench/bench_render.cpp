// Rendering the two shipped templates for a large project.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/file_io.hpp"
#include "common/text.hpp"
#include "report/plan_sketch.hpp"
#include "report/report_template.hpp"

namespace velmaro {
namespace {

// Size of the shared point catalogue; the template benchmarks render all of it, while the plan
// benchmark copies prefixes of it.
constexpr int kPointCount = 100000;

// Fields cycle with the index so each template branch is reached: every 50th point (i % 50 == 49)
// is a check point referring to the point before it, every 100th is database-only, every 7th is
// tilt-compensated.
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
    // The base name alternates in runs of 1000 points (i / 1000 odd or even), so 100,000 points
    // give 100 runs and 99 base changes for the new-base block.
    p.BaseName = (i / 1000) % 2 ? "BUTE" : "GNSSNET_VRS";
    p.BaseMountPoint = "RTCM3_MSM";
    p.BaseLat = 47.48;
    p.BaseLon = 19.05;
    p.BaseAlt = 180.0;
    if (i % 50 == 49) {
      p.IsCheckPoint = true;
      // The reference is the previous point: index 49 is named P50 and refers to SeqNo 49, named
      // P49.
      p.StakeoutRefSeq = i;
      p.StakeoutRefName = "P" + std::to_string(i);
      p.dNorth = 0.012;
      p.dEast = -0.007;
      p.dElev = 0.02;
    }
    if (i % 100 == 99) {
      p.DatabaseOnly = true;
      // Half of the database-only points keep an elevation, e.g. index 199 has one and index 99
      // does not.
      p.HasElev = i % 200 == 199;
    }
    points.push_back(std::move(p));
  }
  return points;
}

const TSurveyPointArray& Points() {
  // Built once on first call and then shared read-only by every benchmark in this file.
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
  // Each line ForEachLine yields is rejoined with CRLF, so the text handed to the renderer uses
  // CRLF line ends.
  ForEachLine(ReadFileBytes(ExecutableDir() / "Templates" / std::string(name)), [&](std::string_view line) {
    text.append(line);
    text.append("\r\n");
  });
  return text;
}

void BM_RenderTemplate(benchmark::State& state, std::string_view templateName) {
  // The template is read once before the loop, so only RenderTemplate is timed; output_MB and the
  // byte rate use the size of the last iteration's output.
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
  // The POINTS section is split once outside the loop, so only the per-point work is timed.
  const TSectionSplit block = SplitSection(tpl, "POINTS");
  const TSurveyPointArray& points = Points();
  for (auto _ : state) {
    std::string out;
    for (size_t i = 0; i < points.size(); ++i) {
      // A base block is shown for the first point and wherever the base name differs from the
      // previous point's.
      const bool newBase = i == 0 || points[i].BaseName != points[i - 1].BaseName;
      std::string row = ApplyConditionalSection(block.Inner, "IF_NEW_BASE", newBase);
      // In the synthetic catalogue this holds for indices 49, 99, 149 and so on, whose
      // StakeoutRefSeq equals their index.
      row = ApplyConditionalSection(row, "IF_STAKEOUT", points[i].IsCheckPoint && points[i].StakeoutRefSeq > 0);
      // A fresh field map is built and expanded for every point, which is the per-point cost this
      // comparison measures.
      out += ExpandFields(row, BuildPointFields(points[i]), false);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kPointCount);
}
BENCHMARK(BM_RowByRowFieldbook)->Unit(benchmark::kMillisecond);

// The plan of the A4 templates for 10 to 100,000 points on one site, with a
// database drawing of 500 entities and 50 polygons: the page's worth of
// symbols and names, however many points there are.
TPlanSketchDrawing SyntheticDrawing() {
  TPlanSketchDrawing d;
  for (int i = 0; i < 500; ++i) {
    TCadEntity e;
    // Kinds cycle through the first three enum values, so 500 entities split 167, 167 and 166;
    // polylines get 20 vertices zigzagging 4 m east, the others one vertex.
    e.Kind = static_cast<TCadEntityKind>(i % 3);
    // The top byte is fixed at 0xFF and the low 24 bits vary with the index.
    e.Color = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u & 0xFFFFFFu);
    // Entities fall within 380 m north and 580 m east of the site corner, the same area the site
    // points use.
    const double n = 245000.0 + (i * 37) % 380, east = 650000.0 + (i * 53) % 580;
    if (e.Kind == TCadEntityKind::Polyline)
      for (int v = 0; v < 20; ++v) e.Vertices.push_back({n + v * 3.0, east + (v % 2) * 4.0, 0});
    else
      e.Vertices.push_back({n, east, 0});
    e.Radius = 5;
    e.Text = "Felirat " + std::to_string(i);
    e.TextHeight = 1;
    d.Entities.push_back(std::move(e));
  }
  for (int i = 0; i < 50; ++i) {
    TGisPolygonRow polygon;
    polygon.Name = "Telek " + std::to_string(i);
    const double n = 245000.0 + (i * 7) % 360, east = 650000.0 + (i * 97) % 560;
    // Each polygon is a 40 m by 30 m rectangle with its corner inside a 360 m by 560 m window.
    polygon.Vertices = {{n, east}, {n + 40, east}, {n + 40, east + 30}, {n, east + 30}};
    d.Polygons.push_back(std::move(polygon));
  }
  return d;
}

// The catalogue's points moved onto one site of 600 m by 400 m, a third of
// them crowded along a street, as a large single survey would be.
TSurveyPointArray SitePoints(size_t count) {
  // Copies the first count catalogue points, so count must not exceed kPointCount; the arguments
  // used are 10, 10,000 and 100,000.
  TSurveyPointArray points(Points().begin(), Points().begin() + static_cast<std::ptrdiff_t>(count));
  uint64_t state = 88172645463325252u;
  const auto next = [&state] {  // xorshift: the same site on every run
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // Returns a fraction in [0, 1) in steps of 1e-6.
    return static_cast<double>(state % 1000000) / 1e6;
  };
  for (size_t i = 0; i < points.size(); ++i) {
    points[i].East = 650000 + next() * 600;
    // Every third point (i % 3 == 0) lies in a 3 m band at north 245200, the others spread over
    // 400 m.
    points[i].North = i % 3 == 0 ? 245200 + next() * 3 : 245000 + next() * 400;
  }
  return points;
}

void BM_PlanSketch(benchmark::State& state) {
  const auto count = static_cast<size_t>(state.range(0));
  const TSurveyPointArray points = SitePoints(count);
  const TPlanSketchDrawing drawing = SyntheticDrawing();
  TPlanSketchStats stats;
  size_t bytes = 0;
  for (auto _ : state) {
    // The stats object is overwritten by each call, so the label and symbol counters report the
    // last iteration.
    const std::string svg = BuildPlanSketchSvg(points, drawing, {}, &stats);
    bytes = svg.size();
    benchmark::DoNotOptimize(svg.data());
  }
  state.counters["svg_KB"] = static_cast<double>(bytes) / 1e3;
  state.counters["labels"] = static_cast<double>(stats.LabelsWritten);
  state.counters["symbols"] = static_cast<double>(stats.SymbolsWritten);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}
// Running 10 to 100,000 points shows whether the SVG size and time stay bounded as the point count
// grows.
BENCHMARK(BM_PlanSketch)->Arg(10)->Arg(10000)->Arg(kPointCount)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmaro

BENCHMARK_MAIN();
