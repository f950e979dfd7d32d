// The generated workspace read back by the program's own readers: what the
// generator promises (repeats, deletions, database-only points, check points,
// tilt, every drawing layout) must arrive in the report points and exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "exports/gis_polygon_export.hpp"
#include "reference/cad_entity_reader.hpp"
#include "reference/code_library.hpp"
#include "reference/config.hpp"
#include "reference/gis_polygon_reader.hpp"
#include "reference/instrument_resolver.hpp"
#include "reference/point_assembly.hpp"
#include "sample/sample_workspace.hpp"
#include "sample/sample_workspace_fixture.hpp"
#include "sources/project_scanner.hpp"
#include "survey/raw_reader.hpp"
#include "survey/rw5_reader.hpp"

namespace velmaro {
namespace {

namespace fs = std::filesystem;

// Uses its own workspace generated through the fixture with the arguments 80 and 11, not the
// default one.
class SampleRoundTripTest : public sampletest::GeneratedWorkspaceTest<SampleRoundTripTest, 80, 11> {};

bool Contains(const std::vector<std::string>& v, const std::string& s) {
  return std::find(v.begin(), v.end(), s) != v.end();
}

// The scanner's entries are matched to the generated projects by DisplayName, and their names and
// times must agree.
TEST_F(SampleRoundTripTest, ScannerListsTheProjectsWithTheirTimes) {
  const TProjectInfoArray list = ScanProjects(ws_->Root.string());
  ASSERT_EQ(list.size(), ws_->Projects.size());
  for (const TSampleProject& p : ws_->Projects) {
    SCOPED_TRACE(p.DisplayName);
    auto it =
        std::find_if(list.begin(), list.end(), [&](const TProjectInfo& i) { return i.DisplayName == p.DisplayName; });
    ASSERT_NE(it, list.end());
    EXPECT_EQ(it->Name, p.Name);
    EXPECT_NEAR(it->Modified, p.Modified, 1e-6);
    // SecondTime is compared with the project's creation time.
    EXPECT_NEAR(it->SecondTime, p.Created, 1e-6);
    // Only database-only projects lack a raw file, and only full projects have an RW5 file.
    EXPECT_EQ(it->HasRawFile, p.Kind != TSampleProjectKind::DatabaseOnly);
    EXPECT_EQ(it->Rw5File.empty(), p.Kind != TSampleProjectKind::Full);
  }
}

TEST_F(SampleRoundTripTest, CodeTableIsFoundAndBothFormatsAgree) {
  // Starting from the project folder, the search must reach the workspace Import table.
  const std::string found = FindCodeTable((Full().Folder).string());
  ASSERT_FALSE(found.empty());
  // fs::equivalent compares file identity, so the spelling of the found path does not matter.
  EXPECT_TRUE(fs::equivalent(found, ws_->Root / "Import" / "lumetra_kod_v33.cdb"));
  const TCodeTable binary = LoadCodeTable((ws_->Root / "Import" / "lumetra_kod_v33.cdb").string());
  const TCodeTable text = LoadCodeTable((ws_->Root / "Import" / "lumetra_kod_v33.txt").string());
  // Loading the binary table and the text table must give equal tables.
  EXPECT_EQ(binary, text);
  EXPECT_EQ(CodeNameOf(text, kSampleCheckCode), "ellenorzes");
  EXPECT_EQ(CodeNameOf(text, 301), "Csatorna, esővíz akna");
}

TEST_F(SampleRoundTripTest, RawAndRw5FilesParse) {
  const TSampleProject& p = Full();
  // The parsed count must equal the raw record count, including repeats.
  const TRawPointArray raw = ParseRawObservations(p.RawFile.string());
  ASSERT_EQ(static_cast<int>(raw.size()), p.RawRecords);
  std::set<std::string> bases;
  for (const TRawPoint& r : raw) {
    SCOPED_TRACE(r.Name);
    EXPECT_FALSE(r.MountPoint.empty());
    EXPECT_EQ(r.AntennaDesc, "LMT-G7 integrált");
    EXPECT_GT(r.AntennaHeight, 1.0);
    // The lower bound is Created with its fraction dropped; the upper bound is Modified.
    EXPECT_GE(r.DateTime, static_cast<double>(static_cast<int64_t>(p.Created)));
    EXPECT_LE(r.DateTime, p.Modified);
    EXPECT_GT(r.SatTracked, 0);
    EXPECT_GT(r.BaseLat, 45.0);
    // Raw points carry no code text here.
    EXPECT_TRUE(r.CodeText.empty());
    bases.insert(r.BaseName);
  }
  EXPECT_EQ(bases.size(), 2u);

  const TRw5StatsMap stats = ParseRw5Statistics(p.Rw5File.string());
  std::set<std::string> names;
  for (const TRawPoint& r : raw) names.insert(r.Name);
  // There is one statistics entry per distinct raw name.
  EXPECT_EQ(stats.Count(), names.size());
  int withoutFigures = 0;
  for (const std::string& n : names) {
    TRw5Stats s;
    ASSERT_TRUE(stats.TryGet(n, s)) << n;
    withoutFigures += !s.HasAny;
  }
  // At least one name must have an entry with no figures, so that path gets exercised.
  EXPECT_GE(withoutFigures, 1);
}

TEST_F(SampleRoundTripTest, DatabaseReadersFindTypesPointsAndTheInstrument) {
  const TSampleProject& p = Full();
  const std::string db = p.DbFile.string();
  // The serial guessed from the database must be the receiver's.
  EXPECT_EQ(GuessInstrumentSerial(db), p.ReceiverSerial);
  const TPointTypeByNameMap types = LoadPointTypeMap(db);
  // The type map holds every row, deleted ones included.
  EXPECT_EQ(static_cast<int>(types.Count()), p.DatabaseRows);
  for (const std::string& n : p.DeletedNames) EXPECT_TRUE(types.IsDeleted(n)) << n;
  const TComputedPointArray points = LoadDatabasePoints(db);
  for (const TComputedPoint& c : points) {
    EXPECT_TRUE(c.HasElev) << c.Name;
    EXPECT_FALSE(Contains(p.DeletedNames, c.Name));
  }
  // For example, 40 rows with 3 deleted give 40 - 3 - 1 = 36 loaded points.
  EXPECT_EQ(points.size(), static_cast<size_t>(p.DatabaseRows) - p.DeletedNames.size() - 1);  // one without record
}

TEST_F(SampleRoundTripTest, ReportPointsShowEverySpecialCase) {
  const TSampleProject& p = Full();
  const std::string db = p.DbFile.string();
  const TRawPointArray raw = ParseRawObservations(p.RawFile.string());
  const TRw5StatsMap stats = ParseRw5Statistics(p.Rw5File.string());
  const TCodeTable codes = LoadCodeTable((ws_->Root / "Import" / "lumetra_kod_v33.cdb").string());
  TReportConfig config;
  const TSurveyPointArray pts = BuildSurveyPoints(
      TSurveyPointInputs{raw, stats, codes, LoadPointTypeMap(db), TCodeTable{}, LoadDatabasePoints(db)}, config);

  // Each repeat collapses into one point, deleted ones drop out and database-only ones are added:
  // 50 raw records, 4 repeats, 2 deleted and 2 database-only give 46.
  const size_t expected =
      static_cast<size_t>(p.RawRecords) - p.RepeatedNames.size() - p.DeletedNames.size() + p.DatabaseOnlyNames.size();
  EXPECT_EQ(pts.size(), expected);
  std::set<std::string> seen;
  for (const TSurveyPoint& s : pts) {
    SCOPED_TRACE(s.PName);
    // insert().second is false when a name is already present.
    EXPECT_TRUE(seen.insert(s.PName).second) << "listed twice";
    EXPECT_FALSE(Contains(p.DeletedNames, s.PName));
    EXPECT_EQ(s.DatabaseOnly, Contains(p.DatabaseOnlyNames, s.PName));
    EXPECT_EQ(s.IsCheckPoint, Contains(p.CheckPointNames, s.PName));
    // A check point must refer to a stakeout point and differ from it by less than 0.1 in north
    // and in east.
    if (s.IsCheckPoint) {
      EXPECT_GT(s.StakeoutRefSeq, 0);
      EXPECT_LT(std::abs(s.dNorth), 0.1);
      EXPECT_LT(std::abs(s.dEast), 0.1);
    }
    // Tilt, code name and solution come from raw data, so database-only points are skipped.
    if (!s.DatabaseOnly) {
      EXPECT_EQ(s.TiltCompensation, Contains(p.TiltNames, s.PName) ? "Igen" : "Nem");
      // An rfind from position 0 returns 0 only when the code name starts with that word.
      EXPECT_NE(s.CodeName.rfind("ismeretlen", 0), 0u) << s.CodeName;
      EXPECT_TRUE(s.Solution == "FIX" || s.Solution == "FLOAT") << s.Solution;
    }
  }
  for (const std::string& n : p.RepeatedNames) EXPECT_TRUE(seen.count(n)) << n;
  for (const std::string& n : p.DatabaseOnlyNames) EXPECT_TRUE(seen.count(n)) << n;
}

TEST_F(SampleRoundTripTest, DrawingAndGisReadersAcceptTheBlobs) {
  const TSampleProject& p = Full();
  const TCadEntityArray entities = ReadCadEntities(p.DbFile.string());
  // Every tenth entity is of a kind the drawing does not show.
  EXPECT_EQ(static_cast<int>(entities.size()), p.CadEntities - p.CadEntities / 10);
  int polylines = 0, circles = 0, texts = 0, closed = 0, onLayerZero = 0;
  for (const TCadEntity& e : entities) {
    polylines += e.Kind == TCadEntityKind::Polyline;
    circles += e.Kind == TCadEntityKind::Circle;
    texts += e.Kind == TCadEntityKind::Text;
    closed += e.Closed;
    // Entities on layer "0" are counted separately, so that case is present.
    onLayerZero += e.LayerName == "0";
  }
  EXPECT_GT(polylines, 0);
  EXPECT_GT(circles, 0);
  EXPECT_GT(texts, 0);
  EXPECT_GT(closed, 0);
  EXPECT_GT(onLayerZero, 0);

  const TGisPolygonRowArray polygons = ReadGisPolygons(p.DbFile.string());
  EXPECT_EQ(static_cast<int>(polygons.size()), p.GisPolygons - 1);  // the unfinished two-point area is left out
  // Every polygon the reader keeps has at least three vertices.
  for (const TGisPolygonRow& g : polygons) EXPECT_GE(g.Vertices.size(), 3u);
}

}  // namespace
}  // namespace velmaro
