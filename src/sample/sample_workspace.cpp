/*
 * Builds sample workspaces and single sample projects on disk from the options alone.
 * GenerateSampleWorkspace checks its options and writes the settings folders. It then derives
 * options for each project from the workspace seed and index, passes them to GenerateSampleProject
 * and finally lists every result in projectInfo.ini. GenerateSampleProject validates the name,
 * fixes the measuring day and receiver, and builds measurements and database rows from a seed
 * mixed with the site index. It records counts and special names for tests and writes the data
 * files, database and images. Every random value comes from a TRng seeded from the options, so the
 * order of helper calls fixes the output.
 */
#include "sample/sample_workspace.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "common/date_time.hpp"
#include "common/file_io.hpp"
#include "common/text.hpp"
#include "sample/sample_codes.hpp"
#include "sample/sample_database.hpp"
#include "sample/sample_encoding.hpp"
#include "sample/sample_files.hpp"
#include "sample/sample_images.hpp"
#include "sample/sample_measurements.hpp"
#include "sample/sample_random.hpp"
#include "sample/sample_raw_files.hpp"
#include "sample/sample_site.hpp"

namespace velmaro {
namespace {

using namespace sample;

// Consecutive projects visit different towns: 4 and the number of sites have
// no common divisor, so the first nine projects are all in different places.
int SiteFor(int index, uint64_t seed) {
  const auto n = static_cast<uint64_t>(SiteCount());
  // With nine sites and seed 1, index 0 gives 1, index 1 gives (1 + 4) % 9 = 5 and index 2 gives 9
  // % 9 = 0. Because 4 × 9 is a multiple of 9, index i and index i + 9 land on the same site.
  return static_cast<int>((seed % n + static_cast<uint64_t>(index) * 4u) % n);
}

std::string ProjectNameFor(int index, uint64_t seed) {
  const int n = SiteCount();
  std::string name = SiteAt(SiteFor(index, seed)).ProjectName;
  // Site names repeat every n projects, so from index n on a suffix keeps the names apart: with
  // nine sites, index 9 gets _2 and index 18 gets _3.
  if (index >= n) name += "_" + IntToStr(index / n + 1);
  return name;
}

std::string SerialFor(uint64_t seed, int which) {
  // Each value of which seeds its own generator, so serials 0 and 1 differ for the same seed. The
  // result is the prefix, the number 24 + which and five random digits; which = 0 gives LG724
  // followed by five digits.
  TRng rng(seed ^ (0x5E7A1000ull + static_cast<uint64_t>(which)));
  std::string s = "LG7";
  AppendInt(s, 24 + which);  // production year
  for (int i = 0; i < 5; ++i) s += static_cast<char>('0' + rng.Int(0, 9));
  return s;
}

// The measuring day and the receiver of one project.
TSeriesContext MakeSeriesContext(const TSampleProjectOptions& options) {
  TSeriesContext ctx;
  ctx.SiteRef = &SiteAt(options.Site);
  ctx.Serial = options.ReceiverSerial.empty() ? SerialFor(options.Seed, 0) : options.ReceiverSerial;
  // A given start wins. Otherwise the day lies 60 to 280 days after jan1 and is passed through
  // NextWorkingDay, and the time is kDayStartMs plus up to 2400 seconds.
  if (options.Start > 0) {
    ctx.Start = MomentFrom(options.Start);
  } else {
    TDateTime jan1 = 0;
    TryEncodeDate(2024, 1, 1, jan1);
    TRng rng(options.Seed ^ 0x57A27000ull);
    ctx.Start.Day = NextWorkingDay(static_cast<int64_t>(jan1) + rng.Int(60, 280));
    ctx.Start.Ms = kDayStartMs + 1000LL * rng.Int(0, 2400);
  }
  return ctx;
}

// The measurements and the database rows of one project.
TProjectData BuildProjectData(int points, uint64_t seed, const TSeriesContext& ctx,
                              std::vector<std::string>& databaseOnlyNames) {
  TProjectData data;
  data.Measurements = BuildMeasurements(points, seed, ctx);
  data.Points = BuildPointRows(data.Measurements, seed, ctx, databaseOnlyNames);
  // Entities scale as a tenth of the points with a floor of 10, and polygons as a hundredth with a
  // floor of 5: 40 points give 10 and 5, and 5000 points give 500 and 50.
  data.Entities = BuildEntities(std::max(10, points / 10), seed, *ctx.SiteRef);
  data.Polygons = BuildPolygons(std::max(5, points / 100), seed, *ctx.SiteRef);
  return data;
}

// What a test may check the project against: counts and the names of the
// special cases.
void DescribeProject(const TProjectData& data, TSampleProject& result) {
  result.RawRecords = static_cast<int>(data.Measurements.size());
  result.DatabaseRows = static_cast<int>(data.Points.size());
  result.CadEntities = static_cast<int>(data.Entities.size());
  result.GisPolygons = static_cast<int>(data.Polygons.size());
  // Starting from the first measurement's own Base means that measurement never counts as a
  // change: bases 0, 0, 1, 1, 0 give two changes.
  int prevBase = data.Measurements.empty() ? 0 : data.Measurements.front().Base;
  for (const TMeasurement& m : data.Measurements) {
    if (m.Repeat) result.RepeatedNames.push_back(m.Name);
    if (m.Deleted) result.DeletedNames.push_back(m.Name);
    if (m.Check) result.CheckPointNames.push_back(m.Name);
    if (m.Tilt) result.TiltNames.push_back(m.Name);
    if (m.Base != prevBase) ++result.BaseChanges;
    prevBase = m.Base;
  }
}

// Creation a little before the first measurement, last change a little after
// the last one, in whole seconds.
void SetProjectTimes(const TProjectData& data, uint64_t seed, TSampleProject& result) {
  // front() and back() require at least one measurement.
  const TMoment first = data.Measurements.front().When;
  const TMoment last = data.Measurements.back().When;
  TRng rng(seed ^ 0x7173ull);
  TMoment created = first;
  // Creation moves 5 to 30 minutes earlier and the last change 5 to 40 minutes later, clamped to
  // the same day (0 and 23:59:59). Both then drop their milliseconds: a last measurement at Ms
  // 28,830,250 plus 10 minutes gives 29,430,250, stored as 29,430,000.
  created.Ms = std::max<int64_t>(0, created.Ms - 60'000LL * rng.Int(5, 30));
  TMoment modified = last;
  modified.Ms = std::min<int64_t>(86'399'000, modified.Ms + 60'000LL * rng.Int(5, 40));
  created.Ms -= created.Ms % 1000;
  modified.Ms -= modified.Ms % 1000;
  result.Created = created.Value();
  result.Modified = modified.Value();
}

// Data/<name>.raw and .rw5 as the kind asks, and surveydata.db.
void WriteProjectFiles(const fs::path& projectFolder, const std::string& name, TSampleProjectKind kind,
                       const TProjectData& data, const TSeriesContext& ctx, TSampleProject& result) {
  EnsureFolder(projectFolder);
  // DatabaseOnly skips the Data folder and NoRw5 writes only the .raw file. RawFile and Rw5File
  // stay empty when their file is not written.
  if (kind != TSampleProjectKind::DatabaseOnly) {
    const fs::path dataFolder = projectFolder / "Data";
    EnsureFolder(dataFolder);
    result.RawFile = dataFolder / PathFromUtf8(name + ".raw");
    WriteGeneratedFile(result.RawFile, BuildRawFile(name, data.Measurements, ctx));
    if (kind == TSampleProjectKind::Full) {
      result.Rw5File = dataFolder / PathFromUtf8(name + ".rw5");
      WriteGeneratedFile(result.Rw5File, BuildRw5File(name, data.Measurements, ctx));
    }
  }
  // The database is written for every kind.
  result.DbFile = projectFolder / "surveydata.db";
  WriteDatabase(result.DbFile, data);
}

// The application's own folders and settings: the code tables in Import and
// the code library settings in Config.
void WriteWorkspaceSettings(const fs::path& root) {
  EnsureFolder(root / "Project");
  EnsureFolder(root / "Config");
  EnsureFolder(root / "Import");
  // Both code table formats share kCodeTableStem and differ only in extension.
  WriteGeneratedFile(root / "Import" / (std::string(kCodeTableStem) + ".txt"), SampleCodeTableText());
  WriteGeneratedFile(root / "Import" / (std::string(kCodeTableStem) + ".cdb"), SampleCodeTableBinary());
  WriteGeneratedFile(root / "Config" / "ConfigCodeLibrary.ini", CodeLibraryIni());
}

// The i-th project of a workspace: a full one, one without .rw5 and one with
// only a database, then full ones again, started some working days apart.
TSampleProjectOptions WorkspaceProjectOptions(const TSampleOptions& options, int i, int64_t firstDay, TRng& rng) {
  TSampleProjectOptions po;
  po.Name = ProjectNameFor(i, options.Seed);
  po.Points = options.Points;
  // Per-project seeds step by 7919, so each index gets its own data.
  po.Seed = options.Seed + static_cast<uint64_t>(i) * 7919u;
  po.Site = SiteFor(i, options.Seed);
  // Index 1 is NoRw5, index 2 is DatabaseOnly and every other index is Full, so a single-project
  // workspace holds one Full project.
  po.Kind = i == 1 ? TSampleProjectKind::NoRw5 : i == 2 ? TSampleProjectKind::DatabaseOnly : TSampleProjectKind::Full;
  // Receivers alternate between two serials by the parity of the index.
  po.ReceiverSerial = SerialFor(options.Seed, i % 2);
  TMoment start;
  // The shared rng advances two draws per call, so projects must be derived in index order to
  // reproduce the same start times. Project i begins 11 × i plus 0 to 4 days after firstDay,
  // passed through NextWorkingDay, up to 3000 seconds after kDayStartMs.
  start.Day = NextWorkingDay(firstDay + static_cast<int64_t>(i) * 11 + rng.Int(0, 4));
  start.Ms = kDayStartMs + 1000LL * rng.Int(0, 3000);
  po.Start = start.Value();
  // Image counts follow the kind: 3 for Full, 2 for NoRw5 and 1 for DatabaseOnly.
  po.Images = po.Kind == TSampleProjectKind::Full ? 3 : po.Kind == TSampleProjectKind::NoRw5 ? 2 : 1;
  po.JpegPhotos = options.JpegPhotos;
  return po;
}

// The project list: name, coordinate system, last change, creation. The
// application keeps lines of projects deleted since, so one is added.
std::string ProjectInfoText(const std::vector<TSampleProject>& projects, int64_t firstDay) {
  std::string info;
  for (const TSampleProject& p : projects) {
    info += p.Name;
    info += ",EOV,";
    AppendDateTimeIso(info, MomentFrom(p.Modified));
    info += ',';
    AppendDateTimeIso(info, MomentFrom(p.Created));
    info += "\r\n";
  }
  TMoment gone;
  // The deleted project's line lies 30 days before firstDay. It is created at 09:12, changed five
  // hours later at 14:12, and written after all the real projects.
  gone.Day = firstDay - 30;
  gone.Ms = 9 * 3'600'000 + 12 * 60'000;
  TMoment gone2 = gone;
  gone2.Ms += 5 * 3'600'000;
  info += "Regi_felmeres_torolt,EOV,";
  AppendDateTimeIso(info, gone2);
  info += ',';
  AppendDateTimeIso(info, gone);
  info += "\r\n";
  return info;
}

}  // namespace

const std::vector<std::string>& SampleSoftwareFolders() {
  // Built on the first call and returned by reference, so callers may keep the reference.
  static const std::vector<std::string> folders = {"SingularPad", "DiMapPro", "MeridianGNSS", "FORGEO", "NAVTRON"};
  return folders;
}

TSampleProject GenerateSampleProject(const fs::path& projectFolder, const TSampleProjectOptions& options) {
  if (projectFolder.empty()) throw std::invalid_argument("empty project folder");
  if (options.Points < 1 || options.Points > kSampleMaxPoints) throw std::invalid_argument("points out of range");
  const std::string name = options.Name.empty() ? PathToUtf8(projectFolder.filename()) : options.Name;
  // Names that could leave the project folder are rejected: empty ones, ones containing / or \,
  // and . or ..
  if (name.empty() || name.find_first_of("/\\") != std::string::npos || name == "." || name == "..")
    throw std::invalid_argument("bad project name");

  // The series context must come first because BuildProjectData reads its SiteRef. It uses
  // options.Seed as given, while the data uses the mixed seed below.
  const TSeriesContext ctx = MakeSeriesContext(options);
  // Mixing in the site makes the same seed give different data at different sites: seed 1 at site
  // 5 gives 1,000,008.
  const uint64_t seed = options.Seed * 1000003ull + static_cast<uint64_t>(options.Site);
  TSampleProject result;
  const TProjectData data = BuildProjectData(options.Points, seed, ctx, result.DatabaseOnlyNames);

  result.Name = name;
  result.DisplayName = PathToUtf8(projectFolder.filename());
  result.Folder = projectFolder;
  result.Kind = options.Kind;
  result.ReceiverSerial = ctx.Serial;
  DescribeProject(data, result);
  SetProjectTimes(data, seed, result);

  WriteProjectFiles(projectFolder, name, options.Kind, data, ctx, result);
  // Image and photo counts are clamped to 0 to 50. result.Images and result.JpegPhotos stay 0 when
  // nothing is written, and photos also need at least one measurement.
  const int images = std::clamp(options.Images, 0, 50);
  if (images > 0) {
    WriteProjectImages(projectFolder, images, data.Measurements, seed);
    result.Images = images;
  }
  const int jpegPhotos = std::clamp(options.JpegPhotos, 0, 50);
  if (jpegPhotos > 0 && !data.Measurements.empty()) {
    WriteProjectJpegPhotos(projectFolder, jpegPhotos, data.Measurements, seed);
    result.JpegPhotos = jpegPhotos;
  }
  return result;
}

TSampleWorkspace GenerateSampleWorkspace(const TSampleOptions& options) {
  if (options.OutDir.empty()) throw std::invalid_argument("empty output folder");
  if (options.Projects < 1 || options.Projects > kSampleMaxProjects)
    throw std::invalid_argument("projects out of range");
  if (options.Points < 1 || options.Points > kSampleMaxPoints) throw std::invalid_argument("points out of range");
  const auto& folders = SampleSoftwareFolders();
  if (std::find(folders.begin(), folders.end(), options.SoftwareFolder) == folders.end())
    throw std::invalid_argument("unsupported software folder");

  TSampleWorkspace ws;
  // All output goes below OutDir/<software folder>, and the settings folders exist before any
  // project is written.
  ws.Root = options.OutDir / PathFromUtf8(options.SoftwareFolder);
  WriteWorkspaceSettings(ws.Root);

  TDateTime jan1 = 0;
  TryEncodeDate(2024, 1, 1, jan1);
  TRng rng(options.Seed ^ 0xB00C0000ull);
  // The first day of the workspace lies 40 to 189 days after jan1, chosen by the seed: seed 1
  // gives 41.
  const int64_t firstDay = static_cast<int64_t>(jan1) + 40 + static_cast<int64_t>(options.Seed % 150);

  for (int i = 0; i < options.Projects; ++i) {
    const TSampleProjectOptions po = WorkspaceProjectOptions(options, i, firstDay, rng);
    // The second project sits in a year folder, as surveyors group older jobs.
    std::string display = po.Name;
    // The year comes from the project's start day, so display becomes <year>/<name>.
    // make_preferred turns the / into the native separator for the path, while DisplayName keeps
    // the /.
    if (i == 1) {
      const int64_t startDay = MomentFrom(po.Start).Day;
      display = IntToStr(DecodeDateTime(static_cast<double>(startDay)).Year) + "/" + po.Name;
    }
    TSampleProject p = GenerateSampleProject((ws.Root / "Project" / PathFromUtf8(display)).make_preferred(), po);
    // GenerateSampleProject set DisplayName to the folder's last name only; the relative path
    // below Project replaces it.
    p.DisplayName = display;
    ws.Projects.push_back(std::move(p));
  }

  // Written last, because it needs the Created and Modified times of every project.
  WriteGeneratedFile(ws.Root / "Config" / "projectInfo.ini", ProjectInfoText(ws.Projects, firstDay));
  return ws;
}

}  // namespace velmaro
