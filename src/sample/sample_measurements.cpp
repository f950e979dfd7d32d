/*
 * Generates a project's measurements along a random walk across the site, and the database point
 * rows built from them. BuildMeasurements advances time and position step by step with one TRng,
 * choosing by index whether a point is a repeat, a check or a new detail. It then fills in quality
 * figures, geodetic coordinates and the binary PointData blob. FinishMeasurement and
 * LastPlausibleCoordinatePair together make sure that a byte-by-byte scan for coordinates finds
 * each point's own grid pair at kPointDataCoordOffset. BuildPointRows gives one row per point name
 * and inserts planned points among the rows.
 */
#include "sample/sample_measurements.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "common/number_format.hpp"
#include "common/text.hpp"
#include "sample/sample_codes.hpp"
#include "sample/sample_encoding.hpp"
#include "sample/sample_random.hpp"
#include "sample/sample_workspace.hpp"

namespace velmaro::sample {
namespace {

// Sixteen headings as unit vectors (north, east), so the walk needs no libm.
constexpr std::array<std::pair<double, double>, 16> kHeadings = {{
    {1.0, 0.0},
    {0.9238795, 0.3826834},
    {0.7071068, 0.7071068},
    {0.3826834, 0.9238795},
    {0.0, 1.0},
    {-0.3826834, 0.9238795},
    {-0.7071068, 0.7071068},
    {-0.9238795, 0.3826834},
    {-1.0, 0.0},
    {-0.9238795, -0.3826834},
    {-0.7071068, -0.7071068},
    {-0.3826834, -0.9238795},
    {0.0, -1.0},
    {0.3826834, -0.9238795},
    {0.7071068, -0.7071068},
    {0.9238795, -0.3826834},
}};

double GetF64(std::string_view blob, size_t offset) {
  uint64_t bits = 0;
  // The eight bytes are read most significant first, then reinterpreted as a double. The caller
  // must leave 8 bytes after offset.
  for (size_t i = 0; i < 8; ++i) bits = (bits << 8) | static_cast<unsigned char>(blob[offset + i]);
  return std::bit_cast<double>(bits);
}

// Only values strictly between 1000 and 1,000,000 count as grid coordinates.
bool Plausible(double v) { return v > 1000.0 && v < 1000000.0; }

// ---------------------------------------------------------------------------
// The "PointData" blob.

struct TPointRecord {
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

// This is where BuildPointData writes North, the offset FinishMeasurement expects the scan to
// report.
constexpr size_t kPointDataCoordOffset = 124;
// Shorter blobs are padded with zero bytes up to this size.
constexpr size_t kPointDataMinSize = 216;

std::string BuildPointData(const TPointRecord& r) {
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
  // The fix state is stored as the integer 4 for fixed and 5 otherwise.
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
  // A zero tail cannot look plausible, because zero bytes read as 0.0, which Plausible rejects.
  if (b.size() < kPointDataMinSize) b.append(kPointDataMinSize - b.size(), '\0');
  return b;
}

// ---------------------------------------------------------------------------
// The generated series of one project.

// Rounds the point to millimetres and keeps its blob such that the last
// plausible coordinate pair is the point's own. A misaligned pair of doubles
// inside the coordinates can look plausible by chance; a millimetre shift of
// the easting moves it away.
void FinishMeasurement(TMeasurement& m, int index, const TSeriesContext& ctx) {
  m.North = RoundTo(m.North, 0.001);
  m.Elev = RoundTo(m.Elev, 0.001);
  m.East = RoundTo(m.East, 0.001);
  const std::string codeText = IntToStr(m.Code);
  // Each attempt rebuilds the blob with the easting 1 mm further east. There are at most 32
  // attempts.
  for (int attempt = 0; attempt < 32; ++attempt) {
    TPointRecord r;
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
    // If a later offset also reads as a plausible pair, the blob is rejected and the easting is
    // nudged.
    if (LastPlausibleCoordinatePair(m.PointData) == static_cast<long>(kPointDataCoordOffset)) return;
    m.East = RoundTo(m.East + 0.001, 0.001);
  }
}

void SetGeodetic(TMeasurement& m, const TSite& site, TRng& rng) {
  // The conversion is linear, by offsets from the site's reference point, with the
  // metres-per-degree factors given by the site.
  m.Lat = site.Lat + (m.North - site.North) / kMetresPerDegreeLat;
  m.Lon = site.Lon + (m.East - site.East) / site.MetresPerDegreeLon;
  // The ellipsoidal height adds the site's undulation and up to ±2 cm of noise.
  m.Height = m.Elev + site.Undulation + rng.Range(-0.02, 0.02);
}

// The order of rng calls here fixes every later random value, so reordering them changes all
// generated data for a seed.
void SetQuality(TMeasurement& m, int k, TRng& rng) {
  m.Epochs = rng.Int(3, 10);
  // Every 29th point is float, starting at index 27 (27, 56, 85...); float points get much larger
  // standard deviations.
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
  // Statistics are missing for index 14 and every 31st point after it.
  m.HasStats = k % 31 != 14;
  // The floors keep PdopMin <= PdopAvg <= PdopMax, because PdopMax is at least 1.3.
  m.PdopAvg = RoundTo(std::max(1.0, m.PdopMax - rng.Range(0.05, 0.40)), 0.01);
  m.PdopMin = RoundTo(std::max(0.9, m.PdopAvg - rng.Range(0.05, 0.30)), 0.01);
  m.AgeMin = 1.0;
  m.AgeMax = static_cast<double>(rng.Int(1, 3));
  m.AgeAvg = RoundTo(rng.Range(m.AgeMin, m.AgeMax), 0.1);
  m.SatMin = m.SvMin;
  m.SatMax = m.SvMin + rng.Int(1, 4);
  m.SatAvg = RoundTo(rng.Range(m.SatMin, m.SatMax), 0.1);
}

}  // namespace

std::vector<TMeasurement> BuildMeasurements(int count, uint64_t seed, const TSeriesContext& ctx) {
  const TSite& site = *ctx.SiteRef;
  // The XOR keeps this stream apart from BuildPointRows' for the same seed.
  TRng rng(seed ^ 0x5EED0001ull);
  std::vector<TMeasurement> out;
  out.reserve(static_cast<size_t>(count));

  // The walk stays within ±bound metres of the site: 150 m for few points, 200 m for 500, and at
  // most 3000 m.
  const double bound = std::min(3000.0, 150.0 + count / 10.0);
  double n = site.North + rng.Range(-40.0, 40.0);
  double e = site.East + rng.Range(-40.0, 40.0);
  double elev = site.Elev + rng.Range(-2.0, 2.0);
  int heading = rng.Int(0, 15);
  int nextNumber = 1001;
  int checkCount = 0;
  // With fewer than four points the base never changes, because no index reaches count.
  const int baseChangeAt = count >= 4 ? count / 2 : count;
  std::vector<int> checkTargets;  // ordinary, not deleted points so far
  TMoment when = ctx.Start;

  for (int k = 0; k < count; ++k) {
    TMeasurement m;
    if (k > 0) {
      // Consecutive points are 25 to about 76 s apart. Past kDayEndMs the walk moves to the next
      // working day, shortly after kDayStartMs.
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

    const TMeasurement* prev = out.empty() ? nullptr : &out.back();
    // A repeat needs a plain previous point, so two repeats never follow each other.
    const bool canRepeat = prev && !prev->Repeat && !prev->Check && !prev->Deleted && !prev->Tilt;
    // Repeats take priority over checks: at index 22 both rules match, and it becomes a repeat if
    // allowed. Neither kind moves the walk or uses up a point number.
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
      // The target is chosen from the last 20 (or fewer) ordinary, non-deleted points.
      const int span = std::min<int>(20, static_cast<int>(checkTargets.size()));
      const TMeasurement& target =
          out[static_cast<size_t>(checkTargets[checkTargets.size() - 1 - static_cast<size_t>(rng.Int(0, span - 1))])];
      m.Name = "E" + IntToStr(++checkCount);
      m.Code = kSampleCheckCode;
      m.North = target.North + rng.Range(-0.04, 0.04);
      m.East = target.East + rng.Range(-0.04, 0.04);
      m.Elev = target.Elev + rng.Range(-0.05, 0.05);
      m.AntennaHeight = 1.8;
    } else {
      // The heading turns by at most one sixteenth per step; adding 16 keeps the modulo
      // non-negative.
      heading = (heading + rng.Int(-1, 1) + 16) % 16;
      const double step = rng.Range(4.0, 18.0);
      // Details are measured where they are, not on a straight line.
      n += kHeadings[static_cast<size_t>(heading)].first * step + rng.Range(-1.5, 1.5);
      e += kHeadings[static_cast<size_t>(heading)].second * step + rng.Range(-1.5, 1.5);
      // Crossing the bound reverses the heading by 180 degrees and clamps the position back to the
      // boundary.
      if (std::fabs(n - site.North) > bound || std::fabs(e - site.East) > bound) {
        heading = (heading + 8) % 16;  // turn back towards the site
        n = std::clamp(n, site.North - bound, site.North + bound);
        e = std::clamp(e, site.East - bound, site.East + bound);
      }
      elev = std::clamp(elev + rng.Range(-0.35, 0.35), site.Elev - 8.0, site.Elev + 8.0);
      m.Name = IntToStr(nextNumber++);
      // The first point always gets code 1; later ones draw from kDetailCodes.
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
      // Only new, non-deleted detail points can become check targets.
      if (!m.Deleted) checkTargets.push_back(k);
    }
    SetGeodetic(m, site, rng);
    FinishMeasurement(m, k + 1, ctx);
    out.push_back(std::move(m));
  }
  return out;
}

std::vector<TDbPointRow> BuildPointRows(const std::vector<TMeasurement>& ms, uint64_t seed, const TSeriesContext& ctx,
                                        std::vector<std::string>& dbOnlyNames) {
  const TSite& site = *ctx.SiteRef;
  TRng rng(seed ^ 0x5EED0002ull);
  const int count = static_cast<int>(ms.size());
  // For example, with 100 measurements there are 4 planned points with coordinates (T1..T4) and T5
  // without.
  const int planned = 2 + count / 50;  // with coordinates
  const int slots = planned + 1;       // and one without

  std::vector<TDbPointRow> rows;
  rows.reserve(ms.size() + static_cast<size_t>(slots));
  // This maps each name to its index in rows, which stays valid as rows grows.
  std::unordered_map<std::string, size_t> rowOfName;
  int nextPlanned = 1;

  auto addPlanned = [&]() {
    TDbPointRow row;
    row.Name = "T" + IntToStr(nextPlanned);
    row.PointType = kSamplePointTypeEntered;
    if (nextPlanned > planned) {
      // Staked out later; no coordinates stored yet.
      row.Code = "602";
      row.NullData = true;
    } else {
      // Odd planned numbers get code "601", even ones a text code. Both are generated with code
      // 601 inside the blob.
      row.Code = nextPlanned % 2 == 1 ? "601" : "tervezett";
      TMeasurement m;
      m.Name = row.Name;
      m.Code = 601;
      m.North = site.North + rng.Range(-120.0, 120.0);
      m.East = site.East + rng.Range(-120.0, 120.0);
      m.Elev = site.Elev + rng.Range(-3.0, 3.0);
      m.Epochs = 0;
      m.AntennaHeight = 0;
      SetGeodetic(m, site, rng);
      // Blob indices continue after the measurements: count+1, count+2...
      FinishMeasurement(m, count + nextPlanned, ctx);
      row.PointData = std::move(m.PointData);
      // Only planned points with coordinates are reported as existing in the database alone.
      dbOnlyNames.push_back(row.Name);
    }
    ++nextPlanned;
    rows.push_back(std::move(row));
  };

  int slot = 0;
  for (int k = 0; k < count; ++k) {
    const TMeasurement& m = ms[static_cast<size_t>(k)];
    auto it = rowOfName.find(m.Name);
    if (it == rowOfName.end()) {
      TDbPointRow row;
      row.Name = m.Name;
      row.Code = IntToStr(m.Code);
      row.PointType = m.Tilt ? kSamplePointTypeTilt : m.Check ? kSamplePointTypeCheck : kSamplePointTypeMeasured;
      row.DeleteSign = m.Deleted ? 1 : 0;
      row.PointData = m.PointData;
      rowOfName.emplace(m.Name, rows.size());
      rows.push_back(std::move(row));
    } else {
      TDbPointRow& row = rows[it->second];
      // The row keeps its first position; a repeat only marks it and replaces its blob with the
      // newer one.
      if (m.Repeat) row.PointType = kSamplePointTypeRepeated;
      row.PointData = m.PointData;
    }
    // The slots are spread over the measurements: with 100 measurements and 5 slots they follow
    // indices 16, 33, 50, 66 and 83. The while loop allows several slots after one measurement
    // when count is small.
    while (slot < slots && k == (static_cast<int64_t>(slot) + 1) * count / (slots + 1)) {
      addPlanned();
      ++slot;
    }
  }
  // Slots the loop did not reach, all of them when there are no measurements, are appended at the
  // end.
  while (slot < slots) {
    addPlanned();
    ++slot;
  }
  return rows;
}

}  // namespace velmaro::sample

namespace velmaro {

using namespace sample;

std::string SamplePointData(int index, std::string_view name, std::string_view code, double north, double east,
                            double elev, double lat, double lon, double height, std::string_view receiverSerial) {
  TPointRecord r;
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
  // Every byte offset is tried, not just multiples of 8. The result is the last match, or -1 if
  // there is none.
  for (size_t p = 0; p + 16 <= blob.size(); ++p)
    if (Plausible(GetF64(blob, p)) && Plausible(GetF64(blob, p + 8))) found = static_cast<long>(p);
  return found;
}

}  // namespace velmaro
