#include "sample/sample_workspace.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "common/errors.hpp"
#include "common/file_io.hpp"
#include "common/number_format.hpp"
#include "common/text.hpp"

namespace velmaro {
namespace {

// ---------------------------------------------------------------------------
// Deterministic randomness. The standard distributions differ between library
// implementations, so everything is derived from one splitmix64 stream.

class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull ^ 0x632BE59BD9B4E019ull) {}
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

double RoundTo(double value, double step) { return std::round(value / step) * step; }

// ---------------------------------------------------------------------------
// Survey sites: a town centre in EOV (north = X, east = Y), its WGS84 position,
// the metres per degree of longitude there, the terrain height, the geoid
// undulation and two permanent reference stations of the correction network.

struct Station {
  const char* Name;
  double Lat, Lon, Height;
};

struct Site {
  const char* ProjectName;
  double North, East;
  double Lat, Lon;
  double MetresPerDegreeLon;
  double Elev;
  double Undulation;
  Station Bases[2];
};

constexpr double kMetresPerDegreeLat = 111200.0;

constexpr std::array<Site, 9> kSites = {{
    {"Budapest_XI_Bartok_Bela_ut_43", 236800, 648900, 47.4760, 19.0230, 75240, 110, 43.9,
     {{"BUTE", 47.48090, 19.05650, 180.800}, {"PENC", 47.78960, 19.28160, 291.700}}},
    {"Kecskemet_Petofi_u_12_felmeres", 177600, 707300, 46.9070, 19.6920, 76120, 118, 44.6,
     {{"KECS", 46.90600, 19.68800, 165.000}, {"CEGL", 47.17500, 19.79900, 140.000}}},
    {"Szeged_Tisza_Lajos_krt_kituzes", 101900, 733800, 46.2530, 20.1480, 76980, 82, 45.1,
     {{"SZEG", 46.24900, 20.14600, 125.600}, {"HODM", 46.41800, 20.33000, 130.000}}},
    {"Debrecen_ipari_park_hrsz_0214_5", 246100, 841900, 47.5300, 21.6270, 75180, 122, 42.8,
     {{"DEBR", 47.55300, 21.62300, 170.200}, {"NYIR", 47.95600, 21.71700, 150.000}}},
    {"Gyor_Szechenyi_ter_parkolo", 262300, 543700, 47.6840, 17.6350, 74970, 116, 44.2,
     {{"GYOR", 47.69300, 17.62800, 160.000}, {"TATA", 47.64800, 18.32900, 180.000}}},
    {"Pecs_Mecsek_utca_telekalakitas", 80200, 584700, 46.0760, 18.2330, 77200, 150, 45.4,
     {{"PECS", 46.07800, 18.22800, 200.000}, {"KAPO", 46.36100, 17.79600, 190.000}}},
    {"Eger_Var_lejaro_terepfelmeres", 284200, 755700, 47.9030, 20.3770, 74670, 172, 42.9,
     {{"EGER", 47.89500, 20.38100, 230.000}, {"MISK", 48.10400, 20.79100, 190.000}}},
    {"Godollo_Szent_Janos_u_hrsz_4521", 248300, 674600, 47.5960, 19.3550, 75070, 225, 43.5,
     {{"GODO", 47.59300, 19.36400, 265.000}, {"PENC", 47.78960, 19.28160, 291.700}}},
    {"Veszprem_Jutasi_ut_kozmu", 173800, 566800, 47.0930, 17.9110, 75870, 250, 44.8,
     {{"VESZ", 47.09000, 17.91000, 300.000}, {"SZFV", 47.18600, 18.42200, 160.000}}},
}};

const Site& SiteAt(int index) {
  const int n = static_cast<int>(kSites.size());
  return kSites[static_cast<size_t>(((index % n) + n) % n)];
}

// Sixteen headings as unit vectors (north, east), so the walk needs no libm.
constexpr std::array<std::pair<double, double>, 16> kHeadings = {{
    {1.0, 0.0}, {0.9238795, 0.3826834}, {0.7071068, 0.7071068}, {0.3826834, 0.9238795},
    {0.0, 1.0}, {-0.3826834, 0.9238795}, {-0.7071068, 0.7071068}, {-0.9238795, 0.3826834},
    {-1.0, 0.0}, {-0.9238795, -0.3826834}, {-0.7071068, -0.7071068}, {-0.3826834, -0.9238795},
    {0.0, -1.0}, {0.3826834, -0.9238795}, {0.7071068, -0.7071068}, {0.9238795, -0.3826834},
}};

// ---------------------------------------------------------------------------
// Feature codes: Hungarian names as the controller's code library holds them.

struct CodeEntry {
  const char* Name;
  int Code;
};

constexpr std::array<CodeEntry, 35> kCodes = {{
    {"Alappont", 1},
    {"Sokszögpont", 2},
    {"Földmérési jel", 3},
    {"Határpont", 10},
    {"Telekhatár töréspont", 11},
    {"Épület sarok", 101},
    {"Épület homlokzat", 102},
    {"Kerítés", 110},
    {"Kerítés oszlop", 111},
    {"Kapu", 112},
    {"Járda széle", 201},
    {"Útszegély", 202},
    {"Útburkolat széle", 203},
    {"Padka", 204},
    {"Árok fenék", 210},
    {"Árok tető", 211},
    {"Csatorna, esővíz akna", 301},
    {"Szennyvíz akna", 302},
    {"Víznyelő", 303},
    {"Tűzcsap", 310},
    {"Vízóra akna", 311},
    {"Gázcsap", 320},
    {"Villanyoszlop", 330},
    {"Telefonoszlop", 331},
    {"Lámpaoszlop", 332},
    {"Fa", 401},
    {"Bokor", 402},
    {"Sövény", 403},
    {"Terepi pont", 501},
    {"Magassági pont", 502},
    {"Rézsű teteje", 503},
    {"Rézsű alja", 504},
    {"Kitűzött pont", 601},
    {"Tervezett pont", 602},
    {"ellenorzes", kSampleCheckCode},
}};

// Codes that a detail survey measures, from the table above.
constexpr std::array<int, 27> kDetailCodes = {101, 102, 110, 111, 112, 201, 202, 203, 204, 210, 211, 301, 302, 303,
                                              310, 311, 320, 330, 331, 332, 401, 402, 403, 501, 502, 503, 504};

constexpr const char* kCodeTableStem = "lumetra_kod_v33";
constexpr const char* kReceiverModel = "LMT-G7";
constexpr const char* kReceiverFirmware = "v3.12.5";
constexpr const char* kAntennaDesc = "LMT-G7 integrált";

// ---------------------------------------------------------------------------
// Byte building.

void PutU8(std::string& out, uint32_t v) { out.push_back(static_cast<char>(v & 0xFFu)); }
void PutU32(std::string& out, uint32_t v) {
  PutU8(out, v >> 24);
  PutU8(out, v >> 16);
  PutU8(out, v >> 8);
  PutU8(out, v);
}
void PutI32(std::string& out, int32_t v) { PutU32(out, static_cast<uint32_t>(v)); }
void PutF64(std::string& out, double v) {
  const uint64_t bits = std::bit_cast<uint64_t>(v);
  PutU32(out, static_cast<uint32_t>(bits >> 32));
  PutU32(out, static_cast<uint32_t>(bits));
}
void PutF32(std::string& out, float v) { PutU32(out, std::bit_cast<uint32_t>(v)); }

// A fixed-size field: one length byte, the text cut to fit, zero filled.
void PutShortText(std::string& out, std::string_view text, size_t fieldSize) {
  const size_t len = std::min(text.size(), fieldSize - 1);
  PutU8(out, static_cast<uint32_t>(len));
  out.append(text.substr(0, len));
  out.append(fieldSize - 1 - len, '\0');
}

double GetF64(std::string_view blob, size_t offset) {
  uint64_t bits = 0;
  for (size_t i = 0; i < 8; ++i) bits = (bits << 8) | static_cast<unsigned char>(blob[offset + i]);
  return std::bit_cast<double>(bits);
}

bool Plausible(double v) { return v > 1000.0 && v < 1000000.0; }

// ---------------------------------------------------------------------------
// Text building.

void AppendInt(std::string& out, int64_t v) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

void AppendPadded(std::string& out, int64_t v, int width) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  for (auto len = res.ptr - buf; len < width; ++len) out.push_back('0');
  out.append(buf, res.ptr);
}

// A moment kept as whole days and milliseconds, so that times never drift.
struct Moment {
  int64_t Day = 0;  // days since 1899-12-30
  int64_t Ms = 0;   // milliseconds since midnight

  TDateTime Value() const { return static_cast<double>(Day) + static_cast<double>(Ms) / 86'400'000.0; }
};

void AppendDateDmy(std::string& out, int64_t day) {  // dd-mm-yyyy
  const TDateTimeParts p = DecodeDateTime(static_cast<double>(day));
  AppendPadded(out, p.Day, 2);
  out += '-';
  AppendPadded(out, p.Month, 2);
  out += '-';
  AppendPadded(out, p.Year, 4);
}

void AppendTimeOfDay(std::string& out, int64_t ms, bool withMs) {  // hh:mm:ss[.zzz]
  AppendPadded(out, ms / 3'600'000, 2);
  out += ':';
  AppendPadded(out, ms / 60'000 % 60, 2);
  out += ':';
  AppendPadded(out, ms / 1000 % 60, 2);
  if (withMs) {
    out += '.';
    AppendPadded(out, ms % 1000, 3);
  }
}

void AppendDateTimeIso(std::string& out, const Moment& m) {  // yyyy-mm-dd hh:mm:ss
  const TDateTimeParts p = DecodeDateTime(static_cast<double>(m.Day));
  AppendPadded(out, p.Year, 4);
  out += '-';
  AppendPadded(out, p.Month, 2);
  out += '-';
  AppendPadded(out, p.Day, 2);
  out += ' ';
  AppendTimeOfDay(out, m.Ms, false);
}

Moment MomentFrom(TDateTime value) {
  Moment m;
  const int64_t total = std::llround(value * 86'400'000.0);
  m.Day = total / 86'400'000;
  m.Ms = total % 86'400'000;
  return m;
}

// Saturday and Sunday are no field days; day 0 (1899-12-30) was a Saturday.
int64_t NextWorkingDay(int64_t day) {
  while (((day % 7) + 7) % 7 <= 1) ++day;
  return day;
}

// ---------------------------------------------------------------------------
// One stored measurement and the database rows of a project.

struct Measurement {
  std::string Name;
  int Code = 0;
  double North = 0, East = 0, Elev = 0;
  double Lat = 0, Lon = 0, Height = 0;
  Moment When;
  bool NewDay = false;  // the job record of a new field day precedes it
  int Epochs = 5;
  bool Fixed = true;
  double PdopMax = 0;
  int SvMin = 0;
  double StdDevH = 0, StdDevV = 0;
  int SatTracked = 0;
  double AntennaHeight = 1.8;
  int Base = 0;
  bool Tilt = false;
  double TiltAngle = 0, TiltAzimuth = 0;
  bool Repeat = false;
  bool Check = false;
  bool Deleted = false;
  bool HasStats = true;  // the .rw5 block carries averages
  double PdopAvg = 0, PdopMin = 0;
  double AgeAvg = 0, AgeMin = 0, AgeMax = 0;
  double SatAvg = 0;
  int SatMin = 0, SatMax = 0;
  std::string PointData;
};

struct DbPointRow {
  bool NullName = false;
  std::string Name;
  std::string Code;
  int PointType = kSamplePointTypeMeasured;
  int DeleteSign = 0;
  bool NullData = false;
  std::string PointData;
};

struct CadLayerRow {
  int Id;
  const char* Name;
  int32_t Color;
};

struct CadEntityRow {
  int LayerId = 0;
  int EntityType = 0;
  int32_t Color = 0;
  std::string Details;
};

struct GisRow {
  bool NullName = false;
  std::string Name;
  bool NullDescription = false;
  std::string Description;
  double Perimeter = 0, Area = 0;
  std::string Coordinates;
};

struct ProjectData {
  std::vector<Measurement> Measurements;
  std::vector<DbPointRow> Points;
  std::vector<CadEntityRow> Entities;
  std::vector<GisRow> Polygons;
};

// ---------------------------------------------------------------------------
// The "PointData" blob.

struct PointRecord {
  int Index = 0;
  std::string_view Name, Code;
  double North = 0, East = 0, Elev = 0;
  double Lat = 0, Lon = 0, Height = 0;
  int Epochs = 1;
  bool Fixed = true;
  int SatUsed = 0, SatTracked = 0;
  double Pdop = 0, StdDevH = 0, StdDevV = 0;
  double AntennaHeight = 0, TiltAngle = 0;
  std::string_view Serial;
};

constexpr size_t kPointDataCoordOffset = 124;
constexpr size_t kPointDataMinSize = 216;

std::string BuildPointData(const PointRecord& r) {
  std::string b;
  b.reserve(256);
  b += "LPD";
  PutU8(b, 3);  // record version
  PutI32(b, r.Index);
  PutShortText(b, r.Name, 32);
  PutShortText(b, r.Code, 16);
  PutF64(b, r.Lat);
  PutF64(b, r.Lon);
  PutF64(b, r.Height);
  PutI32(b, r.Epochs);
  PutI32(b, r.Fixed ? 4 : 5);
  PutI32(b, r.SatUsed);
  PutI32(b, r.SatTracked);
  PutF32(b, static_cast<float>(r.Pdop));
  PutF32(b, static_cast<float>(r.StdDevH));
  PutF32(b, static_cast<float>(r.StdDevV));
  PutF64(b, r.AntennaHeight);
  PutF32(b, static_cast<float>(r.TiltAngle));
  PutU32(b, 0);
  // Grid coordinates: after them only the text tail follows, whose characters
  // cannot form a pair of doubles in the grid range.
  PutF64(b, r.North);
  PutF64(b, r.East);
  PutF64(b, r.Elev);
  PutU32(b, 0);
  b += '$';
  b += "PT_";
  AppendFixed(b, r.Lat, 8);
  b += '_';
  AppendFixed(b, r.Lon, 8);
  b += '_';
  AppendFixed(b, r.Height, 3);
  b += '_';
  AppendFixed(b, r.AntennaHeight, 3);
  b += '\0';
  b += kReceiverModel;
  b += '\0';
  b += r.Serial;
  b += '\0';
  b += kReceiverFirmware;
  b += '\0';
  if (b.size() < kPointDataMinSize) b.append(kPointDataMinSize - b.size(), '\0');
  return b;
}

// ---------------------------------------------------------------------------
// The generated series of one project.

struct SeriesContext {
  const Site* SiteRef = nullptr;
  std::string Serial;
  Moment Start;
};

// Rounds the point to millimetres and keeps its blob such that the last
// plausible coordinate pair is the point's own. A misaligned pair of doubles
// inside the coordinates can look plausible by chance; a millimetre shift of
// the easting moves it away.
void FinishMeasurement(Measurement& m, int index, const SeriesContext& ctx) {
  m.North = RoundTo(m.North, 0.001);
  m.Elev = RoundTo(m.Elev, 0.001);
  m.East = RoundTo(m.East, 0.001);
  const std::string codeText = IntToStr(m.Code);
  for (int attempt = 0; attempt < 32; ++attempt) {
    PointRecord r;
    r.Index = index;
    r.Name = m.Name;
    r.Code = codeText;
    r.North = m.North;
    r.East = m.East;
    r.Elev = m.Elev;
    r.Lat = m.Lat;
    r.Lon = m.Lon;
    r.Height = m.Height;
    r.Epochs = m.Epochs;
    r.Fixed = m.Fixed;
    r.SatUsed = m.SvMin;
    r.SatTracked = m.SatTracked;
    r.Pdop = m.PdopMax;
    r.StdDevH = m.StdDevH;
    r.StdDevV = m.StdDevV;
    r.AntennaHeight = m.AntennaHeight;
    r.TiltAngle = m.TiltAngle;
    r.Serial = ctx.Serial;
    m.PointData = BuildPointData(r);
    if (LastPlausibleCoordinatePair(m.PointData) == static_cast<long>(kPointDataCoordOffset)) return;
    m.East = RoundTo(m.East + 0.001, 0.001);
  }
}

void SetGeodetic(Measurement& m, const Site& site, Rng& rng) {
  m.Lat = site.Lat + (m.North - site.North) / kMetresPerDegreeLat;
  m.Lon = site.Lon + (m.East - site.East) / site.MetresPerDegreeLon;
  m.Height = m.Elev + site.Undulation + rng.Range(-0.02, 0.02);
}

void SetQuality(Measurement& m, int k, Rng& rng) {
  m.Epochs = rng.Int(3, 10);
  m.Fixed = k % 29 != 27;
  m.PdopMax = RoundTo(rng.Range(1.3, 2.6), 0.01);
  m.SvMin = rng.Int(12, 19);
  if (m.Fixed) {
    m.StdDevH = RoundTo(rng.Range(0.005, 0.018), 0.001);
    m.StdDevV = RoundTo(m.StdDevH * rng.Range(1.3, 1.9), 0.001);
  } else {
    m.StdDevH = RoundTo(rng.Range(0.06, 0.25), 0.001);
    m.StdDevV = RoundTo(m.StdDevH * rng.Range(1.3, 1.9), 0.001);
  }
  m.SatTracked = m.SvMin + rng.Int(4, 10);
  m.HasStats = k % 31 != 14;
  m.PdopAvg = RoundTo(std::max(1.0, m.PdopMax - rng.Range(0.05, 0.40)), 0.01);
  m.PdopMin = RoundTo(std::max(0.9, m.PdopAvg - rng.Range(0.05, 0.30)), 0.01);
  m.AgeMin = 1.0;
  m.AgeMax = static_cast<double>(rng.Int(1, 3));
  m.AgeAvg = RoundTo(rng.Range(m.AgeMin, m.AgeMax), 0.1);
  m.SatMin = m.SvMin;
  m.SatMax = m.SvMin + rng.Int(1, 4);
  m.SatAvg = RoundTo(rng.Range(m.SatMin, m.SatMax), 0.1);
}

constexpr int64_t kDayStartMs = 7 * 3'600'000 + 30 * 60'000;  // 07:30
constexpr int64_t kDayEndMs = 16 * 3'600'000 + 30 * 60'000;   // 16:30

std::vector<Measurement> BuildMeasurements(int count, uint64_t seed, const SeriesContext& ctx) {
  const Site& site = *ctx.SiteRef;
  Rng rng(seed ^ 0x5EED0001ull);
  std::vector<Measurement> out;
  out.reserve(static_cast<size_t>(count));

  const double bound = std::min(3000.0, 150.0 + count / 10.0);
  double n = site.North + rng.Range(-40.0, 40.0);
  double e = site.East + rng.Range(-40.0, 40.0);
  double elev = site.Elev + rng.Range(-2.0, 2.0);
  int heading = rng.Int(0, 15);
  int nextNumber = 1001;
  int checkCount = 0;
  const int baseChangeAt = count >= 4 ? count / 2 : count;
  std::vector<int> checkTargets;  // ordinary, not deleted points so far
  Moment when = ctx.Start;

  for (int k = 0; k < count; ++k) {
    Measurement m;
    if (k > 0) {
      when.Ms += 1000LL * rng.Int(25, 75) + rng.Int(0, 999);
      if (when.Ms > kDayEndMs) {
        when.Day = NextWorkingDay(when.Day + 1);
        when.Ms = kDayStartMs + 1000LL * rng.Int(0, 1500);
        m.NewDay = true;
      }
    }
    m.When = when;
    m.Base = k >= baseChangeAt ? 1 : 0;
    SetQuality(m, k, rng);

    const Measurement* prev = out.empty() ? nullptr : &out.back();
    const bool canRepeat = prev && !prev->Repeat && !prev->Check && !prev->Deleted && !prev->Tilt;
    if (k % 17 == 5 && canRepeat) {
      // The surveyor stores the same point again right away; the controller
      // marks the newer one as a repeat.
      m.Repeat = true;
      m.Name = prev->Name;
      m.Code = prev->Code;
      m.North = prev->North + rng.Range(-0.012, 0.012);
      m.East = prev->East + rng.Range(-0.012, 0.012);
      m.Elev = prev->Elev + rng.Range(-0.015, 0.015);
      m.AntennaHeight = prev->AntennaHeight;
    } else if (k % 13 == 9 && !checkTargets.empty()) {
      // A check measurement on a point stored earlier.
      m.Check = true;
      const int span = std::min<int>(20, static_cast<int>(checkTargets.size()));
      const Measurement& target =
          out[static_cast<size_t>(checkTargets[checkTargets.size() - 1 - static_cast<size_t>(rng.Int(0, span - 1))])];
      m.Name = "E" + IntToStr(++checkCount);
      m.Code = kSampleCheckCode;
      m.North = target.North + rng.Range(-0.04, 0.04);
      m.East = target.East + rng.Range(-0.04, 0.04);
      m.Elev = target.Elev + rng.Range(-0.05, 0.05);
      m.AntennaHeight = 1.8;
    } else {
      heading = (heading + rng.Int(-1, 1) + 16) % 16;
      const double step = rng.Range(4.0, 18.0);
      // Details are measured where they are, not on a straight line.
      n += kHeadings[static_cast<size_t>(heading)].first * step + rng.Range(-1.5, 1.5);
      e += kHeadings[static_cast<size_t>(heading)].second * step + rng.Range(-1.5, 1.5);
      if (std::fabs(n - site.North) > bound || std::fabs(e - site.East) > bound) {
        heading = (heading + 8) % 16;  // turn back towards the site
        n = std::clamp(n, site.North - bound, site.North + bound);
        e = std::clamp(e, site.East - bound, site.East + bound);
      }
      elev = std::clamp(elev + rng.Range(-0.35, 0.35), site.Elev - 8.0, site.Elev + 8.0);
      m.Name = IntToStr(nextNumber++);
      m.Code = k == 0 ? 1 : kDetailCodes[static_cast<size_t>(rng.Int(0, static_cast<int>(kDetailCodes.size()) - 1))];
      m.North = n;
      m.East = e;
      m.Elev = elev;
      m.Tilt = k % 7 == 3;
      m.Deleted = k % 19 == 11;
      m.AntennaHeight = m.Tilt ? 2.0 : (k % 11 == 8 ? 1.5 : 1.8);
      if (m.Tilt) {
        m.TiltAngle = RoundTo(rng.Range(3.0, 25.0), 0.1);
        m.TiltAzimuth = RoundTo(rng.Range(0.0, 359.9), 0.1);
      }
      if (!m.Deleted) checkTargets.push_back(k);
    }
    SetGeodetic(m, site, rng);
    FinishMeasurement(m, k + 1, ctx);
    out.push_back(std::move(m));
  }
  return out;
}

// Database rows: one per point name (a repeat updates the row of its name),
// with points that exist only in the database placed between them, as the
// controller stores planned or imported points while the survey goes on.
std::vector<DbPointRow> BuildPointRows(const std::vector<Measurement>& ms, uint64_t seed, const SeriesContext& ctx,
                                       std::vector<std::string>& dbOnlyNames) {
  const Site& site = *ctx.SiteRef;
  Rng rng(seed ^ 0x5EED0002ull);
  const int count = static_cast<int>(ms.size());
  const int planned = 2 + count / 50;  // with coordinates
  const int slots = planned + 1;       // and one without

  std::vector<DbPointRow> rows;
  rows.reserve(ms.size() + static_cast<size_t>(slots));
  std::unordered_map<std::string, size_t> rowOfName;
  int nextPlanned = 1;

  auto addPlanned = [&]() {
    DbPointRow row;
    row.Name = "T" + IntToStr(nextPlanned);
    row.PointType = kSamplePointTypeEntered;
    if (nextPlanned > planned) {
      // Staked out later; no coordinates stored yet.
      row.Code = "602";
      row.NullData = true;
    } else {
      row.Code = nextPlanned % 2 == 1 ? "601" : "tervezett";
      Measurement m;
      m.Name = row.Name;
      m.Code = 601;
      m.North = site.North + rng.Range(-120.0, 120.0);
      m.East = site.East + rng.Range(-120.0, 120.0);
      m.Elev = site.Elev + rng.Range(-3.0, 3.0);
      m.Epochs = 0;
      m.AntennaHeight = 0;
      SetGeodetic(m, site, rng);
      FinishMeasurement(m, count + nextPlanned, ctx);
      row.PointData = std::move(m.PointData);
      dbOnlyNames.push_back(row.Name);
    }
    ++nextPlanned;
    rows.push_back(std::move(row));
  };

  int slot = 0;
  for (int k = 0; k < count; ++k) {
    const Measurement& m = ms[static_cast<size_t>(k)];
    auto it = rowOfName.find(m.Name);
    if (it == rowOfName.end()) {
      DbPointRow row;
      row.Name = m.Name;
      row.Code = IntToStr(m.Code);
      row.PointType = m.Tilt ? kSamplePointTypeTilt : m.Check ? kSamplePointTypeCheck : kSamplePointTypeMeasured;
      row.DeleteSign = m.Deleted ? 1 : 0;
      row.PointData = m.PointData;
      rowOfName.emplace(m.Name, rows.size());
      rows.push_back(std::move(row));
    } else {
      DbPointRow& row = rows[it->second];
      if (m.Repeat) row.PointType = kSamplePointTypeRepeated;
      row.PointData = m.PointData;
    }
    while (slot < slots && k == (static_cast<int64_t>(slot) + 1) * count / (slots + 1)) {
      addPlanned();
      ++slot;
    }
  }
  while (slot < slots) {
    addPlanned();
    ++slot;
  }
  return rows;
}

// ---------------------------------------------------------------------------
// Drawing entities.

constexpr std::array<CadLayerRow, 6> kCadLayers = {{
    {1, "Épületek", static_cast<int32_t>(0xFFFF0000u)},
    {2, "Kerítések", static_cast<int32_t>(0xFF8B4513u)},
    {3, "Közművek", static_cast<int32_t>(0xFF0000FFu)},
    {4, "Feliratok", static_cast<int32_t>(0xFF000000u)},
    {5, "Utak", static_cast<int32_t>(0xFF808080u)},
    {6, "Növényzet", static_cast<int32_t>(0xFF00A000u)},
}};
constexpr int kUnknownLayerId = 99;

struct Xyz {
  double N, E, H;
};

std::string PolylineSimple(const std::vector<Xyz>& v) {  // types 1, 2, 3
  std::string b;
  PutI32(b, 1);                   // entity version
  PutF32(b, 0.25F);               // line width
  PutI32(b, static_cast<int32_t>(v.size()));
  for (const Xyz& p : v) {
    PutF64(b, p.N);
    PutF64(b, p.E);
    PutF64(b, p.H);
  }
  PutI32(b, 0);  // line type
  PutF64(b, 1.0);  // line type scale
  return b;
}

std::string PolylineWide(const std::vector<Xyz>& v) {  // type 13
  std::string b;
  PutI32(b, 2);
  PutF32(b, 0.35F);
  PutI32(b, static_cast<int32_t>(v.size()));
  PutI32(b, 0);  // flags
  int id = 1;
  for (const Xyz& p : v) {
    PutF64(b, p.N);
    PutF64(b, p.E);
    PutF64(b, p.H);
    PutI32(b, id++);  // vertex point number
    PutF32(b, 0.0F);  // bulge
  }
  PutI32(b, 0);
  PutF64(b, 1.0);
  return b;
}

std::string PolylinePacked(const std::vector<Xyz>& v) {  // type 54
  std::string b;
  PutI32(b, 3);
  PutF32(b, 0.18F);
  PutI32(b, 0);  // flags
  PutI32(b, static_cast<int32_t>(v.size()));
  int id = 1;
  for (const Xyz& p : v) {
    PutF64(b, p.N);
    PutF64(b, p.E);
    PutF64(b, p.H);
    PutI32(b, id++);
  }
  PutI32(b, 0);
  PutF64(b, 1.0);
  return b;
}

std::string CircleDetails(const Xyz& c, double radius) {  // type 7
  std::string b;
  PutI32(b, 1);
  PutF32(b, 0.25F);
  PutF64(b, c.N);
  PutF64(b, c.E);
  PutF64(b, c.H);
  PutF64(b, radius);
  PutF32(b, 0.25F);  // outline width
  PutI32(b, 0);      // fill
  PutI32(b, 0);
  return b;
}

std::string TextDetails(std::string_view text, double height, const Xyz& at) {  // type 4
  std::string b;
  PutI32(b, static_cast<int32_t>(text.size()));
  b.append(text);
  PutF64(b, height);
  PutF64(b, 0.0);  // rotation
  PutF64(b, at.N);
  PutF64(b, at.E);
  PutF64(b, at.H);
  PutU8(b, 1);  // alignment
  PutU8(b, 0);
  return b;
}

std::string HatchDetails(const Xyz& at) {  // a kind the report does not draw
  std::string b;
  PutI32(b, 1);
  PutF64(b, at.N);
  PutF64(b, at.E);
  PutF64(b, at.H);
  PutI32(b, 7);  // pattern
  PutF64(b, 0.5);
  return b;
}

std::vector<CadEntityRow> BuildEntities(int count, uint64_t seed, const Site& site) {
  Rng rng(seed ^ 0x5EED0003ull);
  std::vector<CadEntityRow> rows;
  rows.reserve(static_cast<size_t>(count));
  auto round3 = [](double v) { return RoundTo(v, 0.001); };
  for (int i = 0; static_cast<int>(rows.size()) < count; ++i) {
    const double bn = round3(site.North + rng.Range(-150.0, 150.0));
    const double be = round3(site.East + rng.Range(-150.0, 150.0));
    const double h = round3(site.Elev + rng.Range(-2.0, 2.0));
    const double w = round3(rng.Range(8.0, 16.0));
    const double d = round3(rng.Range(6.0, 12.0));
    CadEntityRow r;
    switch (i % 10) {
      case 0:  // building outline, closed by repeating its first corner; the layer's colour
        r.LayerId = 1;
        r.EntityType = 1;
        r.Details = PolylineSimple({{bn, be, h}, {bn, be + w, h}, {bn + d, be + w, h}, {bn + d, be, h}, {bn, be, h}});
        break;
      case 1:  // fence line with its own colour
        r.LayerId = 2;
        r.EntityType = 2;
        r.Color = static_cast<int32_t>(0xFFA0522Du);
        r.Details = PolylineSimple({{bn, be, h}, {bn + 12.5, be + 0.4, h + 0.1}, {bn + 25.1, be + 0.9, h + 0.2},
                                    {bn + 31.0, be + 7.3, h + 0.2}});
        break;
      case 2:  // kerb line
        r.LayerId = 5;
        r.EntityType = 3;
        r.Details = PolylineSimple({{bn, be, h}, {bn + 20.0, be + 5.0, h - 0.1}, {bn + 40.0, be + 12.0, h - 0.3}});
        break;
      case 3:  // utility line
        r.LayerId = 3;
        r.EntityType = 13;
        r.Color = static_cast<int32_t>(0xFF0000C8u);
        r.Details = PolylineWide({{bn, be, h - 1.2}, {bn + 15.0, be - 3.0, h - 1.3}, {bn + 32.0, be - 4.0, h - 1.5}});
        break;
      case 4:  // garden fence, closed
        r.LayerId = 2;
        r.EntityType = 54;
        r.Details = PolylinePacked({{bn, be, h}, {bn + d, be, h}, {bn + d, be + w, h + 0.3}, {bn + 0.0004, be - 0.0004, h}});
        break;
      case 5:  // tree crown
        r.LayerId = 6;
        r.EntityType = 7;
        r.Details = CircleDetails({bn, be, h}, round3(rng.Range(1.5, 4.0)));
        break;
      case 6:  // label of a building
        r.LayerId = 4;
        r.EntityType = 4;
        r.Details = TextDetails(i / 10 % 2 == 0 ? "Lakóház" : "Gazdasági épület", 1.0, {bn, be, h});
        break;
      case 7:  // label on a layer the drawing does not list
        r.LayerId = kUnknownLayerId;
        r.EntityType = 4;
        r.Details = TextDetails("Kerítés (drótfonat)", 0.8, {bn, be, h});
        break;
      case 8:  // manhole
        r.LayerId = 3;
        r.EntityType = 7;
        r.Color = static_cast<int32_t>(0xFF0000FFu);
        r.Details = CircleDetails({bn, be, h}, 0.4);
        break;
      default:  // hatch
        r.LayerId = 6;
        r.EntityType = 20;
        r.Details = HatchDetails({bn, be, h});
        break;
    }
    rows.push_back(std::move(r));
  }
  return rows;
}

// ---------------------------------------------------------------------------
// GIS polygons.

struct Ne {
  double N, E;
};

GisRow MakePolygon(const char* name, const char* description, const std::vector<Ne>& ring, double h) {
  GisRow row;
  if (name) row.Name = name; else row.NullName = true;
  if (description) row.Description = description; else row.NullDescription = true;
  double perimeter = 0, twiceArea = 0;
  for (size_t i = 0; i < ring.size(); ++i) {
    const Ne& a = ring[i];
    const Ne& b = ring[(i + 1) % ring.size()];
    perimeter += std::sqrt((b.N - a.N) * (b.N - a.N) + (b.E - a.E) * (b.E - a.E));
    twiceArea += a.E * b.N - b.E * a.N;
  }
  row.Perimeter = RoundTo(perimeter, 0.001);
  row.Area = RoundTo(std::fabs(twiceArea) / 2.0, 0.001);
  std::string& bytes = row.Coordinates;
  PutI32(bytes, static_cast<int32_t>(ring.size()));
  int id = 0;
  for (const Ne& p : ring) {
    PutI32(bytes, id++);
    PutF64(bytes, p.N);
    PutF64(bytes, p.E);
    PutF64(bytes, h);
  }
  return row;
}

std::vector<GisRow> BuildPolygons(int count, uint64_t seed, const Site& site) {
  Rng rng(seed ^ 0x5EED0004ull);
  std::vector<GisRow> rows;
  rows.reserve(static_cast<size_t>(count));
  auto r3 = [](double v) { return RoundTo(v, 0.001); };
  const double n0 = r3(site.North + rng.Range(-60.0, 60.0));
  const double e0 = r3(site.East + rng.Range(-60.0, 60.0));
  const double h = r3(site.Elev);
  // Counter-clockwise (east right, north up): the readers turn it round.
  rows.push_back(MakePolygon("Kert", "Pázsit és virágágyás",
                             {{n0, e0}, {n0, e0 + 18.4}, {n0 + 11.2, e0 + 21.0}, {n0 + 19.7, e0 + 9.3}, {n0 + 12.1, e0 - 2.6}},
                             h));
  // Clockwise rectangle.
  rows.push_back(MakePolygon("Parkoló", "Aszfalt burkolat",
                             {{n0 - 30.0, e0}, {n0 - 30.0 + 15.0, e0}, {n0 - 15.0, e0 + 25.0}, {n0 - 30.0, e0 + 25.0}}, h));
  // Nameless triangle without a description.
  rows.push_back(MakePolygon(nullptr, nullptr, {{n0 + 40.0, e0}, {n0 + 40.0, e0 + 9.0}, {n0 + 47.5, e0 + 4.0}}, h));
  rows.push_back(MakePolygon("Telek 4521/3", "Földrészlet határa",
                             {{n0 - 60.0, e0 - 40.0}, {n0 - 20.0, e0 - 41.5}, {n0 - 18.2, e0 - 10.0}, {n0 - 30.0, e0 - 4.1},
                              {n0 - 45.3, e0 - 6.0}, {n0 - 61.0, e0 - 20.0}},
                             h));
  // Two break points only: the field application keeps such unfinished areas,
  // the readers leave them out.
  rows.push_back(MakePolygon("Befejezetlen", "Két töréspont", {{n0 + 70.0, e0}, {n0 + 72.0, e0 + 5.0}}, h));
  for (int i = 0; static_cast<int>(rows.size()) < count; ++i) {
    const double pn = r3(n0 + 100.0 + (i / 20) * 35.0);
    const double pe = r3(e0 - 300.0 + (i % 20) * 30.0);
    const double w = r3(rng.Range(20.0, 28.0));
    const double d = r3(rng.Range(25.0, 33.0));
    const std::string name = "Telek " + IntToStr(4600 + i);
    if (i % 2 == 0)
      rows.push_back(MakePolygon(name.c_str(), "Földrészlet határa", {{pn, pe}, {pn + d, pe}, {pn + d, pe + w}, {pn, pe + w}}, h));
    else
      rows.push_back(MakePolygon(name.c_str(), "Földrészlet határa", {{pn, pe}, {pn, pe + w}, {pn + d, pe + w}, {pn + d, pe}}, h));
  }
  return rows;
}

// ---------------------------------------------------------------------------
// The database file.

class Database {
 public:
  explicit Database(const fs::path& file) : file_(file) {
    if (sqlite3_open_v2(PathToUtf8(file).c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) Fail();
  }
  ~Database() {
    if (db_) sqlite3_close(db_);
  }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  void Exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail();
  }
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) Fail();
    return stmt;
  }
  void Step(sqlite3_stmt* stmt) {
    if (sqlite3_step(stmt) != SQLITE_DONE) Fail();
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
  }
  void Close() {
    if (db_ && sqlite3_close(db_) != SQLITE_OK) Fail();
    db_ = nullptr;
  }
  [[noreturn]] void Fail() {
    const std::string reason = db_ ? sqlite3_errmsg(db_) : "sqlite";
    throw TFileError("Nem sikerült írni az adatbázist: " + PathToUtf8(file_) + " (" + reason + ")");
  }

 private:
  fs::path file_;
  sqlite3* db_ = nullptr;
};

class Statement {
 public:
  Statement(Database& db, const char* sql) : db_(db), stmt_(db.Prepare(sql)) {}
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void Int(int i, int64_t v) { Check(sqlite3_bind_int64(stmt_, i, v)); }
  void Real(int i, double v) { Check(sqlite3_bind_double(stmt_, i, v)); }
  // The bound bytes outlive the step that reads them (Run resets the
  // statement and clears the bindings), so SQLite need not copy them.
  void Text(int i, std::string_view v) {
    Check(sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), nullptr));
  }
  void Blob(int i, std::string_view v) {
    Check(sqlite3_bind_blob(stmt_, i, v.data(), static_cast<int>(v.size()), nullptr));
  }
  void Null(int i) { Check(sqlite3_bind_null(stmt_, i)); }
  void Run() { db_.Step(stmt_); }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK) db_.Fail();
  }
  Database& db_;
  sqlite3_stmt* stmt_;
};

void WriteDatabase(const fs::path& file, const ProjectData& data) {
  // Built beside the target and renamed over it, so a reader never sees half a
  // database and an older file never leaks tables into the new one.
  const fs::path part = file.parent_path() / PathFromUtf8(PathToUtf8(file.filename()) + ".part");
  std::error_code ec;
  fs::remove(part, ec);
  try {
    Database db(part);
    db.Exec("PRAGMA page_size=4096; PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
    db.Exec("BEGIN");
    db.Exec(
        "CREATE TABLE CoordinatePointTable (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT, Code TEXT, "
        "PointType INTEGER NOT NULL DEFAULT 0, DeleteSign INTEGER NOT NULL DEFAULT 0, PointData BLOB);"
        "CREATE TABLE CadLayerTable (ID INTEGER PRIMARY KEY, LayerName TEXT, LayerColor INTEGER, "
        "Visible INTEGER NOT NULL DEFAULT 1);"
        "CREATE TABLE CadEntityTable (ID INTEGER PRIMARY KEY AUTOINCREMENT, LayerID INTEGER, EntityType INTEGER, "
        "EntityColor INTEGER, ValueDetails BLOB);"
        "CREATE TABLE GisPolygonEntityTable_1 (ID INTEGER PRIMARY KEY AUTOINCREMENT, Field_0 TEXT, Field_1 TEXT, "
        "Field_2 REAL, Field_3 REAL, Coordinates BLOB);");
    {
      Statement ins(db,
                    "INSERT INTO CoordinatePointTable (Name, Code, PointType, DeleteSign, PointData) "
                    "VALUES (?1, ?2, ?3, ?4, ?5)");
      for (const DbPointRow& r : data.Points) {
        if (r.NullName) ins.Null(1); else ins.Text(1, r.Name);
        ins.Text(2, r.Code);
        ins.Int(3, r.PointType);
        ins.Int(4, r.DeleteSign);
        if (r.NullData) ins.Null(5); else ins.Blob(5, r.PointData);
        ins.Run();
      }
    }
    {
      Statement ins(db, "INSERT INTO CadLayerTable (ID, LayerName, LayerColor) VALUES (?1, ?2, ?3)");
      for (const CadLayerRow& l : kCadLayers) {
        ins.Int(1, l.Id);
        ins.Text(2, l.Name);
        ins.Int(3, l.Color);
        ins.Run();
      }
    }
    {
      Statement ins(db, "INSERT INTO CadEntityTable (LayerID, EntityType, EntityColor, ValueDetails) VALUES (?1, ?2, ?3, ?4)");
      for (const CadEntityRow& r : data.Entities) {
        ins.Int(1, r.LayerId);
        ins.Int(2, r.EntityType);
        ins.Int(3, r.Color);
        ins.Blob(4, r.Details);
        ins.Run();
      }
    }
    {
      Statement ins(db,
                    "INSERT INTO GisPolygonEntityTable_1 (Field_0, Field_1, Field_2, Field_3, Coordinates) "
                    "VALUES (?1, ?2, ?3, ?4, ?5)");
      for (const GisRow& r : data.Polygons) {
        if (r.NullName) ins.Null(1); else ins.Text(1, r.Name);
        if (r.NullDescription) ins.Null(2); else ins.Text(2, r.Description);
        ins.Real(3, r.Perimeter);
        ins.Real(4, r.Area);
        ins.Blob(5, r.Coordinates);
        ins.Run();
      }
    }
    db.Exec("COMMIT");
    db.Close();
  } catch (...) {
    fs::remove(part, ec);
    throw;
  }
  fs::rename(part, file, ec);
  if (ec) {
    fs::remove(part, ec);
    throw TFileError("Nem sikerült létrehozni a fájlt: " + PathToUtf8(file));
  }
}

// ---------------------------------------------------------------------------
// The raw observation files.

void AppendBaseRecord(std::string& out, const Station& s) {
  out += "HCBS,BSNMbase_";
  out += s.Name;
  out += ",BSWB";
  AppendFixed(out, s.Lat, 8);
  out += ",BSWL";
  AppendFixed(out, s.Lon, 8);
  out += ",BSWH";
  AppendFixed(out, s.Height, 3);
  out += "\r\n";
}

void AppendJobRecord(std::string& out, const std::string& project, const Moment& m) {
  out += "JB,NM";
  out += project;
  out += ",DT";
  AppendDateDmy(out, m.Day);
  out += ",TM";
  AppendTimeOfDay(out, m.Ms, false);
  out += "\r\n";
}

void AppendGridRecord(std::string& out, const Measurement& m) {
  out += "GS,PN";
  out += m.Name;
  out += ",N ";
  AppendFixed(out, m.North, 3);
  out += ",E ";
  AppendFixed(out, m.East, 3);
  out += ",EL ";
  AppendFixed(out, m.Elev, 3);
  out += ",--";
  AppendInt(out, m.Code);
  out += "\r\n";
}

std::string MountPointOf(const Station& s) { return std::string(s.Name) + "_RTCM32"; }

std::string BuildRawFile(const std::string& project, const std::vector<Measurement>& ms, const SeriesContext& ctx) {
  const Site& site = *ctx.SiteRef;
  std::string out;
  out.reserve(ms.size() * 480 + 512);
  AppendJobRecord(out, project, ms.empty() ? ctx.Start : ms.front().When);
  out += "MO,AD0,UN2,SF1.00000000,EC1,EO0.0,AU0\r\n";
  out += "--Lumetra G7 GNSS, S/N ";
  out += ctx.Serial;
  out += "\r\n--Koordináta-rendszer: EOV (HD72), magasság: EOMA\r\n";
  out += "AH,DC1,\r\n";
  int base = 0;
  for (const Measurement& m : ms) {
    if (m.NewDay) AppendJobRecord(out, project, m.When);
    if (m.Base != base) {
      out += "--Bázisállomás váltás: ";
      out += site.Bases[base].Name;
      out += " -> ";
      out += site.Bases[m.Base].Name;
      out += "\r\n";
      base = m.Base;
    }
    const Station& st = site.Bases[m.Base];
    out += "--GNSS Statistics RT: Obs=";
    AppendInt(out, m.Epochs);
    out += ", Solution=";
    out += m.Fixed ? "RTK Fixed" : "RTK Float";
    out += ", PDOPMax=";
    AppendFixed(out, m.PdopMax, 2);
    out += ", SVMin=";
    AppendInt(out, m.SvMin);
    out += ", StdDevH=";
    AppendFixed(out, m.StdDevH, 3);
    out += ", StdDevV=";
    AppendFixed(out, m.StdDevV, 3);
    out += ", MountPoint=";
    out += MountPointOf(st);
    out += "\r\n--Antenna: Desc=";
    out += kAntennaDesc;
    out += ", True=";
    AppendFixed(out, m.AntennaHeight, 3);
    out += "m\r\n";
    if (m.Tilt) {
      out += "--Tilt: Angle=";
      AppendFixed(out, m.TiltAngle, 1);
      out += ", Azimuth=";
      AppendFixed(out, m.TiltAzimuth, 1);
      out += "\r\n";
    }
    out += "EP,TM";
    AppendTimeOfDay(out, m.When.Ms, true);
    out += ",LA";
    AppendFixed(out, m.Lat, 8);
    out += ",LN";
    AppendFixed(out, m.Lon, 8);
    out += ",HT";
    AppendFixed(out, m.Height, 3);
    out += "\r\nHCRV,NALL";
    AppendInt(out, m.SatTracked);
    out += ",NGPS";
    AppendInt(out, m.SatTracked / 3 + 1);
    out += ",NGLO";
    AppendInt(out, m.SatTracked / 4);
    out += ",NGAL";
    AppendInt(out, m.SatTracked - m.SatTracked / 3 - 1 - m.SatTracked / 4);
    out += "\r\n";
    AppendBaseRecord(out, st);
    AppendGridRecord(out, m);
  }
  return out;
}

void AppendStationRecord(std::string& out, const Station& s) {
  out += "BP,PNbase_";
  out += s.Name;
  out += ",LA";
  AppendFixed(out, s.Lat, 8);
  out += ",LN";
  AppendFixed(out, s.Lon, 8);
  out += ",EL";
  AppendFixed(out, s.Height, 3);
  out += ",AG0.000,PA0.000,ATAPC,SRRTK,--";
  out += MountPointOf(s);
  out += "\r\n";
}

std::string BuildRw5File(const std::string& project, const std::vector<Measurement>& ms, const SeriesContext& ctx) {
  const Site& site = *ctx.SiteRef;
  std::string out;
  out.reserve(ms.size() * 420 + 512);
  AppendJobRecord(out, project, ms.empty() ? ctx.Start : ms.front().When);
  out += "MO,AD0,UN2,SF1.00000000,EC1,EO0.0,AU0\r\n";
  out += "--Lumetra G7 GNSS, S/N ";
  out += ctx.Serial;
  out += "\r\n--PDOP Avg: 0.00 Min: 0.00 Max: 0.00\r\n";  // before any point: not a point's figure
  int base = -1;
  for (const Measurement& m : ms) {
    if (m.Base != base) {
      AppendStationRecord(out, site.Bases[m.Base]);
      out += "--Number of Satellites Avg: 0.0 Min: 0 Max: 0\r\n";  // belongs to no point
      base = m.Base;
    }
    out += "GPS,PN";
    out += m.Name;
    out += ",LA";
    AppendFixed(out, m.Lat, 9);
    out += ",LN";
    AppendFixed(out, m.Lon, 9);
    out += ",EL";
    AppendFixed(out, m.Height, 3);
    out += ",--";
    AppendInt(out, m.Code);
    out += "\r\n--";
    AppendGridRecord(out, m);
    if (m.HasStats) {
      out += "--Valid Readings: ";
      AppendInt(out, m.Epochs);
      out += " of ";
      AppendInt(out, m.Epochs);
      out += "\r\n--Fixed Readings: ";
      AppendInt(out, m.Fixed ? m.Epochs : 0);
      out += " of ";
      AppendInt(out, m.Epochs);
      out += "\r\n--PDOP Avg: ";
      AppendFixed(out, m.PdopAvg, 2);
      out += " Min: ";
      AppendFixed(out, m.PdopMin, 2);
      out += " Max: ";
      AppendFixed(out, m.PdopMax, 2);
      out += "\r\n--AGE Avg: ";
      AppendFixed(out, m.AgeAvg, 1);
      out += " Min: ";
      AppendFixed(out, m.AgeMin, 1);
      out += " Max: ";
      AppendFixed(out, m.AgeMax, 1);
      out += "\r\n--Number of Satellites Avg: ";
      AppendFixed(out, m.SatAvg, 1);
      out += " Min: ";
      AppendInt(out, m.SatMin);
      out += " Max: ";
      AppendInt(out, m.SatMax);
      out += "\r\n";
    }
    out += "--DT";
    AppendDateDmy(out, m.When.Day);
    out += "\r\n--TM";
    AppendTimeOfDay(out, m.When.Ms, false);
    out += "\r\n";
  }
  return out;
}

// ---------------------------------------------------------------------------
// PNG without a compressor: stored deflate blocks inside the zlib stream.

uint32_t Crc32(std::string_view data, uint32_t crc = 0) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  crc = ~crc;
  for (char ch : data) crc = table[(crc ^ static_cast<unsigned char>(ch)) & 0xFFu] ^ (crc >> 8);
  return ~crc;
}

uint32_t Adler32(std::string_view data) {
  uint32_t a = 1, b = 0;
  for (char ch : data) {
    a = (a + static_cast<unsigned char>(ch)) % 65521u;
    b = (b + a) % 65521u;
  }
  return (b << 16) | a;
}

void AppendPngChunk(std::string& png, const char* type, std::string_view data) {
  PutU32(png, static_cast<uint32_t>(data.size()));
  const size_t start = png.size();
  png += type;
  png.append(data);
  PutU32(png, Crc32(std::string_view(png).substr(start)));
}

// ---------------------------------------------------------------------------
// Workspace pieces.

// Consecutive projects visit different towns: 4 and the number of sites have
// no common divisor, so the first nine projects are all in different places.
int SiteFor(int index, uint64_t seed) {
  const uint64_t n = kSites.size();
  return static_cast<int>((seed % n + static_cast<uint64_t>(index) * 4u) % n);
}

std::string ProjectNameFor(int index, uint64_t seed) {
  const int n = static_cast<int>(kSites.size());
  std::string name = kSites[static_cast<size_t>(SiteFor(index, seed))].ProjectName;
  if (index >= n) name += "_" + IntToStr(index / n + 1);
  return name;
}

std::string SerialFor(uint64_t seed, int which) {
  Rng rng(seed ^ (0x5E7A1000ull + static_cast<uint64_t>(which)));
  std::string s = "LG7";
  AppendInt(s, 24 + which);  // production year
  for (int i = 0; i < 5; ++i) s += static_cast<char>('0' + rng.Int(0, 9));
  return s;
}

std::string CodeLibraryIni() {
  std::string out;
  out += "[CodeLibraryCount]=1\r\n";
  out += "[CodeLibraryName1]=Lumetra kódtábla v33\r\n";
  out += "[CodeLibraryPath1]=@/Import/";
  out += kCodeTableStem;
  out += ".cdb\r\n";
  return out;
}

// Like WriteFileAtomic (temporary name, then rename) but without forcing the
// bytes to disk: generated data can always be generated again, and a large
// benchmark project would otherwise wait seconds for the disk.
void WriteGeneratedFile(const fs::path& path, std::string_view bytes) {
  const fs::path part = path.parent_path() / PathFromUtf8(PathToUtf8(path.filename()) + ".part");
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
      std::error_code ec;
      fs::remove(part, ec);
      throw TFileError("Nem sikerült írni a fájlt: " + PathToUtf8(path));
    }
  }
  std::error_code ec;
  fs::rename(part, path, ec);
  if (ec) {
    fs::remove(part, ec);
    throw TFileError("Nem sikerült létrehozni a fájlt: " + PathToUtf8(path));
  }
}

void EnsureFolder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !DirectoryExists(folder))
    throw TFileError("Nem sikerült létrehozni a mappát: " + PathToUtf8(folder) + (ec ? " (" + ec.message() + ")" : ""));
}

}  // namespace

// ---------------------------------------------------------------------------

const std::vector<std::string>& SampleSoftwareFolders() {
  static const std::vector<std::string> folders = {"SingularPad", "DiMapPro", "MeridianGNSS", "FORGEO", "NAVTRON"};
  return folders;
}

std::string SampleCodeTableText() {
  std::string out;
  for (const CodeEntry& c : kCodes) {
    const std::string_view name = c.Name;
    if (name.find(',') != std::string_view::npos) {
      out += '"';
      out += ReplaceAll(name, "\"", "\"\"");
      out += '"';
    } else {
      out += name;
    }
    out += ',';
    AppendInt(out, c.Code);
    out += "\r\n";
  }
  return out;
}

std::string SampleCodeTableBinary() {
  std::string out = "LUMETRA CODE LIBRARY";
  out.resize(32, '\0');
  PutU32(out, 33);  // table version
  PutU32(out, static_cast<uint32_t>(kCodes.size()));
  out.resize(128, '\0');
  for (const CodeEntry& c : kCodes) {
    const std::string_view name = c.Name;
    const std::string code = IntToStr(c.Code);
    // Behind the code: the symbol number and the drawing colour of the feature.
    const uint32_t rest = 8;
    PutU32(out, static_cast<uint32_t>(4 + name.size() + 4 + code.size() + rest));
    PutU32(out, static_cast<uint32_t>(name.size()));
    out.append(name);
    PutU32(out, static_cast<uint32_t>(code.size()));
    out.append(code);
    PutU32(out, static_cast<uint32_t>(c.Code % 64));
    PutU32(out, 0xFF000000u);
  }
  PutU32(out, 0);
  return out;
}

std::string SampleTinyPng(int width, int height, uint64_t seed) {
  width = std::clamp(width, 1, 512);
  height = std::clamp(height, 1, 512);
  Rng rng(seed ^ 0x9A7E0000ull);
  const int skyR = rng.Int(90, 160), skyG = rng.Int(150, 200), skyB = rng.Int(200, 250);
  const int grR = rng.Int(60, 120), grG = rng.Int(110, 170), grB = rng.Int(40, 80);
  const int horizon = height * rng.Int(35, 60) / 100;
  std::string raw;
  raw.reserve(static_cast<size_t>(height) * (static_cast<size_t>(width) * 3 + 1));
  for (int y = 0; y < height; ++y) {
    raw.push_back('\0');  // no filter
    for (int x = 0; x < width; ++x) {
      const bool sky = y < horizon;
      const int shade = sky ? y * 40 / std::max(1, horizon) : (x + y) % 7 * 4;
      const int r = (sky ? skyR : grR) + shade / 2;
      const int g = (sky ? skyG : grG) + shade / 3;
      const int b = (sky ? skyB : grB) - shade / 4;
      raw.push_back(static_cast<char>(std::clamp(r, 0, 255)));
      raw.push_back(static_cast<char>(std::clamp(g, 0, 255)));
      raw.push_back(static_cast<char>(std::clamp(b, 0, 255)));
    }
  }
  std::string z;
  z.push_back(static_cast<char>(0x78));
  z.push_back(static_cast<char>(0x01));
  for (size_t pos = 0; pos < raw.size() || pos == 0;) {
    const size_t len = std::min<size_t>(65535, raw.size() - pos);
    const bool last = pos + len >= raw.size();
    z.push_back(static_cast<char>(last ? 1 : 0));
    z.push_back(static_cast<char>(len & 0xFFu));
    z.push_back(static_cast<char>(len >> 8));
    z.push_back(static_cast<char>(~len & 0xFFu));
    z.push_back(static_cast<char>((~len >> 8) & 0xFFu));
    z.append(raw, pos, len);
    pos += len;
    if (last) break;
  }
  PutU32(z, Adler32(raw));

  std::string png = "\x89PNG\r\n\x1a\n";
  std::string ihdr;
  PutU32(ihdr, static_cast<uint32_t>(width));
  PutU32(ihdr, static_cast<uint32_t>(height));
  PutU8(ihdr, 8);  // bit depth
  PutU8(ihdr, 2);  // RGB
  PutU8(ihdr, 0);
  PutU8(ihdr, 0);
  PutU8(ihdr, 0);
  AppendPngChunk(png, "IHDR", ihdr);
  AppendPngChunk(png, "IDAT", z);
  AppendPngChunk(png, "IEND", "");
  return png;
}

std::string SamplePointData(int index, std::string_view name, std::string_view code, double north, double east,
                            double elev, double lat, double lon, double height, std::string_view receiverSerial) {
  PointRecord r;
  r.Index = index;
  r.Name = name;
  r.Code = code;
  r.North = north;
  r.East = east;
  r.Elev = elev;
  r.Lat = lat;
  r.Lon = lon;
  r.Height = height;
  r.Serial = receiverSerial;
  return BuildPointData(r);
}

long LastPlausibleCoordinatePair(std::string_view blob) {
  long found = -1;
  if (blob.size() < 16) return found;
  for (size_t p = 0; p + 16 <= blob.size(); ++p)
    if (Plausible(GetF64(blob, p)) && Plausible(GetF64(blob, p + 8))) found = static_cast<long>(p);
  return found;
}

namespace {

// The measuring day and the receiver of one project.
SeriesContext MakeSeriesContext(const SampleProjectOptions& options) {
  SeriesContext ctx;
  ctx.SiteRef = &SiteAt(options.Site);
  ctx.Serial = options.ReceiverSerial.empty() ? SerialFor(options.Seed, 0) : options.ReceiverSerial;
  if (options.Start > 0) {
    ctx.Start = MomentFrom(options.Start);
  } else {
    TDateTime jan1 = 0;
    TryEncodeDate(2024, 1, 1, jan1);
    Rng rng(options.Seed ^ 0x57A27000ull);
    ctx.Start.Day = NextWorkingDay(static_cast<int64_t>(jan1) + rng.Int(60, 280));
    ctx.Start.Ms = kDayStartMs + 1000LL * rng.Int(0, 2400);
  }
  return ctx;
}

// The measurements and the database rows of one project.
ProjectData BuildProjectData(int points, uint64_t seed, const SeriesContext& ctx,
                             std::vector<std::string>& databaseOnlyNames) {
  ProjectData data;
  data.Measurements = BuildMeasurements(points, seed, ctx);
  data.Points = BuildPointRows(data.Measurements, seed, ctx, databaseOnlyNames);
  data.Entities = BuildEntities(std::max(10, points / 10), seed, *ctx.SiteRef);
  data.Polygons = BuildPolygons(std::max(5, points / 100), seed, *ctx.SiteRef);
  return data;
}

// What a test may check the project against: counts and the names of the
// special cases.
void DescribeProject(const ProjectData& data, SampleProject& result) {
  result.RawRecords = static_cast<int>(data.Measurements.size());
  result.DatabaseRows = static_cast<int>(data.Points.size());
  result.CadEntities = static_cast<int>(data.Entities.size());
  result.GisPolygons = static_cast<int>(data.Polygons.size());
  int prevBase = data.Measurements.empty() ? 0 : data.Measurements.front().Base;
  for (const Measurement& m : data.Measurements) {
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
void SetProjectTimes(const ProjectData& data, uint64_t seed, SampleProject& result) {
  const Moment first = data.Measurements.front().When;
  const Moment last = data.Measurements.back().When;
  Rng rng(seed ^ 0x7173ull);
  Moment created = first;
  created.Ms = std::max<int64_t>(0, created.Ms - 60'000LL * rng.Int(5, 30));
  Moment modified = last;
  modified.Ms = std::min<int64_t>(86'399'000, modified.Ms + 60'000LL * rng.Int(5, 40));
  created.Ms -= created.Ms % 1000;
  modified.Ms -= modified.Ms % 1000;
  result.Created = created.Value();
  result.Modified = modified.Value();
}

// Data/<name>.raw and .rw5 as the kind asks, and surveydata.db.
void WriteProjectFiles(const fs::path& projectFolder, const std::string& name, SampleProjectKind kind,
                       const ProjectData& data, const SeriesContext& ctx, SampleProject& result) {
  EnsureFolder(projectFolder);
  if (kind != SampleProjectKind::DatabaseOnly) {
    const fs::path dataFolder = projectFolder / "Data";
    EnsureFolder(dataFolder);
    result.RawFile = dataFolder / PathFromUtf8(name + ".raw");
    WriteGeneratedFile(result.RawFile, BuildRawFile(name, data.Measurements, ctx));
    if (kind == SampleProjectKind::Full) {
      result.Rw5File = dataFolder / PathFromUtf8(name + ".rw5");
      WriteGeneratedFile(result.Rw5File, BuildRw5File(name, data.Measurements, ctx));
    }
  }
  result.DbFile = projectFolder / "surveydata.db";
  WriteDatabase(result.DbFile, data);
}

// Photos taken at points spread over the job, named by the phone's camera.
void WriteProjectImages(const fs::path& projectFolder, int images, const ProjectData& data, uint64_t seed) {
  const fs::path imageFolder = projectFolder / "Images";
  EnsureFolder(imageFolder);
  for (int i = 0; i < images; ++i) {
    const size_t at = data.Measurements.size() * static_cast<size_t>(i) / static_cast<size_t>(images);
    Moment shot = data.Measurements[at].When;
    shot.Ms = std::min<int64_t>(86'399'000, shot.Ms + 12'000);
    const TDateTimeParts p = DecodeDateTime(static_cast<double>(shot.Day));
    std::string file = "IMG_";
    AppendPadded(file, p.Year, 4);
    AppendPadded(file, p.Month, 2);
    AppendPadded(file, p.Day, 2);
    file += '_';
    AppendPadded(file, shot.Ms / 3'600'000, 2);
    AppendPadded(file, shot.Ms / 60'000 % 60, 2);
    AppendPadded(file, shot.Ms / 1000 % 60, 2);
    file += ".png";
    WriteGeneratedFile(imageFolder / file, SampleTinyPng(48, 32, seed + static_cast<uint64_t>(i)));
  }
}

// The application's own folders and settings: the code tables in Import and
// the code library settings in Config.
void WriteWorkspaceSettings(const fs::path& root) {
  EnsureFolder(root / "Project");
  EnsureFolder(root / "Config");
  EnsureFolder(root / "Import");
  WriteGeneratedFile(root / "Import" / (std::string(kCodeTableStem) + ".txt"), SampleCodeTableText());
  WriteGeneratedFile(root / "Import" / (std::string(kCodeTableStem) + ".cdb"), SampleCodeTableBinary());
  WriteGeneratedFile(root / "Config" / "ConfigCodeLibrary.ini", CodeLibraryIni());
}

// The i-th project of a workspace: a full one, one without .rw5 and one with
// only a database, then full ones again, started some working days apart.
SampleProjectOptions WorkspaceProjectOptions(const SampleOptions& options, int i, int64_t firstDay, Rng& rng) {
  SampleProjectOptions po;
  po.Name = ProjectNameFor(i, options.Seed);
  po.Points = options.Points;
  po.Seed = options.Seed + static_cast<uint64_t>(i) * 7919u;
  po.Site = SiteFor(i, options.Seed);
  po.Kind = i == 1 ? SampleProjectKind::NoRw5 : i == 2 ? SampleProjectKind::DatabaseOnly : SampleProjectKind::Full;
  po.ReceiverSerial = SerialFor(options.Seed, i % 2);
  Moment start;
  start.Day = NextWorkingDay(firstDay + static_cast<int64_t>(i) * 11 + rng.Int(0, 4));
  start.Ms = kDayStartMs + 1000LL * rng.Int(0, 3000);
  po.Start = start.Value();
  po.Images = po.Kind == SampleProjectKind::Full ? 3 : po.Kind == SampleProjectKind::NoRw5 ? 2 : 1;
  return po;
}

// The project list: name, coordinate system, last change, creation. The
// application keeps lines of projects deleted since, so one is added.
std::string ProjectInfoText(const std::vector<SampleProject>& projects, int64_t firstDay) {
  std::string info;
  for (const SampleProject& p : projects) {
    info += p.Name;
    info += ",EOV,";
    AppendDateTimeIso(info, MomentFrom(p.Modified));
    info += ',';
    AppendDateTimeIso(info, MomentFrom(p.Created));
    info += "\r\n";
  }
  Moment gone;
  gone.Day = firstDay - 30;
  gone.Ms = 9 * 3'600'000 + 12 * 60'000;
  Moment gone2 = gone;
  gone2.Ms += 5 * 3'600'000;
  info += "Regi_felmeres_torolt,EOV,";
  AppendDateTimeIso(info, gone2);
  info += ',';
  AppendDateTimeIso(info, gone);
  info += "\r\n";
  return info;
}

}  // namespace

SampleProject GenerateSampleProject(const fs::path& projectFolder, const SampleProjectOptions& options) {
  if (projectFolder.empty()) throw std::invalid_argument("empty project folder");
  if (options.Points < 1 || options.Points > kSampleMaxPoints) throw std::invalid_argument("points out of range");
  const std::string name = options.Name.empty() ? PathToUtf8(projectFolder.filename()) : options.Name;
  if (name.empty() || name.find_first_of("/\\") != std::string::npos || name == "." || name == "..")
    throw std::invalid_argument("bad project name");

  const SeriesContext ctx = MakeSeriesContext(options);
  const uint64_t seed = options.Seed * 1000003ull + static_cast<uint64_t>(options.Site);
  SampleProject result;
  const ProjectData data = BuildProjectData(options.Points, seed, ctx, result.DatabaseOnlyNames);

  result.Name = name;
  result.DisplayName = PathToUtf8(projectFolder.filename());
  result.Folder = projectFolder;
  result.Kind = options.Kind;
  result.ReceiverSerial = ctx.Serial;
  DescribeProject(data, result);
  SetProjectTimes(data, seed, result);

  WriteProjectFiles(projectFolder, name, options.Kind, data, ctx, result);
  const int images = std::clamp(options.Images, 0, 50);
  if (images > 0) {
    WriteProjectImages(projectFolder, images, data, seed);
    result.Images = images;
  }
  return result;
}

SampleWorkspace GenerateSampleWorkspace(const SampleOptions& options) {
  if (options.OutDir.empty()) throw std::invalid_argument("empty output folder");
  if (options.Projects < 1 || options.Projects > kSampleMaxProjects) throw std::invalid_argument("projects out of range");
  if (options.Points < 1 || options.Points > kSampleMaxPoints) throw std::invalid_argument("points out of range");
  const auto& folders = SampleSoftwareFolders();
  if (std::find(folders.begin(), folders.end(), options.SoftwareFolder) == folders.end())
    throw std::invalid_argument("unsupported software folder");

  SampleWorkspace ws;
  ws.Root = options.OutDir / PathFromUtf8(options.SoftwareFolder);
  WriteWorkspaceSettings(ws.Root);

  TDateTime jan1 = 0;
  TryEncodeDate(2024, 1, 1, jan1);
  Rng rng(options.Seed ^ 0xB00C0000ull);
  const int64_t firstDay = static_cast<int64_t>(jan1) + 40 + static_cast<int64_t>(options.Seed % 150);

  for (int i = 0; i < options.Projects; ++i) {
    const SampleProjectOptions po = WorkspaceProjectOptions(options, i, firstDay, rng);
    // The second project sits in a year folder, as surveyors group older jobs.
    std::string display = po.Name;
    if (i == 1) {
      const int64_t startDay = MomentFrom(po.Start).Day;
      display = IntToStr(DecodeDateTime(static_cast<double>(startDay)).Year) + "/" + po.Name;
    }
    SampleProject p = GenerateSampleProject((ws.Root / "Project" / PathFromUtf8(display)).make_preferred(), po);
    p.DisplayName = display;
    ws.Projects.push_back(std::move(p));
  }

  WriteGeneratedFile(ws.Root / "Config" / "projectInfo.ini", ProjectInfoText(ws.Projects, firstDay));
  return ws;
}

}  // namespace velmaro
