// Any bytes as a project list file and as a project time: no crash, no hang;
// every entry has a trimmed, non-empty name, the entries come newest first, an
// accepted time prints and reads back as itself, and merging the entries into a
// project list gives each project the times of the first entry of its name.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/date_time.hpp"
#include "common/text.hpp"
#include "sources/project_scanner.hpp"

namespace {

using velmaro::TDateTime;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// A time that came out of ParseProjectTime: 0, or a date with whole seconds
// that its printed form reads back as (dates before 1899-12-30 count their
// time of day the other way and are left out).
void CheckTime(TDateTime t) {
  Check(std::isfinite(t));
  if (t <= 0) return;
  TDateTime again = -1;
  Check(velmaro::ParseProjectTime(velmaro::FormatDateTime(t), again));
  Check(std::fabs(again - t) < 1e-9);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  TDateTime t = -1;
  const bool accepted = velmaro::ParseProjectTime(bytes, t);
  if (accepted) {
    const size_t leadingContinuation = size > 0 && (data[0] & 0xC0) == 0x80 ? 1 : 0;
    Check(velmaro::Utf8Length(bytes) + leadingContinuation >= 19);
    CheckTime(t);
  } else {
    Check(t == 0);
  }

  const velmaro::TProjectInfoEntryArray entries = velmaro::ParseProjectInfoText(bytes);
  Check(entries.size() <= velmaro::SplitLines(bytes).size());
  for (size_t i = 0; i < entries.size(); ++i) {
    Check(!entries[i].Name.empty());
    Check(entries[i].Name == velmaro::TrimView(entries[i].Name));
    CheckTime(entries[i].Modified);
    CheckTime(entries[i].SecondTime);
    if (i > 0) Check(entries[i - 1].Modified >= entries[i].Modified);
  }

  // Projects named like some of the entries, in other letter cases, plus one
  // that no entry names.
  velmaro::TProjectInfoArray projects;
  const size_t count = std::min<size_t>(entries.size(), 32);
  for (size_t i = 0; i < count; ++i) {
    velmaro::TProjectInfo p;
    p.Name = i % 2 == 0 ? velmaro::ToUpperAscii(entries[i].Name) : velmaro::ToLowerAscii(entries[i].Name);
    p.DisplayName = "g/" + p.Name;
    p.Modified = static_cast<TDateTime>(i);
    projects.push_back(p);
  }
  velmaro::TProjectInfo stranger;
  stranger.Name = std::string("\x01unnamed", 8);
  stranger.Modified = 7;
  projects.push_back(stranger);

  velmaro::MergeProjectInfo(projects, entries);
  Check(projects.size() == count + 1);
  for (size_t i = 0; i < projects.size(); ++i) {
    if (i > 0) Check(projects[i - 1].Modified >= projects[i].Modified);
    const auto first = std::find_if(entries.begin(), entries.end(), [&](const velmaro::TProjectInfoEntry& e) {
      return velmaro::EqualsNoCase(e.Name, projects[i].Name);
    });
    if (first != entries.end()) {
      Check(projects[i].Modified == first->Modified);
      Check(projects[i].SecondTime == first->SecondTime);
    } else {
      Check(projects[i].Name == stranger.Name && projects[i].Modified == 7);
    }
  }
  return 0;
}
