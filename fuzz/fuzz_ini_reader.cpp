// Any bytes as an ini file: no crash, no hang; an untouched file is written back
// as it was read; writing a key and reading the result back gives that key's
// value and leaves every other key as it was.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/text.hpp"
#include "reference/ini_file.hpp"
#include "reference/quality_control.hpp"

namespace {

using velmaro::TIniFile;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Every section with its key lines, as a reader sees the file.
std::vector<std::pair<std::string, std::vector<TIniFile::Pair>>> Snapshot(const TIniFile& ini) {
  std::vector<std::pair<std::string, std::vector<TIniFile::Pair>>> all;
  for (const std::string& name : ini.SectionNames()) all.emplace_back(name, ini.ReadSectionValues(name));
  return all;
}

bool OnlyCrLfBreaks(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\n') return false;
    if (s[i] == '\r') {
      if (i + 1 >= s.size() || s[i + 1] != '\n') return false;
      ++i;
    }
  }
  return true;
}

std::string WithoutBreaks(std::string_view value) {
  std::string v(value);
  for (char& c : v)
    if (c == '\r' || c == '\n') c = ' ';
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const TIniFile ini = TIniFile::Parse(bytes);
  const std::string written = ini.Serialize();
  if (OnlyCrLfBreaks(bytes)) Check(written == bytes);
  const auto before = Snapshot(ini);
  Check(Snapshot(TIniFile::Parse(written)) == before);

  // Every value of the file as each quality limit: taken whole or not at all,
  // and a value taken is written back as text that reads as the same value.
  for (const auto& [name, values] : before)
    for (const auto& [k, v] : values)
      for (const velmaro::TLimitField& field : velmaro::LimitFields()) {
        velmaro::TQualityLimits limits;
        const velmaro::TQualityLimits defaults = limits;
        if (!velmaro::TryParseLimit(field, v, limits)) {
          Check(limits == defaults);
          continue;
        }
        velmaro::TQualityLimits again;
        Check(velmaro::TryParseLimit(field, velmaro::FormatLimit(field, limits), again) && again == limits);
      }
  if (size == 0) return 0;

  // An edit chosen by the data: a key and a value cut from the input, in one of
  // the file's sections or a new one.
  const auto selector = static_cast<unsigned char>(bytes[0]);
  const std::string_view rest = bytes.substr(1);
  const std::string key(rest.substr(0, selector % 8));
  const std::string value(rest.substr(key.size(), (selector / 8) % 16));
  const auto names = ini.SectionNames();
  const std::string section = (names.empty() || selector % 3 == 0) ? std::string("Új") : names[selector % names.size()];

  TIniFile edited = ini;
  const bool writable = edited.WriteString(section, key, value);
  Check(writable == TIniFile::IsWritableKey(key));
  const TIniFile reread = TIniFile::Parse(edited.Serialize());
  if (writable) Check(reread.Find(section, key) == WithoutBreaks(value));
  for (const auto& [name, values] : before) {
    if (velmaro::EqualsNoCase(name, section)) {
      for (const auto& [k, v] : values)
        if (!velmaro::EqualsNoCase(k, key)) Check(reread.Find(name, k) == ini.Find(name, k));
    } else {
      Check(reread.ReadSectionValues(name) == values);
    }
  }

  // The section replaced as a whole holds exactly the writable entries.
  TIniFile replaced = ini;
  std::vector<TIniFile::Pair> entries;
  if (writable) entries.emplace_back(key, value);
  entries.emplace_back("Fix", "érték");
  if (key == "Fix") entries.pop_back();
  replaced.ReplaceSectionValues(section, entries, TIniFile::TKeyMatch::Exact);
  const auto result = TIniFile::Parse(replaced.Serialize()).ReadSectionValues(section);
  Check(result.size() == entries.size());
  for (const auto& [k, v] : entries) {
    bool found = false;
    for (const auto& [rk, rv] : result)
      if (rk == k) found = rv == WithoutBreaks(v);
    Check(found);
  }
  return 0;
}
