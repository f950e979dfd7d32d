/*
 * Turns a document's provenance into template fields. DescribeInputFile reads one file's status
 * and digest, and AddProvenanceFields adds the document-level fields, one field per limit and a
 * Hungarian settings summary. BuildInputFileFields gives one row of the input-file table.
 * IsProvenanceField recognises each of these names, so callers can tell whether a template needs
 * the digests at all.
 */
#include "report/provenance.hpp"

#include <array>

#include "common/date_time.hpp"
#include "common/text.hpp"
#include "platform/file_digest.hpp"
#include "platform/file_status.hpp"
#include "platform/path_text.hpp"

namespace velmaro {

namespace {

constexpr std::array<std::string_view, 7> kDocumentFieldNames = {
    "ProgramName",        "ProgramVersion", "InputFileCount", "SettingCutoffAngle", "SettingTiltCompensation",
    "LimitFloatIsBreach", "SettingsSummary"};
constexpr std::array<std::string_view, 5> kInputFieldNames = {"InputKind", "InputName", "InputSize", "InputModified",
                                                              "InputSha256"};
// Each tolerance field is named with this prefix plus its key, both in AddProvenanceFields and in
// IsProvenanceField.
constexpr std::string_view kLimitPrefix = "Limit";

// The unit written after a limit's value in the summary; other kinds get none.
std::string Unit(const TLimitField& field) {
  switch (field.Kind) {
    case TLimitKind::Metres:
      return " m";
    case TLimitKind::Seconds:
      return " mp";
    case TLimitKind::Minutes:
      return " perc";
    default:
      return {};
  }
}

}  // namespace

TInputFileRecord DescribeInputFile(std::string_view kind, const std::filesystem::path& path) {
  TInputFileRecord record;
  record.Kind = std::string(kind);
  record.Name = PathToUtf8(path.filename());
  TFileStatus status;
  // The record keeps Kind and Name but stays not Readable unless the status call returns false,
  // the path is a regular file and the digest can be read.
  if (FollowedStatus(path, status) || status.Kind != TFileKind::Regular) return record;
  std::optional<std::string> digest = FileSha256Hex(path);
  if (!digest) return record;
  record.Readable = true;
  record.Size = status.Size;
  record.ModifiedUnixSeconds = status.ModifiedTime.Seconds;
  record.Sha256 = std::move(*digest);
  return record;
}

std::string FormatUtcTime(int64_t unixSeconds) {
  return FormatDateTime(DateTimeFromUnixUtc(static_cast<std::time_t>(unixSeconds))) + " UTC";
}

void AddProvenanceFields(TFieldMap& map, const TDocumentProvenance& p) {
  // Every field is added whether or not Present, so the names always exist in the map; without
  // provenance their values are empty.
  const bool present = p.Present;
  map.AddText("ProgramName", present ? p.ProgramName : std::string());
  map.AddText("ProgramVersion", present ? p.ProgramVersion : std::string());
  map.AddInteger("InputFileCount", present ? static_cast<int64_t>(p.Files.size()) : 0);
  map.AddText("SettingCutoffAngle", present ? IntToStr(p.CutoffAngle) : std::string());
  map.AddText("SettingTiltCompensation", present ? p.TiltCompensation : std::string());
  std::string summary;
  for (const TLimitField& field : LimitFields()) {
    const std::string value = present ? FormatLimit(field, p.Limits) : std::string();
    map.AddText(std::string(kLimitPrefix) + std::string(field.Key), value);
    if (!present) continue;
    if (!summary.empty()) summary += "; ";  // some labels hold a comma of their own
    std::string label(field.Label);
    // A label such as "Max HRMS (m):" becomes "Max HRMS": the colon and the bracketed unit are
    // dropped, and Unit supplies the unit after the value.
    if (!label.empty() && label.back() == ':') label.pop_back();
    // The label's unit in brackets is said after the value instead.
    if (const size_t bracket = label.find(" ("); bracket != std::string::npos) label.erase(bracket);
    // A minimum time of 0 is a check switched off, not a limit of nothing.
    if (field.Kind == TLimitKind::Minutes && p.Limits.*field.Real == 0)
      summary += label + " nincs ellenőrizve";
    else
      summary += label + " " + value + Unit(field);
  }
  map.AddText("LimitFloatIsBreach", present ? (p.Limits.FloatIsBreach ? "Igen" : "Nem") : "");
  // The limits gathered above are wrapped in a sentence that also gives the cutoff angle, the tilt
  // compensation and the float-breach setting. Without Present the summary stays empty.
  if (present) {
    summary = "elevációs maszk " + IntToStr(p.CutoffAngle) + "°, dőléskompenzáció " + p.TiltCompensation +
              " (alapértékek, ha a mérés nem adja meg); tűréshatárok: " + summary + "; " +
              std::string(kFloatIsBreachLabel) + ": " + (p.Limits.FloatIsBreach ? "igen" : "nem");
  }
  map.AddText("SettingsSummary", summary);
}

TFieldMap BuildInputFileFields(const TInputFileRecord& file) {
  TFieldMap map;
  map.AddText("InputKind", file.Kind);
  map.AddText("InputName", file.Name);
  // For an unreadable file the size and time are empty, and the digest column says the file could
  // not be read instead of giving a hash.
  if (file.Readable) {
    map.AddInteger("InputSize", static_cast<int64_t>(file.Size));
    map.AddText("InputModified", FormatUtcTime(file.ModifiedUnixSeconds));
    map.AddText("InputSha256", file.Sha256);
  } else {
    map.AddText("InputSize", "");
    map.AddText("InputModified", "");
    map.AddText("InputSha256", "nem olvasható");
  }
  return map;
}

bool IsProvenanceField(std::string_view name) {
  for (std::string_view known : kDocumentFieldNames)
    if (EqualsNoCase(known, name)) return true;
  for (std::string_view known : kInputFieldNames)
    if (EqualsNoCase(known, name)) return true;
  // The size check rejects "Limit" on its own. The prefix and the key are each matched without
  // regard to case.
  if (name.size() > kLimitPrefix.size() && EqualsNoCase(name.substr(0, kLimitPrefix.size()), kLimitPrefix))
    for (const TLimitField& field : LimitFields())
      if (EqualsNoCase(name.substr(kLimitPrefix.size()), field.Key)) return true;
  return false;
}

}  // namespace velmaro
