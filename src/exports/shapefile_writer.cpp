/*
 * Builds the bytes of a Shapefile set in memory and writes each finished file through
 * WriteFileAtomic. Record contents come from PolygonRecordContent or PointRecordContent.
 * BuildShapefilePair puts a numbered header before each record in the .shp and records its word
 * offset in the .shx, both files opening with a 100-byte header from ShapeHeader. BuildDbfBytes
 * lays out the attribute table, padding each cell through DbfValue. Sizes that would not fit the
 * formats' 32-bit or 16-bit fields throw TAppError before any file is written.
 */
#include "exports/shapefile_writer.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "common/byte_order.hpp"
#include "common/errors.hpp"
#include "common/file_io.hpp"
#include "exports/cp1250.hpp"

namespace velmaro {

namespace {

// Main file and index header (100 bytes). The file code and the length are
// big-endian, everything from the version on little-endian.
constexpr int32_t kShapeFileCode = 9994;
constexpr int32_t kShapeVersion = 1000;
constexpr size_t kShapeHeaderSize = 100;
constexpr size_t kShapeUnusedCount = 5;  // the five zero integers after the file code
constexpr size_t kRecordHeaderSize = 8;  // record number and content length
constexpr size_t kIndexRecordSize = 8;   // offset and content length
// Lengths and offsets are counted in 16-bit words and stored as signed 32-bit integers, so this is
// the largest count allowed.
constexpr int64_t kMaxWords = std::numeric_limits<int32_t>::max();

// Halves a byte count into words, e.g. a 100-byte header gives 50. It throws rather than let the
// int32 cast wrap.
int32_t Words(uint64_t byteCount) {
  if (byteCount / 2 > static_cast<uint64_t>(kMaxWords)) throw TAppError("A Shapefile túl nagy lenne (több mint 4 GB).");
  return static_cast<int32_t>(byteCount / 2);
}

// Used for both the .shp and the .shx, which differ only in the length. The sizes add up to 100: 4
// + 20 + 4 big-endian, then 4 + 4 + 32 bounds + 32 Z/M.
std::string ShapeHeader(uint64_t fileBytes, TShapeType shapeType, const TShapeBounds& b) {
  std::string h;
  h.reserve(kShapeHeaderSize);
  bytes::AppendInt32BE(h, kShapeFileCode);
  for (size_t i = 0; i < kShapeUnusedCount; ++i) bytes::AppendInt32BE(h, 0);
  bytes::AppendInt32BE(h, Words(fileBytes));
  bytes::AppendInt32LE(h, kShapeVersion);
  bytes::AppendInt32LE(h, static_cast<int32_t>(shapeType));
  bytes::AppendDoubleLE(h, b.XMin);
  bytes::AppendDoubleLE(h, b.YMin);
  bytes::AppendDoubleLE(h, b.XMax);
  bytes::AppendDoubleLE(h, b.YMax);
  for (int i = 0; i < 4; ++i) bytes::AppendDoubleLE(h, 0.0);  // Z and M ranges
  return h;
}

// dBase III header (32 bytes), then 32 bytes per field descriptor.
constexpr uint8_t kDbfVersion = 0x03;
constexpr size_t kDbfHeaderSize = 32;
constexpr size_t kDbfDescriptorSize = 32;
constexpr size_t kDbfLanguageDriverOffset = 29;
constexpr uint8_t kDbfLanguageCp1250 = 0xC8;
constexpr size_t kDbfFieldNameSize = 11;  // 10 bytes of name, zero-filled
constexpr size_t kDbfMaxFieldName = 10;
constexpr size_t kDbfFieldTypeOffset = 11;
constexpr size_t kDbfFieldLengthOffset = 16;
constexpr size_t kDbfFieldDecimalsOffset = 17;
constexpr char kDbfHeaderEnd = 0x0D;
constexpr char kDbfRecordLive = 0x20;
constexpr char kDbfFileEnd = 0x1A;

// Numeric values keep their first `width` bytes and are right-aligned, e.g. "12.3" in width 6
// gives "  12.3". Character values are converted first, so the width counts Windows-1250 bytes;
// resize then cuts or blank-pads them on the right.
std::string DbfValue(const TDbfFieldDef& field, std::string_view value) {
  const size_t width = field.Length;
  if (field.FieldType == TDbfFieldType::Numeric) {
    std::string text(value.substr(0, std::min(value.size(), width)));
    return std::string(width - text.size(), ' ') + text;
  }
  std::string text = Utf8ToCp1250(value);
  text.resize(width, ' ');
  return text;
}

}  // namespace

// An empty ring gives empty content. The bounding box is taken over the points as given; the
// closing point repeats the first, so it cannot widen the box.
std::string PolygonRecordContent(const std::vector<TShapePoint>& ring) {
  std::string c;
  if (ring.empty()) return c;
  TShapeBounds b{ring[0].X, ring[0].Y, ring[0].X, ring[0].Y};
  for (const TShapePoint& p : ring) {
    b.XMin = std::min(b.XMin, p.X);
    b.YMin = std::min(b.YMin, p.Y);
    b.XMax = std::max(b.XMax, p.X);
    b.YMax = std::max(b.YMax, p.Y);
  }
  // One more than the ring, for the closing point. The check keeps the int32 point count below
  // from wrapping.
  const uint64_t pointCount = ring.size() + 1;
  if (pointCount > static_cast<uint64_t>(kMaxWords)) throw TAppError("A Shapefile túl nagy lenne (több mint 4 GB).");
  // 48 fixed bytes: type 4, box 32, part count 4, point count 4, part start 4; then 16 bytes per
  // point.
  c.reserve(48 + 16 * pointCount);
  bytes::AppendInt32LE(c, static_cast<int32_t>(TShapeType::Polygon));
  bytes::AppendDoubleLE(c, b.XMin);
  bytes::AppendDoubleLE(c, b.YMin);
  bytes::AppendDoubleLE(c, b.XMax);
  bytes::AppendDoubleLE(c, b.YMax);
  bytes::AppendInt32LE(c, 1);  // one part
  bytes::AppendInt32LE(c, static_cast<int32_t>(pointCount));
  bytes::AppendInt32LE(c, 0);  // the part starts at the first point
  for (const TShapePoint& p : ring) {
    bytes::AppendDoubleLE(c, p.X);
    bytes::AppendDoubleLE(c, p.Y);
  }
  bytes::AppendDoubleLE(c, ring[0].X);
  bytes::AppendDoubleLE(c, ring[0].Y);
  return c;
}

// Always 20 bytes (10 words): the type and two doubles.
std::string PointRecordContent(const TShapePoint& point) {
  std::string c;
  bytes::AppendInt32LE(c, static_cast<int32_t>(TShapeType::Point));
  bytes::AppendDoubleLE(c, point.X);
  bytes::AppendDoubleLE(c, point.Y);
  return c;
}

TShapefileBytes BuildShapefilePair(TShapeType shapeType, const std::vector<std::string>& records,
                                   const TShapeBounds& bounds) {
  // Both totals are needed before the loop because the headers carry the file lengths. E.g. two
  // 20-byte point records give a 156-byte .shp (78 words) and a 116-byte .shx.
  uint64_t shpBytes = kShapeHeaderSize;
  for (const std::string& r : records) shpBytes += kRecordHeaderSize + r.size();
  const uint64_t shxBytes = kShapeHeaderSize + kIndexRecordSize * records.size();

  TShapefileBytes out;
  // ShapeHeader checks the whole .shp length here. Every record offset is smaller than that
  // length, so the int32 cast of offsetWords below cannot wrap.
  out.Shp = ShapeHeader(shpBytes, shapeType, bounds);
  out.Shx = ShapeHeader(shxBytes, shapeType, bounds);
  out.Shp.reserve(static_cast<size_t>(shpBytes));
  out.Shx.reserve(static_cast<size_t>(shxBytes));
  // The first record starts right after the header, at word 50. In the example the second starts
  // at 50 + 4 + 10 = 64.
  int64_t offsetWords = static_cast<int64_t>(kShapeHeaderSize / 2);
  int32_t recordNumber = 0;
  for (const std::string& r : records) {
    const int32_t contentWords = Words(r.size());
    // Record numbers start at 1.
    bytes::AppendInt32BE(out.Shp, ++recordNumber);
    bytes::AppendInt32BE(out.Shp, contentWords);
    out.Shp += r;
    bytes::AppendInt32BE(out.Shx, static_cast<int32_t>(offsetWords));
    bytes::AppendInt32BE(out.Shx, contentWords);
    offsetWords += static_cast<int64_t>(kRecordHeaderSize / 2) + contentWords;
  }
  return out;
}

void WriteShapefilePair(const std::filesystem::path& basePath, TShapeType shapeType,
                        const std::vector<std::string>& records, const TShapeBounds& bounds) {
  // Both files are built before either is written, so a size error leaves neither file touched.
  const TShapefileBytes files = BuildShapefilePair(shapeType, records, bounds);
  // The extensions are appended rather than replaced, so a stem containing dots keeps its dots.
  std::filesystem::path shp = basePath, shx = basePath;
  shp += ".shp";
  shx += ".shx";
  WriteFileAtomic(shp, files.Shp);
  WriteFileAtomic(shx, files.Shx);
}

std::string BuildDbfBytes(const TDbfFieldDefArray& fields, const std::vector<TDbfRow>& rows, TDateTime today) {
  // The 1 is the deletion flag byte that starts every record. E.g. fields of length 10 and 8 give
  // 19 bytes per record and a header of 32 + 64 + 1 = 97 bytes.
  size_t recordLength = 1;
  for (const TDbfFieldDef& f : fields) recordLength += f.Length;
  const size_t headerLength = kDbfHeaderSize + kDbfDescriptorSize * fields.size() + 1;
  // The header stores these lengths in 16 bits and the row count in 32 bits.
  if (headerLength > 0xFFFF || recordLength > 0xFFFF || rows.size() > 0xFFFFFFFFu)
    throw TAppError("A dBase tábla túl nagy lenne.");

  const TDateTimeParts date = DecodeDateTime(today);
  std::string out;
  out.reserve(headerLength + recordLength * rows.size() + 1);
  out += static_cast<char>(kDbfVersion);
  // The year is stored as years since 1900 in one byte, e.g. 2024 gives 124.
  out += static_cast<char>(static_cast<uint8_t>((date.Year - 1900) & 0xFF));
  out += static_cast<char>(date.Month);
  out += static_cast<char>(date.Day);
  bytes::AppendUInt32LE(out, static_cast<uint32_t>(rows.size()));
  bytes::AppendUInt16LE(out, static_cast<uint16_t>(headerLength));
  bytes::AppendUInt16LE(out, static_cast<uint16_t>(recordLength));
  // Zero-fills the reserved bytes up to 32 before the code page byte is placed.
  out.resize(kDbfHeaderSize, '\0');
  out[kDbfLanguageDriverOffset] = static_cast<char>(kDbfLanguageCp1250);

  for (const TDbfFieldDef& f : fields) {
    std::string d(kDbfDescriptorSize, '\0');
    const std::string_view name = std::string_view(f.Name).substr(0, std::min(f.Name.size(), kDbfMaxFieldName));
    // Names are cut to 10 bytes, so the eleventh name byte always stays zero as the terminator.
    static_assert(kDbfMaxFieldName < kDbfFieldNameSize);
    std::copy(name.begin(), name.end(), d.begin());
    d[kDbfFieldTypeOffset] = f.FieldType == TDbfFieldType::Numeric ? 'N' : 'C';
    d[kDbfFieldLengthOffset] = static_cast<char>(f.Length);
    d[kDbfFieldDecimalsOffset] = static_cast<char>(f.Decimals);
    out += d;
  }
  out += kDbfHeaderEnd;

  // Missing trailing values become empty strings, which DbfValue pads to blanks.
  static const std::string kNoValue;
  for (const TDbfRow& row : rows) {
    out += kDbfRecordLive;
    for (size_t i = 0; i < fields.size(); ++i) out += DbfValue(fields[i], i < row.size() ? row[i] : kNoValue);
  }
  out += kDbfFileEnd;
  return out;
}

void WriteDbfFile(const std::filesystem::path& fileName, const TDbfFieldDefArray& fields,
                  const std::vector<TDbfRow>& rows) {
  // The table header is dated with the current local date.
  WriteFileAtomic(fileName, BuildDbfBytes(fields, rows, NowLocal()));
}

// The code page name that matches the .dbf text, ended with CR LF.
std::string CpgBytes() { return "1250\r\n"; }

void WriteCpgFile(const std::filesystem::path& fileName) { WriteFileAtomic(fileName, CpgBytes()); }

void WriteEovPrjFile(const std::filesystem::path& fileName) { WriteFileAtomic(fileName, kEovPrjText); }

}  // namespace velmaro
