#pragma once
// The program's settings, kept in "Velmaro_Survey_Report.ini" in the program's
// settings folder: beside the program, or the user's own settings folder for a
// program installed by a package or kept where the user cannot write
// (platform/program_folder.hpp).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "reference/quality_control.hpp"

namespace velmaro {

// Instrument serial number -> VITEL licence number. Keys compare exactly; the
// order is the order of the file, then additions at the end.
class TVitelMap {
 public:
  using Entry = std::pair<std::string, std::string>;
  const std::vector<Entry>& Entries() const { return entries_; }
  size_t Count() const { return entries_.size(); }
  const std::string* Find(std::string_view serial) const {
    for (const auto& e : entries_)
      if (e.first == serial) return &e.second;
    return nullptr;
  }
  // Replaces the value of an existing key, else appends.
  void Set(std::string_view serial, std::string_view vitel) {
    for (auto& e : entries_)
      if (e.first == serial) {
        e.second = std::string(vitel);
        return;
      }
    entries_.emplace_back(std::string(serial), std::string(vitel));
  }
  void Remove(std::string_view serial) {
    for (auto it = entries_.begin(); it != entries_.end(); ++it)
      if (it->first == serial) {
        entries_.erase(it);
        return;
      }
  }
  void Clear() { entries_.clear(); }
  // Takes a whole list at once; the keys must already be distinct.
  void Assign(std::vector<Entry> entries) { entries_ = std::move(entries); }

 private:
  std::vector<Entry> entries_;
};

class TReportConfig {
 public:
  std::string Operator;
  TVitelMap VitelBySerial;
  int32_t CutoffAngle = 10;
  std::string TiltCompensation = "Igen";
  int32_t WindowLeft = -1, WindowTop = -1, WindowWidth = -1, WindowHeight = -1;
  bool WindowMaximized = false;
  bool ZipProject = false;
  bool SavePointsToDXF = false;
  bool ExportImages = false;
  bool ExportGisPolygons = false;
  bool ExportGisPolygonPoints = false;
  bool ExportKmz = false;
  bool ExportGeoPackage = false;
  bool ExportLandXml = false;
  bool ExportGeoEasy = false;
  // The Shapefiles get a ".prj" naming EOV (EPSG:23700); cleared for a
  // workspace measured in another grid, whose files must not claim EOV.
  bool WriteEovProjection = true;
  double InsertScale = 1.0;
  std::string LastOctet;
  bool LastModeWifi = false;
  std::string FieldbookTemplate;
  std::string PointsListTemplate;
  // Section "TOLERANCES": the limits the documents judge the points against.
  // A key is written only when the file does not already read as the value,
  // so a file whose limits were never changed keeps its bytes.
  TQualityLimits Tolerances;
  // The limits of the file that were not used (not a valid value of their
  // kind), as the last load found them; the defaults stand in for them.
  std::vector<TIgnoredLimit> IgnoredTolerances;

  // Throws TAppError "A konfigurációs fájl nem található: <path>" for a missing
  // file, TFileError when it cannot be read.
  void LoadFromFile(const std::string& path);
  // Edits the file in place (unknown sections, keys and comments survive) and
  // replaces it atomically. Throws TFileError on failure.
  void SaveToFile(const std::string& path) const;
  // The same with the decimal separator of "InsertScale" given instead of
  // taken from the user's locale.
  void LoadFromFile(const std::string& path, std::string_view decimalSeparator);
  void SaveToFile(const std::string& path, std::string_view decimalSeparator) const;
  void SetVitel(std::string_view serial, std::string_view vitel) { VitelBySerial.Set(serial, vitel); }
};

// Paths in the running program's settings folder.
std::string ConfigFilePath();      // <settings folder>/Velmaro_Survey_Report.ini
std::string LastFolderFilePath();  // <settings folder>/Velmaro_Survey_Report.lastfolder.txt
// The same files in another folder.
std::string ConfigFilePath(const std::string& folder);
std::string LastFolderFilePath(const std::string& folder);

// Readies a settings folder apart from the program's own folder `exeDir`:
// creates it, and when it holds no ini file yet but `exeDir` does (a portable
// copy moved where it can no longer write), copies that one and the
// last-folder note over, so the settings carry on. Nothing happens when the
// settings are kept in `exeDir`. Failures are left for the first save to
// report; until then the program runs with what it could read.
void PrepareSettingsFolder(const std::filesystem::path& settingsDir, const std::filesystem::path& exeDir);

// "InsertScale" in the user's notation: the shortest text that reads back as
// the same number, with `decimalSeparator` in place of ".".
std::string FormatInsertScale(double value, std::string_view decimalSeparator);
// Accepts the user's notation and the fixed "." notation; anything else, and
// values that are not finite, give false and leave `value` unchanged.
bool TryParseInsertScale(std::string_view text, std::string_view decimalSeparator, double& value);

// The remembered workspace root, or empty when the file is missing, empty, or
// names a folder that no longer exists.
std::string ReadLastFolder(const std::string& path);
void WriteLastFolder(const std::string& path, const std::string& folder);

}  // namespace velmaro
