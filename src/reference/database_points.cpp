/*
 * Reads points from the project database in two ways: a case-insensitive map from name to point
 * type and deleted flag, and a list of the undeleted points whose coordinates come from scanning
 * each PointData blob. TPointTypeByNameMap keeps its entries in insertion order beside a
 * power-of-two slot table. Each slot packs the high 32 bits of the name's hash with the entry
 * index + 1, and 0 marks an empty slot. Lookups probe linearly from the slot picked by a
 * multiplicative mix of the hash. FindCoordinatesInBlob looks for two adjacent big-endian doubles
 * in a plausible range, followed by an optional elevation.
 */
#include "reference/database_points.hpp"

#include <cmath>
#include <span>
#include <utility>

#include "common/byte_order.hpp"
#include "common/number_format.hpp"
#include "reference/project_database.hpp"

namespace velmaro {

namespace {

bool InOpenRange(double value, double low, double high) {
  // isfinite first: NaN and infinities never reach a comparison.
  return std::isfinite(value) && low < value && value < high;
}

}  // namespace

// ---- Point type map ---------------------------------------------------------

namespace {
// The low 32 bits of a slot hold index + 1 and the high bits hold the fingerprint.
constexpr uint64_t kSlotIndexMask = 0xFFFFFFFFull;
// Caps the entry count so that index + 1 fits the low 32 bits without reaching the mask value.
constexpr size_t kMaxPointTypeEntries = 0xFFFFFFFEull;
uint64_t Fingerprint(uint64_t hash) { return hash & ~kSlotIndexMask; }
}  // namespace

// Takes the top bits of the mixed product; with shift_ = 64 - bits the result lies below the slot
// count. The >= 64 guard avoids a 64-bit shift, which C++ leaves undefined, and yields slot 0.
size_t TPointTypeByNameMap::SlotOf(uint64_t hash) const {
  return shift_ >= 64 ? 0 : static_cast<size_t>((hash * 0x9E3779B97F4A7C15ull) >> shift_);
}

void TPointTypeByNameMap::Prefetch(uint64_t hash) const {
#if defined(__GNUC__)
  if (!slots_.empty()) __builtin_prefetch(&slots_[SlotOf(hash)]);
#else
  (void)hash;
#endif
}

// Sizes the table to the smallest power of two at least `capacity`, with 16 slots (4 bits) at
// minimum. Example: capacity 40 gives 64 slots, 6 bits and a shift of 58. Entries are reinserted
// from their names without an equality check, because they are already distinct.
void TPointTypeByNameMap::Rehash(size_t capacity) {
  unsigned bits = 4;
  size_t size = 16;
  while (size < capacity) {
    size <<= 1;
    ++bits;
  }
  slots_.assign(size, 0);
  shift_ = 64 - bits;
  const size_t mask = size - 1;
  for (size_t index = 0; index < entries_.size(); ++index) {
    const uint64_t hash = HashNoCase(entries_[index].Name);
    size_t i = SlotOf(hash);
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = Fingerprint(hash) | (index + 1);
  }
}

void TPointTypeByNameMap::Reserve(size_t count) {
  entries_.reserve(count);
  // Grows once `count` would fill more than 70% of the slots. Example: 16 slots and a count of 12
  // gives 112 < 120, so Rehash(24) makes 32 slots.
  if (slots_.size() * 7 < count * 10) Rehash(count * 2);
}

// Returns entries_.size() for a name that is not present. The probe always ends because the load
// stays at or below 70%, which leaves an empty slot. The fingerprint test skips most string
// comparisons.
size_t TPointTypeByNameMap::IndexOf(std::string_view name, uint64_t hash) const {
  if (slots_.empty()) return entries_.size();
  const size_t mask = slots_.size() - 1;
  for (size_t i = SlotOf(hash);; i = (i + 1) & mask) {
    const uint64_t slot = slots_[i];
    if (slot == 0) return entries_.size();
    if (Fingerprint(slot) == Fingerprint(hash)) {
      const auto index = static_cast<size_t>((slot & kSlotIndexMask) - 1);
      if (EqualsNoCase(entries_[index].Name, name)) return index;
    }
  }
}

const TPointTypeBox* TPointTypeByNameMap::Find(std::string_view name) const { return Find(name, HashNoCase(name)); }

// An existing name (in any case) keeps its first spelling and position and only its box is
// replaced. A new name past the entry cap is dropped.
void TPointTypeByNameMap::Put(std::string_view name, int32_t pointType, bool deleted) {
  const uint64_t hash = HashNoCase(name);
  const size_t index = IndexOf(name, hash);
  if (index < entries_.size()) {
    entries_[index].Box = TPointTypeBox{pointType, deleted};
    return;
  }
  if (entries_.size() >= kMaxPointTypeEntries) return;
  // Grows before the push so that the new entry's slot is placed in the final table.
  if ((entries_.size() + 1) * 10 > slots_.size() * 7) Rehash((entries_.size() + 1) * 2);
  entries_.push_back({std::string(name), TPointTypeBox{pointType, deleted}});
  const size_t mask = slots_.size() - 1;
  size_t i = SlotOf(hash);
  while (slots_[i] != 0) i = (i + 1) & mask;
  // After the push, entries_.size() equals the new index + 1.
  slots_[i] = Fingerprint(hash) | entries_.size();
}

bool TPointTypeByNameMap::TryGetPointType(std::string_view name, int32_t& pointType) const {
  const TPointTypeBox* box = Find(name);
  if (box == nullptr) return false;
  pointType = box->PointType;
  return true;
}

bool TPointTypeByNameMap::IsDeleted(std::string_view name) const {
  const TPointTypeBox* box = Find(name);
  return box != nullptr && box->Deleted;
}

// ---- Database readers -------------------------------------------------------

TPointTypeByNameMap LoadPointTypeMap(const std::string& dbPath) {
  TPointTypeByNameMap map;
  // Rows come in ID order and Put replaces on a repeat, so for names that differ only in case the
  // row with the highest ID decides.
  ForEachDatabaseRow(dbPath,
                     "SELECT Name, PointType, DeleteSign FROM CoordinatePointTable WHERE Name IS NOT NULL ORDER BY ID",
                     [&](const TDbStatement& row) {
                       const auto name = row.Text(0);
                       // Any nonzero DeleteSign marks the name as deleted.
                       if (name) map.Put(*name, row.Int(1), row.Int64(2) != 0);
                       return true;
                     });
  return map;
}

TComputedPointArray LoadDatabasePoints(const std::string& dbPath) {
  TComputedPointArray points;
  // Only rows with a name and DeleteSign 0 are read; a row whose blob yields no coordinates is
  // skipped.
  ForEachDatabaseRow(
      dbPath,
      "SELECT Name, Code, PointType, PointData FROM CoordinatePointTable WHERE Name IS NOT NULL AND DeleteSign=0 "
      "ORDER BY ID",
      [&](const TDbStatement& row) {
        const auto name = row.Text(0);
        if (!name) return true;
        const std::span<const uint8_t> blob = row.Blob(3);
        const TBlobCoordinates found = FindCoordinatesInBlob(blob.data(), blob.size());
        if (!found.Found) return true;
        TComputedPoint point;
        point.Name = std::string(*name);
        point.North = found.North;
        point.East = found.East;
        point.Elev = found.Elev;
        point.HasElev = found.HasElev;
        point.PointType = row.Int(2);
        const auto codeColumn = row.Text(1);
        const std::string_view code = codeColumn ? TrimView(*codeColumn) : std::string_view();
        int32_t number = 0;
        // A code that parses as an int32 goes to Code; any other trimmed text, empty for a NULL
        // column, goes to CodeText.
        if (!code.empty() && TryParseInt32(code, number))
          point.Code = number;
        else
          point.CodeText = std::string(code);
        points.push_back(std::move(point));
        return true;
      });
  return points;
}

// ---- Blob helpers -----------------------------------------------------------

TBlobCoordinates FindCoordinatesInBlob(const uint8_t* blob, size_t length) {
  TBlobCoordinates result;
  // A null pointer or a blob under 16 bytes cannot hold a coordinate pair, so the result stays not
  // found.
  if (blob == nullptr || length < 16) return result;
  const std::span<const uint8_t> data(blob, length);
  // Every offset read below lies inside the blob.
  auto at = [&](size_t offset) {
    double value = 0;
    bytes::ReadDoubleBE(data, offset, value);
    return value;
  };
  size_t match = 0;
  // Tries every byte offset; p + 16 <= length keeps both reads inside the blob, and the last
  // matching pair wins.
  for (size_t p = 0; p + 16 <= length; ++p) {
    const double a = at(p);
    if (!InOpenRange(a, 1000.0, 1000000.0)) continue;
    const double b = at(p + 8);
    if (!InOpenRange(b, 1000.0, 1000000.0)) continue;
    result.North = a;
    result.East = b;
    result.Found = true;
    match = p;
  }
  // The elevation is the double right after the pair, used only when it fits within the blob and
  // lies strictly between 50 and 3000.
  if (result.Found && match + 24 <= length) {
    const double h = at(match + 16);
    if (InOpenRange(h, 50.0, 3000.0)) {
      result.Elev = h;
      result.HasElev = true;
    }
  }
  return result;
}

}  // namespace velmaro
