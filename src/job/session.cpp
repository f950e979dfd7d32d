/*
 * Handles the settings file and the project-count status line. A failed load is reported on the
 * status line and goes no further, while a failed save or reload throws to the caller.
 */
#include "job/session.hpp"

#include <cstdint>
#include <exception>

#include "common/file_io.hpp"
#include "common/text.hpp"

namespace velmaro {

void LoadSettingsFile(TReportConfig& config, const std::string& path, IJobEvents& events) {
  // Without the file nothing is loaded, and config keeps the values it already holds.
  if (!FileExists(path)) {
    events.ShowStatus("Nem található a beállítófájl: " + path);
    return;
  }
  try {
    config.LoadFromFile(path);
  } catch (const std::exception& e) {
    events.ShowStatus(std::string("Hiba a konfiguráció betöltésekor: ") + e.what());
  }
}

void SaveAndReloadSettings(TReportConfig& config, const std::string& path) {
  config.SaveToFile(path);
  // Reading the file straight back makes the values in use exactly those the file now holds.
  config.LoadFromFile(path);
}

std::string ProjectsFoundStatus(const TFileSource& source, size_t count) {
  const std::string number = IntToStr(static_cast<int64_t>(count));
  switch (source.Kind) {
    case TFileSourceKind::Shell:
      return number + " projekt található (USB/MTP eszközről, csak alapadatokkal).";
    case TFileSourceKind::Network:
      return number + " projekt található (hálózaton, WiFi-n keresztül).";
    // A local folder, or any other kind, gets the plain count.
    default:
      return number + " projekt található.";
  }
}

}  // namespace velmaro
