/*
 * Reads feature-code tables that map an integer code to a name, either from comma-separated text
 * lines or from length-prefixed binary records after a fixed header, and finds the table that
 * belongs to a folder. FindCodeTable climbs at most six folder levels to a workspace root holding
 * Config/ConfigCodeLibrary.ini and a Project folder. It parses that ini with ParseCodeLibraryIni
 * and resolves the first library's path against the root with ResolveCodeLibraryPath. When that
 * yields no existing file, it searches the same levels for fixed default names. LoadCodeTable
 * picks the parser by extension, and CodeNameOf supplies a fallback text for codes a table lacks.
 */
#include "reference/code_library.hpp"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <unordered_map>

#include "common/errors.hpp"
#include "common/file_io.hpp"
#include "common/number_format.hpp"
#include "common/text.hpp"

namespace velmaro {

namespace {

// Reads four bytes from `pos` as an unsigned big-endian value; the caller must ensure pos + 4 <=
// size. Example: bytes 00 00 01 02 give 258.
uint32_t ReadU32BigEndian(std::string_view bytes, size_t pos) {
  auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[pos + i])); };
  return (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
}

// Records start right after this header; an input shorter than it yields an empty table.
constexpr size_t kCdbHeaderSize = 128;
// Positions are kept within a signed 32-bit range, as the controller's own
// reader does; a record length that would leave it ends the table.
constexpr uint64_t kMaxCdbPosition = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());

// A controller never lists this many libraries; the bound keeps a hostile count
// from allocating without limit while every index named in the file still counts.
constexpr int64_t kLibraryCountFloor = 1000;

// True when `key` is `prefix` (any case) followed by 1 to 9 decimal digits with no leading zero.
// With prefix "CodeLibraryName", the key "codelibraryname12" gives 12, while "CodeLibraryName0",
// "CodeLibraryName012" and "CodeLibraryName" are rejected. Nine digits keep the value below 10^9.
bool IsNoCaseKeyWithIndex(std::string_view key, std::string_view prefix, int64_t& index) {
  if (!StartsWithNoCase(key, prefix)) return false;
  std::string_view digits = key.substr(prefix.size());
  if (digits.empty() || digits.size() > 9 || digits[0] == '0') return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  int64_t v = 0;
  if (!TryParseInt64(digits, v)) return false;
  index = v;
  return true;
}

// Splits on '/' and matches only a whole segment "..": "a/../b" and ".." match, "a..b" does not.
// The <= bound lets the last segment be checked; start = size + 1 then ends the loop.
bool HasParentReference(std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

std::string StripTrailingSeparators(const std::string& s) { return std::string(WithoutTrailingSeparators(s)); }

// Gives empty when parent_path returns the path itself, as it does for a root, or returns nothing;
// that empty result ends the upward loops of FindCodeTable.
std::string ParentFolder(const std::string& folder) {
  fs::path p = PathFromUtf8(folder);
  fs::path parent = p.parent_path();
  if (parent == p) return std::string();
  return StripTrailingSeparators(PathToUtf8(parent));
}

}  // namespace

// Each nonblank line is read as "name,code", both trimmed. A line whose second field is not an
// int32 is skipped, and a later line with the same code replaces the earlier name.
TCodeTable ParseTextCodeTable(std::string_view text) {
  TCodeTable table;
  std::string name;
  std::string code;
  ForEachLine(text, [&](std::string_view raw) {
    std::string_view line = TrimView(raw);
    if (line.empty()) return;
    size_t pos = 0;
    bool more = true;
    if (!NextCommaField(line, pos, more, name)) return;
    if (!NextCommaField(line, pos, more, code)) return;
    int32_t value = 0;
    if (!TryParseInt32(TrimView(code), value)) return;
    table[value] = Trim(name);
  });
  return table;
}

TCodeTable ParseBinaryCodeTable(std::string_view bytes) {
  TCodeTable table;
  const uint64_t size = bytes.size();
  if (size < kCdbHeaderSize) return table;
  uint64_t pos = kCdbHeaderSize;
  // Eight bytes are needed for the record length and name length fields.
  while (pos + 8 <= size) {
    const uint32_t recordLength = ReadU32BigEndian(bytes, static_cast<size_t>(pos));
    // A zero record length is taken as the end of the table.
    if (recordLength == 0) break;
    const uint32_t nameLength = ReadU32BigEndian(bytes, static_cast<size_t>(pos + 4));
    // The sum is formed in 64 bits, so a huge name length cannot wrap; the +4 covers the
    // code-length field that follows the name.
    if (pos + 8 + uint64_t{nameLength} + 4 > size) break;
    std::string_view name = bytes.substr(static_cast<size_t>(pos + 8), nameLength);
    const uint32_t codeLength = ReadU32BigEndian(bytes, static_cast<size_t>(pos + 8 + nameLength));
    const uint64_t codeStart = pos + 12 + uint64_t{nameLength};
    if (codeStart + codeLength > size) break;
    std::string_view codeText = TrimView(bytes.substr(static_cast<size_t>(codeStart), codeLength));
    int32_t code = 0;
    // A record whose code text is not an int32 is stepped over. A repeated code keeps the last
    // name, and the name is stored untrimmed.
    if (TryParseInt32(codeText, code)) table[code] = std::string(name);
    // The step comes from the record length, not from the name and code lengths. Example: a record
    // at 128 with record length 20 puts the next one at 152.
    const uint64_t next = pos + 4 + uint64_t{recordLength};
    if (next > kMaxCdbPosition) break;
    pos = next;
  }
  return table;
}

TCodeTable LoadCodeTable(const std::string& path) {
  if (path.empty() || !FileExists(PathFromUtf8(path))) return {};
  const std::string bytes = ReadFileBytes(PathFromUtf8(path));
  if (EndsWithNoCase(path, ".cdb")) return ParseBinaryCodeTable(bytes);
  return ParseTextCodeTable(bytes);
}

std::string CodeNameOf(const TCodeTable& table, int32_t code) {
  auto it = table.find(code);
  if (it != table.end()) return it->second;
  return "ismeretlen (" + IntToStr(code) + ")";
}

// Reads lines of the form "[Key]=Value": the key lies between the brackets and the value is
// everything after the first '=' past ']'. Other lines are ignored, keys match in any case, and a
// later duplicate wins. The result holds CodeLibraryCount entries numbered from 1, and a missing
// name or path is empty.
TCodeLibraryEntryArray ParseCodeLibraryIni(std::string_view text) {
  std::unordered_map<std::string, std::string, NoCaseHash, NoCaseEqual> values;
  int64_t highestIndex = 0;
  ForEachLine(text, [&](std::string_view raw) {
    std::string_view line = TrimView(raw);
    if (line.empty() || line[0] != '[') return;
    const size_t close = line.find(']', 1);
    if (close == std::string_view::npos) return;
    std::string_view key = line.substr(1, close - 1);
    std::string_view value;
    const size_t eq = line.find('=', close + 1);
    if (eq != std::string_view::npos) value = line.substr(eq + 1);
    int64_t index = 0;
    if (IsNoCaseKeyWithIndex(key, "CodeLibraryName", index) || IsNoCaseKeyWithIndex(key, "CodeLibraryPath", index))
      highestIndex = std::max(highestIndex, index);
    values.insert_or_assign(std::string(key), std::string(value));
  });

  auto valueOf = [&](const std::string& key) -> std::string {
    auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
  };

  int32_t count = 0;
  if (!TryParseInt32(TrimView(valueOf("CodeLibraryCount")), count)) count = 0;
  TCodeLibraryEntryArray entries;
  if (count <= 0) return entries;
  // Example: a count of 5000 with highest index 1200 gives 1200 entries; a count of 5000 with no
  // indexed keys gives 1000; a count of 3 gives 3, even when index 7 exists.
  const int64_t limit = std::min<int64_t>(count, std::max(kLibraryCountFloor, highestIndex));
  entries.reserve(static_cast<size_t>(limit));
  for (int64_t i = 1; i <= limit; ++i) {
    const std::string suffix = IntToStr(i);
    entries.push_back({valueOf("CodeLibraryName" + suffix), valueOf("CodeLibraryPath" + suffix)});
  }
  return entries;
}

// Strips a leading "@/" or "@\", turns backslashes into '/' for the ".." check, then converts to
// the platform separator. Example: "@\Codes\a.cdb" with root "/w" gives "/w/Codes/a.cdb" where the
// separator is '/'.
std::string ResolveCodeLibraryPath(const std::string& root, std::string_view libraryPath) {
  std::string_view p = TrimView(libraryPath);
  if (p.size() >= 2 && p[0] == '@' && (p[1] == '/' || p[1] == '\\')) p.remove_prefix(2);
  std::string relative(p);
  std::replace(relative.begin(), relative.end(), '\\', '/');
  // The ini file comes from the controller; a path that climbs out of the
  // workspace is not a library path.
  if (HasParentReference(relative)) return std::string();
  std::replace(relative.begin(), relative.end(), '/', kPathSeparator);
  return IncludeTrailingSeparator(root) + relative;
}

std::string FindCodeTable(const std::string& startFolder) {
  constexpr int kLevels = 6;
  const std::string start = StripTrailingSeparators(startFolder);

  std::string root;
  {
    std::string level = start;
    // Stops after six levels or when ParentFolder returns empty at a root.
    for (int i = 0; i < kLevels && !level.empty(); ++i) {
      const fs::path p = PathFromUtf8(level);
      if (FileExists(p / "Config" / "ConfigCodeLibrary.ini") && DirectoryExists(p / "Project")) {
        root = level;
        break;
      }
      level = ParentFolder(level);
    }
  }

  if (!root.empty()) {
    const fs::path iniPath = PathFromUtf8(root) / "Config" / "ConfigCodeLibrary.ini";
    std::string iniText;
    bool readable = false;
    try {
      iniText = ReadFileBytes(iniPath);
      readable = true;
    } catch (const TFileError&) {
      // An unreadable library list is treated like one that names no library.
    }
    if (readable) {
      const TCodeLibraryEntryArray entries = ParseCodeLibraryIni(iniText);
      if (!entries.empty()) {
        // Only the first listed library is tried; a path that resolves to empty or to a missing
        // file falls through to the default names.
        const std::string candidate = ResolveCodeLibraryPath(root, entries.front().Path);
        if (!candidate.empty() && FileExists(PathFromUtf8(candidate))) return candidate;
      }
    }
  }

  // Tried in this order at each level, beginning at the start folder itself, so a nearer folder
  // wins over a farther one.
  static constexpr const char* kDefaultNames[] = {"Import/lumetra_kod_v33.cdb", "Import/lumetra_kod_v33.txt",
                                                  "lumetra_kod_v33.txt"};
  std::string level = start;
  for (int i = 0; i < kLevels && !level.empty(); ++i) {
    for (const char* name : kDefaultNames) {
      std::string candidate = IncludeTrailingSeparator(level) + name;
      std::replace(candidate.begin(), candidate.end(), '/', kPathSeparator);
      if (FileExists(PathFromUtf8(candidate))) return candidate;
    }
    level = ParentFolder(level);
  }
  return std::string();
}

}  // namespace velmaro
