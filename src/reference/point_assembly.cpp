#include "reference/point_assembly.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

#include "common/date_time.hpp"
#include "common/file_io.hpp"
#include "common/number_format.hpp"
#include "platform/memory_hints.hpp"

namespace velmaro {

namespace {

// Two hours as the controller stores it: the single-precision value of 1/12.
// Hungarian summer time; winter time is one hour, exactly 1/24 day.
constexpr double kUtcOffsetDays = 0.0833333358168602;
constexpr double kWinterUtcOffsetDays = 1.0 / 24.0;

// Point types with a fixed meaning here.
constexpr int32_t kPointTypeTilt = 6;       // measured with tilt compensation
constexpr int32_t kPointTypeRepeated = 15;  // replaces the measurement stored just before it

// A check measurement is matched only to a point at most this far away (m).
constexpr double kCheckRadius = 2.0;

// What a report point made from a raw point lacks, though its fields read 0
// for it; kept beside the list (one byte a point) rather than in each point.
constexpr uint8_t kNoPosition = 1;      // its point line gave no usable N, E or EL
constexpr uint8_t kNoTime = 2;          // no epoch gave it a time of day
using TRawGaps = std::vector<uint8_t>;  // by index into the report points; none for database points

uint8_t GapsOf(const TRawPoint& r) {
  return static_cast<uint8_t>((r.PositionUnreadable ? kNoPosition : 0) | (r.TimeMissing ? kNoTime : 0));
}

bool HasGap(const TRawGaps& gaps, size_t index, uint8_t gap) { return index < gaps.size() && (gaps[index] & gap) != 0; }

// Large arrays here are written once, front to back. On Linux, transparent
// huge pages spare most of the page faults of touching them for the first
// time, which otherwise cost more than filling them.
void AdviseLargeBuffer(const void* data, size_t bytes) {
  constexpr size_t kHugePage = size_t{1} << 21;
  if (data == nullptr || bytes < 4 * kHugePage) return;
  AdviseHugePages(data, bytes);
}

template <typename T>
void ReserveLarge(std::vector<T>& v, size_t count) {
  v.reserve(count);
  AdviseLargeBuffer(v.data(), v.capacity() * sizeof(T));
}

// A fresh vector of `count` default values, advised before it is filled.
template <typename T>
std::vector<T> MakeLarge(size_t count) {
  std::vector<T> v;
  ReserveLarge(v, count);
  v.resize(count);
  return v;
}

// The power of two (at least 16) that holds `entries` at a load of at most
// 0.7, and its logarithm.
size_t TableCapacity(size_t entries, unsigned& bits) {
  size_t capacity = 16;
  bits = 4;
  while (capacity * 7 < entries * 10) {
    capacity <<= 1;
    ++bits;
  }
  return capacity;
}

// A set of names compared without regard to ASCII case, holding views into
// arrays that outlive it. Open addressing keeps a million names in a few flat
// arrays instead of a million nodes.
class TNoCaseNameSet {
 public:
  explicit TNoCaseNameSet(size_t expected) { Rehash(expected); }

  // Inserts name(i) for i in [0, count) and calls added(i) for each name that
  // was not yet present in any letter case. Slots are prefetched a block ahead, as the inserts themselves are
  // nothing but waiting for memory.
  template <typename NameFn, typename AddedFn>
  void InsertAll(size_t count, NameFn&& name, AddedFn&& added) {
    constexpr size_t kBlock = 16;
    std::array<uint64_t, kBlock> hashes{};
    for (size_t first = 0; first < count; first += kBlock) {
      const size_t n = std::min(kBlock, count - first);
      for (size_t b = 0; b < n; ++b) {
        hashes[b] = HashNoCase(name(first + b));
#if defined(__GNUC__)
        __builtin_prefetch(&slots_[SlotOf(hashes[b])]);
#endif
      }
      for (size_t b = 0; b < n; ++b)
        if (InsertHashed(name(first + b), hashes[b])) added(first + b);
    }
  }

 private:
  bool InsertHashed(std::string_view name, uint64_t hash) {
    if (name.data() == nullptr) name = std::string_view("", 0);
    for (size_t i = SlotOf(hash);; i = (i + 1) & mask_) {
      TSlot& slot = slots_[i];
      if (slot.Name.data() == nullptr) {
        slot = {name, hash};
        if (++count_ * 10 > slots_.size() * 7) Rehash(count_ * 2);  // doubles
        return true;
      }
      if (slot.Hash == hash && EqualsNoCase(slot.Name, name)) return false;
    }
  }

  struct TSlot {
    std::string_view Name;  // data() == nullptr: free
    uint64_t Hash = 0;
  };

  size_t SlotOf(uint64_t hash) const { return static_cast<size_t>((hash * 0x9E3779B97F4A7C15ull) >> shift_); }

  void Rehash(size_t expected) {
    unsigned bits = 4;
    const size_t capacity = TableCapacity(expected, bits);
    std::vector<TSlot> old = std::exchange(slots_, MakeLarge<TSlot>(capacity));
    mask_ = capacity - 1;
    shift_ = 64 - bits;
    for (const TSlot& slot : old) {
      if (slot.Name.data() == nullptr) continue;
      size_t i = SlotOf(slot.Hash);
      while (slots_[i].Name.data() != nullptr) i = (i + 1) & mask_;
      slots_[i] = slot;
    }
  }

  std::vector<TSlot> slots_;
  size_t mask_ = 0;
  unsigned shift_ = 60;
  size_t count_ = 0;
};

// ---- Check point matching ---------------------------------------------------
//
// Every check point is registered in the 2 m grid cells that can hold a point
// within 2 m of it; then one pass over the list in order looks each point's
// own cell up and offers the point to the check points registered there. As
// the pass runs in list order, a strictly nearer point is the only one that
// replaces a check point's best, so ties stay with the first in list order.
//
// Cells are the floor of coordinate / 2 kept as a double, so every finite
// coordinate, however large, has a cell. A NaN or infinite coordinate is never
// within 2 m of anything, so such points take no part.

double CellOf(double coordinate) {
  // + 0.0 turns -0.0 into 0.0, so that equal cells have equal bits.
  return std::floor(coordinate / kCheckRadius) + 0.0;
}

// Cells are integer-valued doubles; the next one is one higher, or the next
// representable double where doubles are spaced wider than 1.
double NextCell(double cell) {
  const double next = cell + 1.0;
  return next > cell ? next : std::nextafter(cell, std::numeric_limits<double>::infinity());
}

// The cells that can hold a point whose computed distance is at most 2 m. The
// reach is a hair wider than the radius so that rounding in the distance
// formula cannot put a matching point outside them. At most 4 cells for
// ordinary coordinates, 3 where doubles are spaced 2 or wider.
void CellRange(double coordinate, double& first, double& last) {
  constexpr double kReach = kCheckRadius + 1e-9;
  first = CellOf(coordinate - kReach);
  last = CellOf(coordinate + kReach);
}
constexpr int kMaxCellsPerAxis = 8;

class TCellTable {
 public:
  static constexpr uint32_t kNone = std::numeric_limits<uint32_t>::max();

  explicit TCellTable(size_t expectedCells) { Rehash(expectedCells); }

  // The list head of a cell, created empty when missing; valid until the
  // next call.
  uint32_t& Head(double north, double east) {
    if ((count_ + 1) * 10 > slots_.size() * 7) Rehash(count_ * 2);
    for (size_t i = SlotOf(north, east);; i = (i + 1) & mask_) {
      TSlot& slot = slots_[i];
      if (!slot.Used) {
        slot = {north, east, kNone, true};
        ++count_;
        return slot.Head;
      }
      if (slot.North == north && slot.East == east) return slot.Head;
    }
  }

  void Prefetch(double north, double east) const {
#if defined(__GNUC__)
    __builtin_prefetch(&slots_[SlotOf(north, east)]);
#else
    (void)north;
    (void)east;
#endif
  }

  // The list head of a cell, or nullptr.
  uint32_t* Find(double north, double east) {
    for (size_t i = SlotOf(north, east);; i = (i + 1) & mask_) {
      TSlot& slot = slots_[i];
      if (!slot.Used) return nullptr;
      if (slot.North == north && slot.East == east) return &slot.Head;
    }
  }

 private:
  struct TSlot {
    double North = 0;
    double East = 0;
    uint32_t Head = kNone;
    bool Used = false;
  };

  size_t SlotOf(double north, double east) const {
    const uint64_t h =
        std::bit_cast<uint64_t>(north) * 0x9E3779B97F4A7C15ull ^ std::bit_cast<uint64_t>(east) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<size_t>((h ^ (h >> 29)) * 0x9E3779B97F4A7C15ull >> shift_);
  }

  void Rehash(size_t expectedCells) {
    unsigned bits = 4;
    const size_t capacity = TableCapacity(expectedCells, bits);
    std::vector<TSlot> old = std::exchange(slots_, MakeLarge<TSlot>(capacity));
    mask_ = capacity - 1;
    shift_ = 64 - bits;
    for (const TSlot& slot : old) {
      if (!slot.Used) continue;
      size_t i = SlotOf(slot.North, slot.East);
      while (slots_[i].Used) i = (i + 1) & mask_;
      slots_[i] = slot;
    }
  }

  std::vector<TSlot> slots_;
  size_t mask_ = 0;
  unsigned shift_ = 60;
  size_t count_ = 0;
};

void MatchCheckPoints(TSurveyPointArray& points, const TRawGaps& gaps) {
  struct TCheck {
    uint32_t Index;  // in points
    int64_t Best = -1;
    double BestDistance = 0;
    bool Done = false;  // an exact hit: nothing later in the list can win
  };
  std::vector<TCheck> checks;
  // A point without a position of its own is neither checked nor a reference:
  // its 0 / 0 would compare as if it had been measured there.
  const auto usable = [&](size_t i) {
    return std::isfinite(points[i].North) && std::isfinite(points[i].East) && !HasGap(gaps, i, kNoPosition);
  };
  for (size_t i = 0; i < points.size(); ++i)
    if (points[i].IsCheckPoint && usable(i)) checks.push_back({static_cast<uint32_t>(i)});
  if (checks.empty()) return;

  struct TRegistration {
    uint32_t Check;
    uint32_t Next;
  };
  std::vector<TRegistration> registrations;
  ReserveLarge(registrations, checks.size() * 9);
  TCellTable cells(checks.size() * 9);
  for (uint32_t k = 0; k < checks.size(); ++k) {
    const TSurveyPoint& c = points[checks[k].Index];
    double firstNorth = 0, lastNorth = 0, firstEast = 0, lastEast = 0;
    CellRange(c.North, firstNorth, lastNorth);
    CellRange(c.East, firstEast, lastEast);
    int stepsNorth = 0;
    for (double cn = firstNorth; cn <= lastNorth && stepsNorth < kMaxCellsPerAxis; cn = NextCell(cn), ++stepsNorth) {
      int stepsEast = 0;
      for (double ce = firstEast; ce <= lastEast && stepsEast < kMaxCellsPerAxis; ce = NextCell(ce), ++stepsEast) {
        uint32_t& head = cells.Head(cn + 0.0, ce + 0.0);
        registrations.push_back({k, head});
        head = static_cast<uint32_t>(registrations.size() - 1);
      }
    }
  }

  // Cells of a block of points are computed and prefetched ahead: almost
  // every lookup finds an empty cell, so the pass is bound by memory latency.
  constexpr size_t kBlock = 16;
  std::array<std::pair<double, double>, kBlock> blockCells{};
  for (size_t i = 0; i < points.size(); ++i) {
    const size_t b = i % kBlock;
    if (b == 0) {
      for (size_t j = i; j < std::min(points.size(), i + kBlock); ++j) {
        blockCells[j - i] = {CellOf(points[j].North), CellOf(points[j].East)};
        cells.Prefetch(blockCells[j - i].first, blockCells[j - i].second);
      }
    }
    const TSurveyPoint& q = points[i];
    if (!usable(i)) continue;
    uint32_t* link = cells.Find(blockCells[b].first, blockCells[b].second);
    while (link != nullptr && *link != TCellTable::kNone) {
      TRegistration& reg = registrations[*link];
      TCheck& check = checks[reg.Check];
      if (check.Done) {
        *link = reg.Next;  // settled: drop it from this cell
        continue;
      }
      link = &reg.Next;
      if (check.Index == i) continue;
      const TSurveyPoint& c = points[check.Index];
      if (q.SeqNo >= c.SeqNo) continue;
      const double dn = c.North - q.North;
      const double de = c.East - q.East;
      const double distance = std::sqrt(dn * dn + de * de);
      if (!(distance <= kCheckRadius)) continue;
      if (check.Best < 0 || distance < check.BestDistance) {
        check.Best = static_cast<int64_t>(i);
        check.BestDistance = distance;
        check.Done = distance == 0;
      }
    }
  }

  for (const TCheck& check : checks) {
    if (check.Best < 0) continue;
    TSurveyPoint& c = points[check.Index];
    const TSurveyPoint& q = points[static_cast<size_t>(check.Best)];
    c.StakeoutRefSeq = q.SeqNo;
    c.StakeoutRefName = q.PName;
    c.dNorth = q.North - c.North;
    c.dEast = q.East - c.East;
    c.dElev = q.Elev - c.Elev;
    TMeasurementComparison& cmp = c.EditCheck();
    cmp.Present = true;
    cmp.dNorth = c.dNorth;
    cmp.dEast = c.dEast;
    cmp.dElev = c.dElev;
    cmp.Distance = check.BestDistance;
    // A database point found without an elevation has nothing to compare heights with.
    cmp.HasElev = !(q.DatabaseOnly && !q.HasElev) && !(c.DatabaseOnly && !c.HasElev);
    const size_t qIndex = static_cast<size_t>(check.Best);
    if (!q.DatabaseOnly && !c.DatabaseOnly && !HasGap(gaps, qIndex, kNoTime) && !HasGap(gaps, check.Index, kNoTime)) {
      if (const std::optional<double> elapsed = ElapsedDays(q.LocalDateTime, c.LocalDateTime)) {
        cmp.HasInterval = true;
        cmp.IntervalDays = *elapsed;
      }
    }
  }
}

bool IsCheckCodeName(std::string_view codeName) { return EqualsNoCase(codeName, "ellenorzes"); }

}  // namespace

// ---- Assembly ---------------------------------------------------------------

std::string PointTypesPath() { return PathToUtf8(DataFolder() / "PointTypes.txt"); }

namespace {

// The days of the two clock changes in the year of a dated local time.
struct TClockChanges {
  TDateTime SpringDay = 0, AutumnDay = 0;
};

bool ClockChangesOf(TDateTime local, TClockChanges& changes) {
  const TDateTimeParts parts = DecodeDateTime(std::floor(local));
  TDateTime march31 = 0, october31 = 0;
  if (!TryEncodeDate(parts.Year, 3, 31, march31) || !TryEncodeDate(parts.Year, 10, 31, october31)) return false;
  // Day 0, 1899-12-30, was a Saturday, so Sundays are the days with n % 7 == 1.
  const auto lastSunday = [](TDateTime last) {
    const int64_t n = static_cast<int64_t>(last);
    return static_cast<double>(n - ((n - 1) % 7 + 7) % 7);
  };
  changes = {lastSunday(march31), lastSunday(october31)};
  return true;
}

constexpr double kTwoOClock = 2.0 / 24.0;
constexpr double kThreeOClock = 3.0 / 24.0;

}  // namespace

TDateTime UtcFromLocal(TDateTime local) {
  // A time of day without a date cannot be placed in the year.
  if (!(local >= 1.0)) return local - kUtcOffsetDays;
  TClockChanges changes;
  if (!ClockChangesOf(local, changes)) return local - kUtcOffsetDays;
  const TDateTime summerStart = changes.SpringDay + kTwoOClock;  // 02:00 winter time
  const TDateTime summerEnd = changes.AutumnDay + kThreeOClock;  // 03:00 summer time
  const bool summer = local >= summerStart && local < summerEnd;
  return local - (summer ? kUtcOffsetDays : kWinterUtcOffsetDays);
}

std::optional<TDateTime> UniqueUtcFromLocal(TDateTime local) {
  if (!std::isfinite(local) || !(local >= 1.0)) return std::nullopt;
  TClockChanges changes;
  if (!ClockChangesOf(local, changes)) return std::nullopt;
  // 02:00 to 03:00 does not exist on the spring day and comes twice on the autumn day.
  for (const TDateTime day : {changes.SpringDay, changes.AutumnDay})
    if (local >= day + kTwoOClock && local < day + kThreeOClock) return std::nullopt;
  return UtcFromLocal(local);
}

std::optional<double> ElapsedDays(TDateTime earlierLocal, TDateTime laterLocal) {
  const std::optional<TDateTime> earlier = UniqueUtcFromLocal(earlierLocal);
  const std::optional<TDateTime> later = UniqueUtcFromLocal(laterLocal);
  if (!earlier || !later) return std::nullopt;
  const double elapsed = *later - *earlier;
  if (!(elapsed > 0)) return std::nullopt;
  return elapsed;
}

std::string NormalizeSolution(std::string_view text) {
  if (FindNoCase(text, "FIXED") != std::string_view::npos) return "FIX";
  if (FindNoCase(text, "FLOAT") != std::string_view::npos) return "FLOAT";
  if (text.empty()) return "ismeretlen";
  return std::string(text);
}

namespace {

// A raw point that stays after the repeated measurements were merged, with
// the sequence number it keeps and its point type (nullptr: not in the database).
struct TMerged {
  const TRawPoint* Point;
  int32_t SeqNo;
  const TPointTypeBox* Type;
  const TRawPoint* First = nullptr;  // the measurement a repeat replaced, the first of a chain
  // A later repeat was set aside: the name's last .rw5 block is that
  // repeat's, not this measurement's.
  bool StatisticsOfSkippedRepeat = false;
};

bool IsDeletedType(const TPointTypeBox* type) { return type != nullptr && type->Deleted; }

// Points are handled a block at a time so that the lookups of a block overlap.
constexpr size_t kAssemblyBlock = 64;

bool HasUsablePosition(const TRawPoint& r) {
  return !r.PositionUnreadable && std::isfinite(r.North) && std::isfinite(r.East) && std::isfinite(r.Elev);
}

// 1. Repeated measurements: a point of type 15 replaces the one just before it
// under exactly the same name and takes over its sequence number. A repeat
// whose line gave no usable position replaces nothing: it is set aside into
// `skipped` (unless the point is deleted) and the measurement before it stays.
std::vector<TMerged> MergeRepeatedMeasurements(const TRawPointArray& rawPoints, const TPointTypeByNameMap& pointTypes,
                                               std::vector<TSkippedRepeat>* skipped) {
  std::vector<TMerged> merged;
  ReserveLarge(merged, rawPoints.size());
  std::array<const TPointTypeBox*, kAssemblyBlock> types{};
  for (size_t first = 0; first < rawPoints.size(); first += kAssemblyBlock) {
    const size_t count = std::min(kAssemblyBlock, rawPoints.size() - first);
    pointTypes.FindEach(
        count, [&](size_t b) -> std::string_view { return rawPoints[first + b].Name; }, types.data());
    for (size_t b = 0; b < count; ++b) {
      const TRawPoint& r = rawPoints[first + b];
      const TPointTypeBox* type = types[b];
      if (type != nullptr && type->PointType == kPointTypeRepeated && !merged.empty() &&
          merged.back().Point->Name == r.Name) {
        TMerged& last = merged.back();
        if (!HasUsablePosition(r)) {
          last.StatisticsOfSkippedRepeat = true;
          if (skipped != nullptr && !IsDeletedType(type)) skipped->push_back({r.Name, r.SeqNo});
          continue;
        }
        if (last.First == nullptr) last.First = last.Point;
        last.Point = &r;
        last.Type = type;
        last.StatisticsOfSkippedRepeat = false;
      } else {
        merged.push_back({&r, r.SeqNo, type, nullptr});
      }
    }
  }
  return merged;
}

// Database-only points are numbered after every raw number, deleted points
// included, so that no two points share a number after a merge left a gap.
int64_t LastRawSequenceNumber(const std::vector<TMerged>& merged) {
  int64_t last = static_cast<int64_t>(merged.size());
  for (const TMerged& m : merged) last = std::max<int64_t>(last, m.SeqNo);
  return last;
}

// 2. Used names: those of the kept raw points, then the database points that
// are added. Answers the database points whose names no kept raw point uses,
// in database order.
std::vector<const TComputedPoint*> DatabaseOnlyPoints(const std::vector<TMerged>& merged,
                                                      const TComputedPointArray& dbPoints) {
  std::vector<std::string_view> keptNames;  // views into the caller's arrays
  ReserveLarge(keptNames, merged.size());
  for (const TMerged& m : merged)
    if (!IsDeletedType(m.Type)) keptNames.push_back(m.Point->Name);
  TNoCaseNameSet usedNames(keptNames.size() + dbPoints.size() / 8);
  usedNames.InsertAll(
      keptNames.size(), [&](size_t i) { return keptNames[i]; }, [](size_t) {});
  std::vector<const TComputedPoint*> databaseOnly;
  usedNames.InsertAll(
      dbPoints.size(), [&](size_t i) -> std::string_view { return dbPoints[i].Name; },
      [&](size_t i) { databaseOnly.push_back(&dbPoints[i]); });
  return databaseOnly;
}

// The first measurement of a repeated point, beside the repeat that replaced
// it, and their differences. The statistics of the .rw5 file belong to the
// name's last block, the repeat, so the first keeps its raw figures.
void KeepReplacedMeasurement(const TRawPoint& first, const TRawPoint& repeat, TSurveyPoint& p) {
  TReplacedMeasurement& r = p.EditReplaced();
  r.Present = true;
  r.North = first.North;
  r.East = first.East;
  r.Elev = first.Elev;
  r.LocalDateTime = first.DateTime;
  r.Solution = NormalizeSolution(first.Solution);
  r.HRMS = first.StdDevH;
  r.VRMS = first.StdDevV;
  r.PDOP = first.PdopMax;
  r.SatUsed = first.SvMin;
  r.Epoch = first.EpochCount;

  TMeasurementComparison& cmp = p.EditRepeat();
  cmp.Present = true;
  cmp.dNorth = first.North - p.North;
  cmp.dEast = first.East - p.East;
  cmp.dElev = first.Elev - p.Elev;
  cmp.Distance = std::sqrt(cmp.dNorth * cmp.dNorth + cmp.dEast * cmp.dEast);
  cmp.HasElev = true;
  if (!first.TimeMissing && !repeat.TimeMissing) {
    if (const std::optional<double> elapsed = ElapsedDays(first.DateTime, repeat.DateTime)) {
      cmp.HasInterval = true;
      cmp.IntervalDays = *elapsed;
    }
  }
}

// 3. Raw points, in blocks: the statistics of a block are looked up in one
// tight loop first, so that the lookups' memory accesses overlap instead of
// waiting one by one between the copying of the points.
void AppendRawPoints(const std::vector<TMerged>& merged, const TSurveyPointInputs& inputs, const TReportConfig& config,
                     TSurveyPointArray& result, TRawGaps& gaps) {
  struct TStatsLookup {
    const TMerged* Merged;
    TRw5Stats Stats;
    bool Found;
  };
  const TRw5StatsMap& stats = inputs.Stats;
  std::array<TStatsLookup, kAssemblyBlock> block;
  for (size_t next = 0; next < merged.size();) {
    size_t filled = 0;
    for (; next < merged.size() && filled < kAssemblyBlock; ++next) {
      const TMerged& m = merged[next];
      if (IsDeletedType(m.Type)) continue;
      TStatsLookup& lookup = block[filled++];
      lookup.Merged = &m;
      lookup.Found = !stats.Empty() && !m.StatisticsOfSkippedRepeat && stats.TryGet(m.Point->Name, lookup.Stats) &&
                     lookup.Stats.HasAny;
    }
    for (size_t b = 0; b < filled; ++b) {
      const TMerged& m = *block[b].Merged;
      const TRawPoint& r = *m.Point;
      gaps.push_back(GapsOf(r));
      TSurveyPoint& p = result.emplace_back();
      p.PName = r.Name;
      p.SeqNo = m.SeqNo;
      p.CodeNumber = r.CodeNumber;
      p.CodeName = !r.CodeText.empty() ? r.CodeText : CodeNameOf(inputs.Codes, r.CodeNumber);
      p.North = r.North;
      p.East = r.East;
      p.Elev = r.Elev;
      p.Lat = r.Lat;
      p.Lon = r.Lon;
      p.Alt = r.Height;
      p.PoleHeight = r.AntennaHeight;
      p.LocalDateTime = r.DateTime;
      p.UtcDateTime = UtcFromLocal(r.DateTime);
      p.Epoch = r.EpochCount;
      p.Solution = NormalizeSolution(r.Solution);
      p.HRMS = r.StdDevH;
      p.VRMS = r.StdDevV;
      p.SatUsed = r.SvMin;
      p.CutoffAngle = config.CutoffAngle;
      if (m.Type != nullptr) {
        p.PType = CodeNameOf(inputs.PointTypeNames, m.Type->PointType);
        p.TiltCompensation = m.Type->PointType == kPointTypeTilt ? "Igen" : "Nem";
      } else {
        p.PType = "ismeretlen";
        p.TiltCompensation = config.TiltCompensation;
      }
      p.BaseName = r.BaseName;
      p.BaseMountPoint = r.MountPoint;
      p.BaseLat = r.BaseLat;
      p.BaseLon = r.BaseLon;
      p.BaseAlt = r.BaseHeight;

      // A name without statistics, or statistics without any figure, leave
      // the raw values.
      const bool hasStats = block[b].Found;
      const TRw5Stats& st = block[b].Stats;
      p.PDOP = hasStats && st.HasPdop ? st.PdopAvg : r.PdopMax;
      p.SatTracked = hasStats && st.HasSat ? st.SatCount : r.SatTracked;
      if (hasStats && st.HasAge) {
        p.CorrectionAge = RoundHalfEven(st.AgeAvg);
        p.HasCorrectionAge = true;
      }
      p.IsCheckPoint = IsCheckCodeName(p.CodeName);
      p.StakeoutRefSeq = 0;
      if (m.First != nullptr) KeepReplacedMeasurement(*m.First, r, p);
    }
  }
}

// 4. Points that only the database knows, numbered from `nextSeqNo` on.
void AppendDatabaseOnlyPoints(const std::vector<const TComputedPoint*>& databaseOnly, int64_t nextSeqNo,
                              const TSurveyPointInputs& inputs, TSurveyPointArray& result) {
  for (const TComputedPoint* dp : databaseOnly) {
    const TComputedPoint& d = *dp;
    TSurveyPoint& p = result.emplace_back();
    p.PName = d.Name;
    p.SeqNo = static_cast<int32_t>(std::min<int64_t>(nextSeqNo, std::numeric_limits<int32_t>::max()));
    ++nextSeqNo;
    p.CodeNumber = d.Code;
    p.CodeName = !d.CodeText.empty() ? d.CodeText : CodeNameOf(inputs.Codes, d.Code);
    p.North = d.North;
    p.East = d.East;
    p.Elev = d.Elev;
    p.HasElev = d.HasElev;
    p.PType = CodeNameOf(inputs.PointTypeNames, d.PointType);
    p.DatabaseOnly = true;
    p.IsCheckPoint = IsCheckCodeName(p.CodeName);
    p.StakeoutRefSeq = 0;
  }
}

}  // namespace

namespace {

// Swaps a container with an empty one, so that its memory goes back at once.
template <typename T>
void Release(T& container) {
  T().swap(container);
}

// The assembly; with `owned` (the inputs themselves, given up by the caller)
// each input is let go as soon as it has served, so that the largest ones do
// not stay beside the finished points of a big project.
TSurveyPointArray AssemblePoints(const TSurveyPointInputs& inputs, const TReportConfig& config,
                                 TSurveyPointInputs* owned, TAssemblyNotes* notes) {
  std::vector<TMerged> merged =
      MergeRepeatedMeasurements(inputs.RawPoints, inputs.PointTypes, notes ? &notes->SkippedRepeats : nullptr);
  std::vector<const TComputedPoint*> databaseOnly = DatabaseOnlyPoints(merged, inputs.DatabasePoints);
  const int64_t firstDatabaseOnlySeqNo = LastRawSequenceNumber(merged) + 1;

  TSurveyPointArray result;
  size_t keptRaw = 0;
  for (const TMerged& m : merged) keptRaw += IsDeletedType(m.Type) ? 0 : 1;
  TSurveyPointArray databaseOnlyPoints;
  if (owned) {
    // The few database-only points are made first, so that the database's
    // points can go before the raw points are copied.
    AppendDatabaseOnlyPoints(databaseOnly, firstDatabaseOnlySeqNo, inputs, databaseOnlyPoints);
    Release(databaseOnly);
    Release(owned->DatabasePoints);
  }
  ReserveLarge(result, keptRaw + databaseOnly.size() + databaseOnlyPoints.size());
  TRawGaps gaps;
  gaps.reserve(keptRaw);
  AppendRawPoints(merged, inputs, config, result, gaps);
  if (owned) {
    Release(merged);  // it points into the raw points and the point types
    Release(owned->RawPoints);
    owned->Stats = TRw5StatsMap();
    owned->PointTypes = TPointTypeByNameMap();
    result.insert(result.end(), std::make_move_iterator(databaseOnlyPoints.begin()),
                  std::make_move_iterator(databaseOnlyPoints.end()));
  } else {
    AppendDatabaseOnlyPoints(databaseOnly, firstDatabaseOnlySeqNo, inputs, result);
  }

  // 5. Check measurements.
  MatchCheckPoints(result, gaps);

  // 6. Every point and comparison against the tolerances.
  ApplyQualityLimits(result, config.Tolerances);
  return result;
}

}  // namespace

TSurveyPointArray BuildSurveyPoints(const TSurveyPointInputs& inputs, const TReportConfig& config,
                                    TAssemblyNotes* notes) {
  return AssemblePoints(inputs, config, nullptr, notes);
}

TSurveyPointArray BuildSurveyPoints(TSurveyPointInputs&& inputs, const TReportConfig& config, TAssemblyNotes* notes) {
  return AssemblePoints(inputs, config, &inputs, notes);
}

}  // namespace velmaro
