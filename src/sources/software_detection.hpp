#pragma once
// Which field-controller application a folder belongs to. Each supported
// application keeps its data in a root folder named after it, on a phone's
// storage or anywhere on a disk; finding that folder is how the program knows
// where projects are.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sources/file_source.hpp"
#include "sources/shell_item.hpp"

namespace velmaro {

enum class TSupportedSoftware : uint8_t { None, SingularPad, DiMapPro, MeridianGNSS, MeRTeK, Navtron };

// The supported values in table order (TSupportedSoftware::None left out).
inline constexpr TSupportedSoftware kSupportedSoftware[] = {
    TSupportedSoftware::SingularPad, TSupportedSoftware::DiMapPro, TSupportedSoftware::MeridianGNSS,
    TSupportedSoftware::MeRTeK, TSupportedSoftware::Navtron};

// The application's root folder name, e.g. "FORGEO"; "" for TSupportedSoftware::None.
std::string_view SoftwareFolderName(TSupportedSoftware software);
// The name shown to the user, e.g. "MéRTéK"; "" for TSupportedSoftware::None.
std::string_view SoftwareDisplayName(TSupportedSoftware software);
// The first software whose folder name equals `folderName` without regard to
// ASCII letter case; TSupportedSoftware::None otherwise.
TSupportedSoftware SoftwareByFolderName(std::string_view folderName);
// The display names in table order joined with ", ", for messages.
std::string SupportedSoftwareList();

struct TDetectedSoftwareEntry {
  TSupportedSoftware Software = TSupportedSoftware::None;
  TShellItemRef Folder;  // the software's root folder on the device
};
using TDetectedSoftwareEntryArray = std::vector<TDetectedSoftwareEntry>;

// One row of the device list. Move-only, as its folder handle can be used once.
struct TDetectedDevice {
  std::string Name;  // the device's name
  TSupportedSoftware Software = TSupportedSoftware::None;
  TShellItemStream FolderStream;  // empty for TSupportedSoftware::None and once unmarshalled
};
using TDetectedDeviceArray = std::vector<TDetectedDevice>;

// Software root folders found on a device: first in the device item itself,
// then in each of its folders (the storages), in enumeration order; each
// software at most once, where it was seen first. A folder one level deeper
// than a storage is not looked at.
TDetectedSoftwareEntryArray DetectSoftwareOnDevice(const TShellItemRef& device);

// The attached devices, as ScanDevices sees them.
using TDeviceProvider = std::function<TShellNodeArray()>;

// One row per software found on each device, or one TSupportedSoftware::None row for a device
// without any, in the provider's order. Runs on the scan thread; the folders
// cross to the user-interface thread as one-time handles.
TDetectedDeviceArray ScanDevices(const TDeviceProvider& provider = ListPortableDevices);

struct TPathDetection {
  TSupportedSoftware Software = TSupportedSoftware::None;
  std::string RootPath;  // "" for TSupportedSoftware::None
};

struct TItemDetection {
  TSupportedSoftware Software = TSupportedSoftware::None;
  TShellItemRef RootItem;  // nullptr for TSupportedSoftware::None
};

// Looks at the folder itself and at up to seven of its ancestors for a
// supported application's folder name; that folder is the root.
TPathDetection DetectSoftwareFromPath(std::string_view path);
// The same on items, walking up through parents until there is none.
TItemDetection DetectSoftwareFromItem(const TShellItemRef& item);

// "A kiválasztott mappa nem ... mappa (sem azon belüli), ezért nem használható
// ezzel a programmal." with SupportedSoftwareList.
std::string UnsupportedFolderMessage();

// A folder chosen on a device (or given as a GIO URI): DetectSoftwareFromItem,
// then a device source rooted at the application's folder and named by its
// display name + " / " + the software's display name. Returns "" on success,
// else UnsupportedFolderMessage() and `source` is left alone.
std::string ShellSourceFromItem(const TShellItemRef& item, TFileSource& source);

// A device scan still running after this long is given up: a phone that does
// not answer can block the enumeration for a long time.
inline constexpr int32_t kDeviceScanTimeoutMs = 15000;

// A row of the device list: Name + " - " + the software's display name, or
// Name + " (nem támogatott eszköz)".
std::string DeviceListText(const TDetectedDevice& device);

}  // namespace velmaro
