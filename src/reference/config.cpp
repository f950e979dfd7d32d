/*
 * Loads and saves TReportConfig through a TIniFile under fixed section names, using integer and
 * "1"/"0" boolean helpers whose fallbacks apply to missing or unusable values. A save first parses
 * the existing file so that its other content stays, writes the fields back, and writes a
 * tolerance key only when the file reads as a different value. It then replaces the file
 * atomically. The rest of the file covers the InsertScale text in the user's decimal notation, the
 * preparation of a separate settings folder from the program folder, and the one-line note of the
 * last workspace folder.
 */
#include "reference/config.hpp"

#include <charconv>
#include <cmath>
#include <unordered_set>

#include "common/errors.hpp"
#include "common/file_io.hpp"
#include "common/number_format.hpp"
#include "common/text.hpp"
#include "common/user_locale.hpp"
#include "reference/ini_file.hpp"

namespace velmaro {

namespace {

constexpr std::string_view kConfigFileName = "Velmaro_Survey_Report.ini";
constexpr std::string_view kLastFolderFileName = "Velmaro_Survey_Report.lastfolder.txt";

constexpr std::string_view kMainSection = "Velmaro_Survey_Report";
constexpr std::string_view kVitelSection = "VITEL";
constexpr std::string_view kDefaultsSection = "DEFAULTS";
constexpr std::string_view kWindowSection = "WINDOW";
constexpr std::string_view kNetworkSection = "NETWORK";
constexpr std::string_view kTolerancesSection = "TOLERANCES";

// Uses the fallback when the key is missing or its trimmed text is not an int32.
int32_t ReadInteger(const TIniFile& ini, std::string_view section, std::string_view key, int32_t fallback) {
  auto text = ini.Find(section, key);
  int32_t value = 0;
  if (text && TryParseInt32(TrimView(*text), value)) return value;
  return fallback;
}

// Only the first character counts, untrimmed: "1" and "1x" are true, while "true", "0" and " 1"
// are false; a missing or empty value gives the fallback.
bool ReadBool(const TIniFile& ini, std::string_view section, std::string_view key, bool fallback) {
  auto text = ini.Find(section, key);
  if (!text || text->empty()) return fallback;
  return (*text)[0] == '1';
}

void WriteInteger(TIniFile& ini, std::string_view section, std::string_view key, int32_t value) {
  ini.WriteString(section, key, IntToStr(value));
}

void WriteBool(TIniFile& ini, std::string_view section, std::string_view key, bool value) {
  ini.WriteString(section, key, value ? "1" : "0");
}

// Every limit independently: a missing or empty value keeps the default, and
// so does an invalid one, which goes into `ignored` to be reported.
TQualityLimits ReadTolerances(const TIniFile& ini, std::vector<TIgnoredLimit>* ignored = nullptr) {
  // Starts from the default-constructed limits, and each field is parsed on its own, so one bad
  // value does not affect the others.
  TQualityLimits limits;
  for (const TLimitField& field : LimitFields()) {
    const auto text = ini.Find(kTolerancesSection, field.Key);
    // Moves on when the key is absent, blank or parsed; only present text that TryParseLimit
    // rejects falls through.
    if (!text || TrimView(*text).empty() || TryParseLimit(field, *text, limits)) continue;
    // WriteTolerances passes no list, so nothing is collected there.
    if (ignored != nullptr) ignored->push_back({std::string(field.Key), Trim(*text)});
  }
  // Read through ReadBool, so an odd value here is never listed as ignored.
  limits.FloatIsBreach = ReadBool(ini, kTolerancesSection, kFloatIsBreachKey, limits.FloatIsBreach);
  return limits;
}

// Rewrites only the limits that the file does not already hold: a value the
// user typed as "0.03" stays as typed, and a file without the section gains
// none while the limits are the defaults.
void WriteTolerances(TIniFile& ini, const TQualityLimits& limits) {
  // Compares against the values the file reads as, not its text. "0.030" in the file equals a
  // limit of 0.03 and is left alone. An invalid entry reads as the default, so it stays untouched
  // while the limit is still the default.
  const TQualityLimits inFile = ReadTolerances(ini);
  for (const TLimitField& field : LimitFields()) {
    // Picks the integer or real member through the field's member pointer; reals are compared with
    // exact ==.
    const bool same = field.Kind == TLimitKind::Count ? inFile.*field.Integer == limits.*field.Integer
                                                      : inFile.*field.Real == limits.*field.Real;
    if (!same) ini.WriteString(kTolerancesSection, field.Key, FormatLimit(field, limits));
  }
  if (inFile.FloatIsBreach != limits.FloatIsBreach)
    WriteBool(ini, kTolerancesSection, kFloatIsBreachKey, limits.FloatIsBreach);
}

}  // namespace

// Without a precision argument, to_chars writes the shortest round-trip text, so 0.5 becomes
// "0.5", or "0,5" with ",". If the conversion fails, "1" is written.
std::string FormatInsertScale(double value, std::string_view decimalSeparator) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value);
  std::string text = res.ec == std::errc() ? std::string(buf, res.ptr) : std::string("1");
  if (decimalSeparator != ".") text = ReplaceAll(text, ".", decimalSeparator);
  return text;
}

bool TryParseInsertScale(std::string_view text, std::string_view decimalSeparator, double& value) {
  std::string_view trimmed = TrimView(text);
  double parsed = 0.0;
  bool ok = false;
  // The user's separator is tried first, and only when it differs from "." and occurs in the text.
  // With ",", "0,25" becomes "0.25" and reads 0.25, while "0.25" is read directly by the second
  // attempt.
  if (!decimalSeparator.empty() && decimalSeparator != "." && trimmed.find(decimalSeparator) != std::string_view::npos)
    ok = TryParseFloat(ReplaceAll(trimmed, decimalSeparator, "."), parsed);
  if (!ok) ok = TryParseFloat(trimmed, parsed);
  if (!ok || !std::isfinite(parsed)) return false;
  value = parsed;
  return true;
}

void TReportConfig::LoadFromFile(const std::string& path) { LoadFromFile(path, UserDecimalSeparator()); }

void TReportConfig::SaveToFile(const std::string& path) const { SaveToFile(path, UserDecimalSeparator()); }

void TReportConfig::LoadFromFile(const std::string& path, std::string_view decimalSeparator) {
  const fs::path file = PathFromUtf8(path);
  // Checked first so that a missing file gets its own message rather than a read error.
  if (!FileExists(file)) throw TAppError("A konfigurációs fájl nem található: " + path);
  const TIniFile ini = TIniFile::Parse(ReadFileBytes(file));

  Operator = ini.ReadString(kMainSection, "Operator", "");

  // Serial numbers are told apart exactly; a serial listed twice keeps the value
  // of its first line, which is also the line a save rewrites.
  std::vector<TVitelMap::Entry> vitel;
  std::unordered_set<std::string> seen;
  // The set compares exactly, matching TVitelMap's exact keys, so serials that differ only in case
  // are both kept.
  for (auto& [serial, number] : ini.ReadSectionValues(kVitelSection))
    if (seen.insert(serial).second) vitel.emplace_back(serial, number);
  VitelBySerial.Assign(std::move(vitel));

  // A missing key gives the fallback named in each call; for ZipProject, SavePointsToDXF and
  // WriteEovProjection that fallback is true.
  CutoffAngle = ReadInteger(ini, kDefaultsSection, "CutoffAngle", 10);
  TiltCompensation = ini.ReadString(kDefaultsSection, "TiltCompensation", "Igen");

  WindowLeft = ReadInteger(ini, kWindowSection, "Left", -1);
  WindowTop = ReadInteger(ini, kWindowSection, "Top", -1);
  WindowWidth = ReadInteger(ini, kWindowSection, "Width", -1);
  WindowHeight = ReadInteger(ini, kWindowSection, "Height", -1);
  WindowMaximized = ReadBool(ini, kWindowSection, "Maximized", false);

  ZipProject = ReadBool(ini, kDefaultsSection, "ZipProject", true);
  SavePointsToDXF = ReadBool(ini, kDefaultsSection, "SavePointsToDXF", true);
  ExportImages = ReadBool(ini, kDefaultsSection, "ExportImages", false);
  ExportGisPolygons = ReadBool(ini, kDefaultsSection, "ExportGisPolygons", false);
  ExportGisPolygonPoints = ReadBool(ini, kDefaultsSection, "ExportGisPolygonPoints", false);
  ExportKmz = ReadBool(ini, kDefaultsSection, "ExportKmz", false);
  ExportGeoPackage = ReadBool(ini, kDefaultsSection, "ExportGeoPackage", false);
  ExportLandXml = ReadBool(ini, kDefaultsSection, "ExportLandXml", false);
  ExportGeoEasy = ReadBool(ini, kDefaultsSection, "ExportGeoEasy", false);
  WriteEovProjection = ReadBool(ini, kDefaultsSection, "WriteEovProjection", true);

  // Reset first because TryParseInsertScale leaves the value unchanged on failure; without it an
  // unreadable value would keep the scale of an earlier load.
  InsertScale = 1.0;
  if (auto text = ini.Find(kDefaultsSection, "InsertScale")) TryParseInsertScale(*text, decimalSeparator, InsertScale);

  LastOctet = ini.ReadString(kNetworkSection, "LastOctet", "");
  LastModeWifi = ReadBool(ini, kNetworkSection, "LastModeWifi", false);

  FieldbookTemplate = ini.ReadString(kDefaultsSection, "FieldbookTemplate", "");
  PointsListTemplate = ini.ReadString(kDefaultsSection, "PointsListTemplate", "");

  // Cleared so the list reflects only this load.
  IgnoredTolerances.clear();
  Tolerances = ReadTolerances(ini, &IgnoredTolerances);
}

void TReportConfig::SaveToFile(const std::string& path, std::string_view decimalSeparator) const {
  const fs::path file = PathFromUtf8(path);
  TIniFile ini;
  // A missing file starts an empty ini; an existing one is parsed so its unknown content is
  // carried into the output. Keys this method does not write, such as CutoffAngle and
  // TiltCompensation, keep whatever the file holds.
  if (FileExists(file)) ini = TIniFile::Parse(ReadFileBytes(file));

  ini.WriteString(kMainSection, "Operator", Operator);

  // Serial numbers come from instrument databases; one that cannot stand as an
  // ini key (say, with "=" in it) is left out rather than written as another key.
  ini.ReplaceSectionValues(kVitelSection, VitelBySerial.Entries(), TIniFile::TKeyMatch::Exact);

  WriteInteger(ini, kWindowSection, "Left", WindowLeft);
  WriteInteger(ini, kWindowSection, "Top", WindowTop);
  WriteInteger(ini, kWindowSection, "Width", WindowWidth);
  WriteInteger(ini, kWindowSection, "Height", WindowHeight);
  WriteBool(ini, kWindowSection, "Maximized", WindowMaximized);

  WriteBool(ini, kDefaultsSection, "ZipProject", ZipProject);
  WriteBool(ini, kDefaultsSection, "SavePointsToDXF", SavePointsToDXF);
  WriteBool(ini, kDefaultsSection, "ExportImages", ExportImages);
  WriteBool(ini, kDefaultsSection, "ExportGisPolygons", ExportGisPolygons);
  WriteBool(ini, kDefaultsSection, "ExportGisPolygonPoints", ExportGisPolygonPoints);
  WriteBool(ini, kDefaultsSection, "ExportKmz", ExportKmz);
  WriteBool(ini, kDefaultsSection, "ExportGeoPackage", ExportGeoPackage);
  WriteBool(ini, kDefaultsSection, "ExportLandXml", ExportLandXml);
  WriteBool(ini, kDefaultsSection, "ExportGeoEasy", ExportGeoEasy);
  WriteBool(ini, kDefaultsSection, "WriteEovProjection", WriteEovProjection);

  ini.WriteString(kDefaultsSection, "FieldbookTemplate", FieldbookTemplate);
  ini.WriteString(kDefaultsSection, "PointsListTemplate", PointsListTemplate);

  ini.WriteString(kDefaultsSection, "InsertScale", FormatInsertScale(InsertScale, decimalSeparator));

  ini.WriteString(kNetworkSection, "LastOctet", LastOctet);
  WriteBool(ini, kNetworkSection, "LastModeWifi", LastModeWifi);

  WriteTolerances(ini, Tolerances);

  // The whole serialized text replaces the file in one atomic write.
  WriteFileAtomic(file, ini.Serialize());
}

std::string ConfigFilePath(const std::string& folder) {
  return IncludeTrailingSeparator(folder) + std::string(kConfigFileName);
}

std::string LastFolderFilePath(const std::string& folder) {
  return IncludeTrailingSeparator(folder) + std::string(kLastFolderFileName);
}

std::string ConfigFilePath() { return ConfigFilePath(PathToUtf8(SettingsFolder())); }

std::string LastFolderFilePath() { return LastFolderFilePath(PathToUtf8(SettingsFolder())); }

// Does nothing for an empty settings folder or one that is the program folder. It creates the
// folder and stops on error. It stops when an ini file already exists there, or when its existence
// cannot be checked, so an existing file is never overwritten.
void PrepareSettingsFolder(const fs::path& settingsDir, const fs::path& exeDir) {
  std::error_code ec;
  if (settingsDir.empty() || fs::equivalent(settingsDir, exeDir, ec)) return;
  // fs::equivalent fails when a path does not exist yet, so this lexical comparison also catches a
  // settings folder, not yet created, that names the program folder.
  if (settingsDir.lexically_normal() == exeDir.lexically_normal()) return;
  fs::create_directories(settingsDir, ec);
  if (ec) return;
  if (fs::exists(settingsDir / kConfigFileName, ec) || ec) return;
  // The note of the last folder belongs to the settings it came with; without
  // an ini file beside the program there is nothing to carry on.
  if (!fs::is_regular_file(exeDir / kConfigFileName, ec)) return;
  // Each file is copied only if it is a regular file, and a failed copy of one does not stop the
  // other.
  for (const std::string_view name : {kConfigFileName, kLastFolderFileName}) {
    const fs::path from = exeDir / name;
    if (!fs::is_regular_file(from, ec)) continue;
    try {
      WriteFileAtomic(settingsDir / name, ReadFileBytes(from));
    } catch (const std::exception&) {
      // The copy is a courtesy; the settings page still saves anew.
    }
  }
}

// Uses only the first line, with a UTF-8 byte order mark removed and spaces trimmed. A read error,
// an empty line or a folder that does not exist gives empty.
std::string ReadLastFolder(const std::string& path) {
  const fs::path file = PathFromUtf8(path);
  if (!FileExists(file)) return std::string();
  std::string bytes;
  try {
    bytes = ReadFileBytes(file);
  } catch (const TFileError&) {
    return std::string();  // a remembered folder is a convenience, never a reason to fail
  }
  std::string_view text = bytes;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::string_view firstLine;
  bool found = false;
  // ForEachLine has no early exit, so the flag keeps the first line and ignores the rest.
  ForEachLine(text, [&](std::string_view line) {
    if (!found) {
      firstLine = line;
      found = true;
    }
  });
  std::string folder = Trim(firstLine);
  if (folder.empty() || !DirectoryExists(PathFromUtf8(folder))) return std::string();
  return folder;
}

// Ends the line with CRLF; ReadLastFolder trims it back off.
void WriteLastFolder(const std::string& path, const std::string& folder) {
  WriteFileAtomic(PathFromUtf8(path), folder + "\r\n");
}

}  // namespace velmaro
