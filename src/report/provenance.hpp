#pragma once
// What a document was made from, so that it can stand as a record: each input
// file by name, size, modification time and SHA-256, the program and its
// version, and the settings that shaped the result.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "reference/quality_control.hpp"
#include "report/template_engine.hpp"

namespace velmaro {

struct TInputFileRecord {
  std::string Kind;       // "nyers mérési fájl (.raw)", ...
  std::string Name;       // the file name, without its folder
  bool Readable = false;  // false: size, time and digest are unknown
  uint64_t Size = 0;
  int64_t ModifiedUnixSeconds = 0;
  std::string Sha256;  // 64 lower-case hex digits
};

struct TDocumentProvenance {
  bool Present = false;  // false: made without a project's files (a preview of a template alone)
  std::string ProgramName, ProgramVersion;
  std::vector<TInputFileRecord> Files;
  // The settings that shaped the points and their verdicts.
  int32_t CutoffAngle = 0;
  std::string TiltCompensation;
  TQualityLimits Limits;
};

inline constexpr std::string_view kProgramName = "Velmaro Survey Report";

// The record of one input file as it is now: its status and digest read
// through the platform layer. Not readable when it is missing or unreadable.
TInputFileRecord DescribeInputFile(std::string_view kind, const std::filesystem::path& path);

// A modification time as "yyyy-mm-dd hh:nn:ss UTC": the same on every system
// whatever the zone the document is made in.
std::string FormatUtcTime(int64_t unixSeconds);

// The document-level fields (see README): ProgramName, ProgramVersion,
// InputFileCount, SettingCutoffAngle, SettingTiltCompensation, one
// "Limit<key>" per tolerance (LimitMaxHRMS, ..., LimitMinRepeatMinutes),
// LimitFloatIsBreach and SettingsSummary. Empty texts when not Present.
void AddProvenanceFields(TFieldMap& map, const TDocumentProvenance& provenance);

// The fields of one row of "{{#INPUT_FILES}}...{{/INPUT_FILES}}": InputKind,
// InputName, InputSize (bytes), InputModified, InputSha256.
TFieldMap BuildInputFileFields(const TInputFileRecord& file);

// The names of all fields above, to know whether a template prints any of
// them (the digests are read only then).
bool IsProvenanceField(std::string_view name);
inline constexpr std::string_view kInputFilesSection = "INPUT_FILES";

}  // namespace velmaro
