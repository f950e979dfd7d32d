/*
 * Keeps each line of an ini file as its original text plus a parsed kind, name and decoded value.
 * Readers scan those lines, while writers replace or insert whole lines built by MakeKeyLine, so
 * lines that are not touched serialize unchanged. FindSection takes the first header whose name
 * matches without case and runs to the next header, so a later section of the same name is never
 * read or written. Key lines are recognised only after the first valid header. Serialize puts CR
 * LF between lines, and after the last line only when finalBreak_ is set.
 */
#include "reference/ini_file.hpp"

#include <unordered_map>
#include <unordered_set>

#include "common/text.hpp"

namespace velmaro {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kLineBreak = "\r\n";

bool IsCommentLine(std::string_view trimmed) { return !trimmed.empty() && (trimmed[0] == ';' || trimmed[0] == '#'); }

// A value is stored trimmed, and a pair of surrounding double quotes is taken
// off as other ini readers do; values that would not survive that are written
// inside quotes.
std::string DecodeValue(std::string_view raw) {
  std::string_view v = TrimView(raw);
  // For example, `  "a b"  ` trims to `"a b"` and yields `a b`; a lone `"` is shorter than two
  // characters and is kept.
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return std::string(v);
}

std::string EncodeValue(std::string_view value) {
  std::string v(value);
  for (char& c : v)
    if (c == '\r' || c == '\n') c = ' ';
  // Quotes are needed when a leading or trailing blank would be lost to the trim in DecodeValue,
  // or when the value is already wrapped in quotes that DecodeValue would strip. So ` x` is
  // written as `" x"`, and `"q"` as `""q""`, which reads back as `"q"`.
  const bool needsQuotes = (!v.empty() && (IsBlank(v.front()) || IsBlank(v.back()))) ||
                           (v.size() >= 2 && v.front() == '"' && v.back() == '"');
  if (needsQuotes) return '"' + v + '"';
  return v;
}

bool IsWritableSection(std::string_view section) {
  // Parse trims section names and ends them at the first "]", so names with surrounding blanks or
  // a "]" would not read back the same.
  if (TrimView(section).size() != section.size()) return false;
  for (char c : section)
    if (c == ']' || c == '\r' || c == '\n') return false;
  return true;
}

}  // namespace

TIniFile TIniFile::Parse(std::string_view bytes) {
  TIniFile ini;
  if (bytes.substr(0, kBom.size()) == kBom) {
    ini.bom_ = true;
    bytes.remove_prefix(kBom.size());
  }
  // A file whose last byte is a line break is saved with a final break; empty input counts as
  // having one.
  ini.finalBreak_ = bytes.empty() || bytes.back() == '\n' || bytes.back() == '\r';
  bool inSection = false;
  ForEachLine(bytes, [&](std::string_view text) {
    TLine line;
    line.Text = std::string(text);
    std::string_view trimmed = TrimView(text);
    if (!trimmed.empty() && trimmed[0] == '[') {
      const size_t close = trimmed.find(']', 1);
      // A "[" line without a "]" stays an Other line and neither starts nor ends a section.
      if (close != std::string_view::npos) {
        line.Kind = TLineKind::Section;
        line.Name = Trim(trimmed.substr(1, close - 1));
        inSection = true;
      }
    } else if (inSection && !IsCommentLine(trimmed)) {
      const size_t eq = trimmed.find('=');
      if (eq != std::string_view::npos) {
        std::string_view key = TrimView(trimmed.substr(0, eq));
        if (!key.empty()) {
          line.Kind = TLineKind::Key;
          line.Name = std::string(key);
          line.Value = DecodeValue(trimmed.substr(eq + 1));
        }
      }
    }
    ini.lines_.push_back(std::move(line));
  });
  return ini;
}

std::string TIniFile::Serialize() const {
  size_t total = bom_ ? kBom.size() : 0;
  // The estimate counts a break after every line, so the output needs a single allocation even
  // when the final break is left out.
  for (const TLine& line : lines_) total += line.Text.size() + kLineBreak.size();
  std::string out;
  out.reserve(total);
  if (bom_) out.append(kBom);
  for (size_t i = 0; i < lines_.size(); ++i) {
    out.append(lines_[i].Text);
    if (i + 1 < lines_.size() || finalBreak_) out.append(kLineBreak);
  }
  return out;
}

bool TIniFile::KeyMatches(std::string_view a, std::string_view b, TKeyMatch match) {
  return match == TKeyMatch::Exact ? a == b : EqualsNoCase(a, b);
}

bool TIniFile::IsWritableKey(std::string_view key) {
  if (key.empty() || TrimView(key).size() != key.size()) return false;
  if (key[0] == '[' || key[0] == ';' || key[0] == '#') return false;
  for (char c : key)
    if (c == '=' || c == '\r' || c == '\n') return false;
  return true;
}

std::optional<TIniFile::TRange> TIniFile::FindSection(std::string_view section) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (lines_[i].Kind != TLineKind::Section || !EqualsNoCase(lines_[i].Name, section)) continue;
    size_t end = i + 1;
    while (end < lines_.size() && lines_[end].Kind != TLineKind::Section) ++end;
    return TRange{i, end};
  }
  return std::nullopt;
}

bool TIniFile::SectionExists(std::string_view section) const { return FindSection(section).has_value(); }

std::vector<std::string> TIniFile::SectionNames() const {
  std::vector<std::string> names;
  // The set hashes and compares without case, so "[A]" and "[a]" are listed once, as "A".
  std::unordered_set<std::string, NoCaseHash, NoCaseEqual> seen;
  for (const TLine& line : lines_)
    if (line.Kind == TLineKind::Section && seen.insert(line.Name).second) names.push_back(line.Name);
  return names;
}

std::optional<std::string> TIniFile::Find(std::string_view section, std::string_view key, TKeyMatch match) const {
  auto range = FindSection(section);
  if (!range) return std::nullopt;
  for (size_t i = range->Header + 1; i < range->End; ++i)
    if (lines_[i].Kind == TLineKind::Key && KeyMatches(lines_[i].Name, key, match)) return lines_[i].Value;
  return std::nullopt;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view fallback) const {
  auto found = Find(section, key);
  return found ? std::move(*found) : std::string(fallback);
}

std::vector<TIniFile::Pair> TIniFile::ReadSectionValues(std::string_view section) const {
  std::vector<Pair> values;
  auto range = FindSection(section);
  if (!range) return values;
  for (size_t i = range->Header + 1; i < range->End; ++i)
    if (lines_[i].Kind == TLineKind::Key) values.emplace_back(lines_[i].Name, lines_[i].Value);
  return values;
}

TIniFile::TLine TIniFile::MakeKeyLine(std::string_view key, std::string_view value) {
  TLine line;
  line.Kind = TLineKind::Key;
  line.Name = std::string(key);
  line.Text = line.Name + "=" + EncodeValue(value);
  // The cached value is decoded from the encoded text, so it equals what a later Parse of the line
  // gives; a value "a\nb" is cached as "a b".
  line.Value = DecodeValue(line.Text.substr(line.Name.size() + 1));
  return line;
}

size_t TIniFile::InsertionPoint(const TRange& range) const {
  // New keys go after the section's last key line, so comments and blank lines that end the
  // section stay after them. In a section with no keys they go right after the header.
  size_t at = range.Header + 1;
  for (size_t i = range.Header + 1; i < range.End; ++i)
    if (lines_[i].Kind == TLineKind::Key) at = i + 1;
  return at;
}

void TIniFile::AppendSection(std::string_view section, std::vector<TLine> keyLines) {
  // A blank line separates the new section from earlier content unless the file already ends with
  // a blank line.
  if (!lines_.empty() && !TrimView(lines_.back().Text).empty()) lines_.push_back(TLine{});
  TLine header;
  header.Kind = TLineKind::Section;
  header.Name = std::string(section);
  header.Text = "[" + header.Name + "]";
  lines_.push_back(std::move(header));
  for (TLine& line : keyLines) lines_.push_back(std::move(line));
  finalBreak_ = true;
}

bool TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value, TKeyMatch match) {
  // Both names are checked before any lookup, so a false return leaves the lines unchanged.
  if (!IsWritableKey(key) || !IsWritableSection(section)) return false;
  auto range = FindSection(section);
  if (!range) {
    std::vector<TLine> keyLines;
    keyLines.push_back(MakeKeyLine(key, value));
    AppendSection(section, std::move(keyLines));
    return true;
  }
  for (size_t i = range->Header + 1; i < range->End; ++i) {
    TLine& line = lines_[i];
    if (line.Kind == TLineKind::Key && KeyMatches(line.Name, key, match)) {
      // The file's own spelling of the key is kept; only the value changes.
      line = MakeKeyLine(line.Name, value);
      return true;
    }
  }
  const size_t at = InsertionPoint(*range);
  // A key added as the new last line is given a break too, as added lines always are.
  if (at == lines_.size()) finalBreak_ = true;
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), MakeKeyLine(key, value));
  return true;
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key, TKeyMatch match) {
  auto range = FindSection(section);
  if (!range) return;
  std::vector<TLine> kept;
  kept.reserve(lines_.size());
  for (size_t i = 0; i < lines_.size(); ++i) {
    // The header and lines outside the section are copied. Every matching key line inside the
    // section is dropped, duplicates included.
    const bool inRange = i > range->Header && i < range->End;
    if (inRange && lines_[i].Kind == TLineKind::Key && KeyMatches(lines_[i].Name, key, match)) continue;
    kept.push_back(std::move(lines_[i]));
  }
  lines_ = std::move(kept);
}

void TIniFile::ReplaceSectionValues(std::string_view section, const std::vector<Pair>& entries, TKeyMatch match) {
  if (!IsWritableSection(section)) return;
  std::vector<const Pair*> writable;
  writable.reserve(entries.size());
  for (const Pair& e : entries)
    if (IsWritableKey(e.first)) writable.push_back(&e);

  auto range = FindSection(section);
  if (!range) {
    if (writable.empty()) return;
    std::vector<TLine> keyLines;
    keyLines.reserve(writable.size());
    for (const Pair* e : writable) keyLines.push_back(MakeKeyLine(e->first, e->second));
    AppendSection(section, std::move(keyLines));
    return;
  }

  // Index of each wanted key in `writable`; the bool marks a key already placed.
  std::unordered_map<std::string, std::pair<size_t, bool>> exactIndex;
  std::unordered_map<std::string, std::pair<size_t, bool>, NoCaseHash, NoCaseEqual> noCaseIndex;
  // emplace keeps the first entry of a repeated key, so among entries that match each other only
  // the first one's value is written.
  for (size_t i = 0; i < writable.size(); ++i) {
    if (match == TKeyMatch::Exact)
      exactIndex.emplace(writable[i]->first, std::make_pair(i, false));
    else
      noCaseIndex.emplace(writable[i]->first, std::make_pair(i, false));
  }
  auto lookup = [&](const std::string& key) -> std::pair<size_t, bool>* {
    if (match == TKeyMatch::Exact) {
      auto it = exactIndex.find(key);
      return it == exactIndex.end() ? nullptr : &it->second;
    }
    auto it = noCaseIndex.find(key);
    return it == noCaseIndex.end() ? nullptr : &it->second;
  };

  const size_t insertAt = InsertionPoint(*range);
  std::vector<TLine> out;
  out.reserve(lines_.size() + writable.size());
  // Every key line of the section lies before insertAt, so when appendNew runs, the flags already
  // mark the keys that kept their lines, and only new keys are added, in entry order.
  auto appendNew = [&] {
    for (const Pair* e : writable) {
      auto* slot = lookup(e->first);
      if (slot != nullptr && !slot->second) {
        slot->second = true;
        out.push_back(MakeKeyLine(e->first, e->second));
      }
    }
  };
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (i == insertAt) appendNew();
    TLine& line = lines_[i];
    const bool inRange = i > range->Header && i < range->End;
    if (inRange && line.Kind == TLineKind::Key) {
      auto* slot = lookup(line.Name);
      if (slot == nullptr || slot->second) continue;  // stale key or a second line of one
      slot->second = true;
      // The existing line keeps the file's spelling of the key and takes the new value.
      out.push_back(MakeKeyLine(line.Name, writable[slot->first]->second));
      continue;
    }
    out.push_back(std::move(line));
  }
  // When the section's last key line or its header is the file's last line, the loop never reaches
  // insertAt, so new keys are appended here. finalBreak_ changes only if something was added.
  if (insertAt == lines_.size()) {
    const size_t before = out.size();
    appendNew();
    if (out.size() != before) finalBreak_ = true;
  }
  lines_ = std::move(out);
}

}  // namespace velmaro
