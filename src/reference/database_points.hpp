#pragma once
// The points and point types stored in the project database
// ("CoordinatePointTable"), and the coordinates inside a point's record blob.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.hpp"

namespace velmaro {

// A point stored in the project database.
struct TComputedPoint {
  std::string Name;
  int32_t Code = 0;
  std::string CodeText;
  int32_t PointType = 0;
  double North = 0;
  double East = 0;
  double Elev = 0;
  bool HasElev = false;
};
using TComputedPointArray = std::vector<TComputedPoint>;

struct TPointTypeBox {
  int32_t PointType = 0;
  bool Deleted = false;
};

// Point name -> point type and deletion mark. Names match without regard to
// ASCII case; putting a name again overwrites its value (the first spelling
// stays the key). A flat open-addressing table: a project holds up to a
// million names and every raw point is looked up.
class TPointTypeByNameMap {
 public:
  void Put(std::string_view name, int32_t pointType, bool deleted);
  // The stored value, or nullptr; valid until the next Put.
  const TPointTypeBox* Find(std::string_view name) const;
  bool TryGetPointType(std::string_view name, int32_t& pointType) const;
  // True only for a present name marked deleted.
  bool IsDeleted(std::string_view name) const;
  size_t Count() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }
  void Reserve(size_t count);

  // out[i] = Find(name(i)) for i in [0, count), with the memory accesses of
  // the lookups overlapping.
  template <typename NameFn>
  void FindEach(size_t count, NameFn&& name, const TPointTypeBox** out) const {
    constexpr size_t kBlock = 16;
    uint64_t hashes[kBlock];
    for (size_t first = 0; first < count; first += kBlock) {
      const size_t n = count - first < kBlock ? count - first : kBlock;
      for (size_t b = 0; b < n; ++b) {
        hashes[b] = HashNoCase(name(first + b));
        Prefetch(hashes[b]);
      }
      for (size_t b = 0; b < n; ++b) out[first + b] = Find(name(first + b), hashes[b]);
    }
  }

 private:
  struct TEntry {
    std::string Name;
    TPointTypeBox Box;
  };
  // A slot holds the upper half of the name's hash and the entry index + 1;
  // 0 marks a free slot.
  size_t SlotOf(uint64_t hash) const;
  void Prefetch(uint64_t hash) const;
  // Index of the entry, or entries_.size() when absent.
  size_t IndexOf(std::string_view name, uint64_t hash) const;
  const TPointTypeBox* Find(std::string_view name, uint64_t hash) const {
    const size_t index = IndexOf(name, hash);
    return index < entries_.size() ? &entries_[index].Box : nullptr;
  }
  void Rehash(size_t capacity);

  std::vector<TEntry> entries_;
  std::vector<uint64_t> slots_;
  unsigned shift_ = 64;
};

// Every named row of CoordinatePointTable in ID order, deleted ones included;
// the last row of a name counts. Empty when the file is missing or unreadable.
TPointTypeByNameMap LoadPointTypeMap(const std::string& dbPath);

// The undeleted named rows whose record holds plausible grid coordinates, in
// ID order.
TComputedPointArray LoadDatabasePoints(const std::string& dbPath);

struct TBlobCoordinates {
  bool Found = false;
  double North = 0;
  double East = 0;
  double Elev = 0;
  bool HasElev = false;
};

// The last pair of consecutive big-endian doubles that both lie strictly
// between 1000 and 1 000 000, and the elevation after them when it lies
// strictly between 50 and 3000.
TBlobCoordinates FindCoordinatesInBlob(const uint8_t* blob, size_t length);

}  // namespace velmaro
