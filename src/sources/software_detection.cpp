/*
 * Each supported application maps to a root folder name and a display name through a table indexed
 * by the enum, and that root folder is looked for on attached devices or above a chosen path or
 * item. ScanDevices gets devices from the provider and runs DetectSoftwareOnDevice on each one.
 * That function searches the device item and its top-level folders, and each folder it finds is
 * marshalled into a one-time handle for the user-interface thread. DetectSoftwareFromPath and
 * DetectSoftwareFromItem walk upward through at most kDetectionLevels names, matching each with
 * SoftwareByFolderName. ShellSourceFromItem turns an item detection into a file source, or returns
 * the user-facing message.
 */
#include "sources/software_detection.hpp"

#include <utility>

#include "common/file_io.hpp"
#include "common/text.hpp"

namespace velmaro {

namespace {

struct TSoftwareNames {
  std::string_view Folder;
  std::string_view Display;
};

// Indexed by TSupportedSoftware.
constexpr TSoftwareNames kSoftwareNames[] = {
    {"", ""},
    {"SingularPad", "SingularPad"},
    {"DiMapPro", "DiMap Pro"},
    {"MeridianGNSS", "M-Survey"},
    {"FORGEO", "MéRTéK"},
    {"NAVTRON", "Navtron Flow"},
};

const TSoftwareNames& NamesOf(TSupportedSoftware software) {
  const size_t index = static_cast<size_t>(software);
  // An enum value past the table falls back to entry 0, whose names are empty, so callers get ""
  // and never read beyond the table.
  return index < std::size(kSoftwareNames) ? kSoftwareNames[index] : kSoftwareNames[0];
}

// A folder is looked at this many times at most: itself and seven ancestors.
constexpr int kDetectionLevels = 8;

std::string_view WithoutTrailingSlashes(std::string_view path) { return WithoutTrailingSeparators(path); }

std::string_view LastSegment(std::string_view path) {
  const size_t slash = path.find_last_of(kPathSeparators);
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The parent folder path; the root's parent is the root itself, and a bare
// relative name has none.
std::string_view ParentPath(std::string_view path) {
  const size_t slash = path.find_last_of(kPathSeparators);
  if (slash == std::string_view::npos) return {};
  // For "/a" the slash is at 0 and the parent is "/". ParentPath("/") is "/" again, so a walk that
  // reaches the root stops only by its level count.
  if (slash == 0) return path.substr(0, 1);
  // Trailing separators before the cut are dropped, so "/x//y" gives "/x", not "/x/".
  return WithoutTrailingSlashes(path.substr(0, slash));
}

}  // namespace

std::string_view SoftwareFolderName(TSupportedSoftware software) { return NamesOf(software).Folder; }

std::string_view SoftwareDisplayName(TSupportedSoftware software) { return NamesOf(software).Display; }

TSupportedSoftware SoftwareByFolderName(std::string_view folderName) {
  // None is not in kSupportedSoftware, so an empty folderName never matches None's empty folder
  // name and falls through to None.
  for (TSupportedSoftware software : kSupportedSoftware)
    if (EqualsNoCase(folderName, SoftwareFolderName(software))) return software;
  return TSupportedSoftware::None;
}

std::string SupportedSoftwareList() {
  std::string list;
  for (TSupportedSoftware software : kSupportedSoftware) {
    if (!list.empty()) list += ", ";
    list += SoftwareDisplayName(software);
  }
  return list;
}

TDetectedSoftwareEntryArray DetectSoftwareOnDevice(const TShellItemRef& device) {
  TDetectedSoftwareEntryArray entries;
  // Software already in entries is skipped, so the first folder seen wins, and the device item is
  // searched before its storages.
  auto lookIn = [&entries](const TShellItemRef& folder) {
    for (TSupportedSoftware software : kSupportedSoftware) {
      bool known = false;
      for (const TDetectedSoftwareEntry& entry : entries) known = known || entry.Software == software;
      if (known) continue;
      if (std::optional<TShellNode> child = FindShellChild(folder, SoftwareFolderName(software)))
        entries.push_back({software, std::move(child->Item)});
    }
  };
  lookIn(device);
  for (const TShellNode& storage : ListShellChildren(device))
    if (storage.IsFolder) lookIn(storage.Item);
  return entries;
}

TDetectedDeviceArray ScanDevices(const TDeviceProvider& provider) {
  TDetectedDeviceArray rows;
  if (!provider) return rows;
  for (const TShellNode& device : provider()) {
    TDetectedSoftwareEntryArray entries = DetectSoftwareOnDevice(device.Item);
    if (entries.empty()) {
      // A device without any supported folder still gets a row, with an empty stream, so the list
      // can show it as unsupported.
      rows.push_back({device.Name, TSupportedSoftware::None, TShellItemStream()});
      continue;
    }
    for (const TDetectedSoftwareEntry& entry : entries)
      rows.push_back({device.Name, entry.Software, MarshalShellItem(entry.Folder)});
  }
  return rows;
}

TPathDetection DetectSoftwareFromPath(std::string_view path) {
  std::string_view p = WithoutTrailingSlashes(path);
  // Example: "/home/u/FORGEO/proj/" loses its trailing slash and "proj" does not match. The parent
  // "/home/u/FORGEO" matches, so RootPath is "/home/u/FORGEO". A bare relative name has no parent
  // (""), which ends the loop.
  for (int level = 0; level < kDetectionLevels && !p.empty(); ++level) {
    const TSupportedSoftware software = SoftwareByFolderName(LastSegment(p));
    if (software != TSupportedSoftware::None) return {software, std::string(p)};
    p = ParentPath(p);
  }
  return {};
}

TItemDetection DetectSoftwareFromItem(const TShellItemRef& item) {
  TShellItemRef current = item;
  // The walk also ends when GetParentItem gives nullptr.
  for (int level = 0; level < kDetectionLevels && current; ++level) {
    const TSupportedSoftware software = SoftwareByFolderName(GetItemDisplayName(current));
    if (software != TSupportedSoftware::None) return {software, current};
    current = GetParentItem(current);
  }
  return {};
}

std::string DeviceListText(const TDetectedDevice& device) {
  if (device.Software == TSupportedSoftware::None) return device.Name + " (nem támogatott eszköz)";
  return device.Name + " - " + std::string(SoftwareDisplayName(device.Software));
}

std::string UnsupportedFolderMessage() {
  return "A kiválasztott mappa nem " + SupportedSoftwareList() +
         " mappa (sem azon belüli), ezért nem használható ezzel a programmal.";
}

std::string ShellSourceFromItem(const TShellItemRef& item, TFileSource& source) {
  const TItemDetection detection = DetectSoftwareFromItem(item);
  if (detection.Software == TSupportedSoftware::None) return UnsupportedFolderMessage();
  // The source is assigned only on success, so a failed detection leaves the caller's source
  // unchanged.
  source = MakeShellSource(
      GetItemDisplayName(detection.RootItem) + " / " + std::string(SoftwareDisplayName(detection.Software)),
      detection.RootItem);
  return std::string();
}

}  // namespace velmaro
