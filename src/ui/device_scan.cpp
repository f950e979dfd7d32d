#include "ui/device_scan.hpp"

#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "common/text.hpp"
#include "platform/thread_init.hpp"

namespace velmaro {

namespace {

constexpr const char* kSearchingItem = "(keresés folyamatban...)";
constexpr const char* kNoDeviceItem = "(nincs csatlakoztatott USB/MTP eszköz)";
constexpr const char* kTimeoutItem = "(időtúllépés - lásd az üzenetet lent)";

constexpr const char* kSearchingStatus =
    "Eszközök keresése folyamatban - ha egy csatlakoztatott eszköz nem válaszol, ez akár 15 másodpercig is "
    "eltarthat, de a program eközben nem fagy le.";
constexpr const char* kTimeoutStatus =
    "Az eszközkeresés túl sokáig tartott - valószínűleg az egyik csatlakoztatott eszköz nem válaszol. Ébreszd fel a "
    "telefont (koppints az USB-értesítésre az eszközön), vagy húzd ki a nem használt eszközt, majd próbáld újra a "
    "keresést.";

std::string UnsupportedDeviceMessage(const std::string& name) {
  return "A(z) \"" + name + "\" eszközön nem található támogatott szoftver (" + SupportedSoftwareList() +
         "), ezért nem használható ezzel a programmal.";
}

std::string DeviceGoneMessage(const std::string& name) {
  return "Nem sikerült újra elérni a(z) \"" + name +
         "\" eszköz mappáját (lehet, hogy időközben lecsatlakozott). Próbáld újra a keresést.";
}

}  // namespace

TDeviceScan::TDeviceScan(IDeviceScanView& view, TLoadSource loadSource, TScanFunction scan)
    : view_(view), loadSource_(std::move(loadSource)), scan_(std::move(scan)) {}

// Never waits: a thread still inside a device that does not answer keeps its
// own share of the state and frees it when it ends.
TDeviceScan::~TDeviceScan() { scanThread_.reset(); }

TDeviceScan::TScanFunction TDeviceScan::DefaultScan() {
  return [] { return ScanDevices(); };
}

std::string TDeviceScan::DeviceKey(const TDetectedDevice& device) {
  return device.Name + '\x01' + std::string(SoftwareFolderName(device.Software));
}

std::string TDeviceScan::DeviceText(const TDetectedDevice& device) { return DeviceListText(device); }

void TDeviceScan::TDeviceScanThread::Execute() {
  try {
    if (Scan) Result = Scan();
  } catch (...) {
    Result.clear();
  }
  Finished.store(true, std::memory_order_release);
}

bool TDeviceScan::ScanThreadFinished() const {
  return scanThread_ != nullptr && scanThread_->Finished.load(std::memory_order_acquire);
}

void TDeviceScan::StartDeviceScan(const std::string& key) {
  if (scanThread_) return;
  pendingDeviceKey_ = key;

  view_.SetDeviceItems({kSearchingItem});
  view_.SetDeviceItemIndex(0);
  view_.SetDeviceListEnabled(false);
  view_.SetScanButtonEnabled(false);
  view_.ShowStatus(kSearchingStatus);
  scanElapsedMs_ = 0;

  auto state = std::make_shared<TDeviceScanThread>();
  state->Scan = scan_;
  try {
    std::thread([state]() mutable {
      // The scan's items belong to this thread; its share of the state (with
      // any handles nobody collected) goes before the thread leaves COM.
      const TThreadComInit com;
      state->Execute();
      state.reset();
    }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the poll then finds an empty, finished scan.
    state->Finished.store(true, std::memory_order_release);
  }
  scanThread_ = std::move(state);
  view_.StartScanTimer(kScanIntervalMs);
}

void TDeviceScan::StartAutomaticScan() {
  autoSelectDevice_ = true;
  StartDeviceScan();
}

void TDeviceScan::AbandonScan() { scanThread_.reset(); }

void TDeviceScan::btnScanDevicesClick() { StartDeviceScan(); }

void TDeviceScan::tmrDeviceScanTimer() {
  // Nor does the wait count: the job, not the device, kept the window busy.
  if (holdResults_ && holdResults_()) return;
  scanElapsedMs_ += kScanIntervalMs;
  if (scanThread_ && scanThread_->Finished.load(std::memory_order_acquire)) {
    view_.StopScanTimer();
    devices_ = std::move(scanThread_->Result);
    scanThread_.reset();
    FinishDeviceScan(true);
    return;
  }
  if (scanElapsedMs_ < kScanTimeoutMs) return;

  view_.StopScanTimer();
  scanThread_.reset();  // left to finish on its own; its result is discarded
  devices_.clear();
  FinishDeviceScan(false);
}

void TDeviceScan::FinishDeviceScan(bool completed) {
  const bool autoSelect = autoSelectDevice_;
  autoSelectDevice_ = false;

  std::vector<std::string> items;
  if (!completed) {
    items.push_back(kTimeoutItem);
  } else if (devices_.empty()) {
    items.push_back(kNoDeviceItem);
  } else {
    items.reserve(devices_.size());
    for (const TDetectedDevice& device : devices_) items.push_back(DeviceText(device));
  }
  view_.SetDeviceItems(items);
  view_.SetDeviceItemIndex(-1);
  view_.SetDeviceListEnabled(true);
  view_.SetScanButtonEnabled(true);

  if (!completed) {
    pendingDeviceKey_.clear();
    view_.ShowStatus(kTimeoutStatus);
    return;
  }

  view_.ShowStatus(IntToStr(static_cast<int64_t>(devices_.size())) + " eszköz található.");
  if (!pendingDeviceKey_.empty()) {
    const std::string key = std::exchange(pendingDeviceKey_, std::string());
    SelectDeviceByKey(key);
  } else if (autoSelect) {
    for (const TDetectedDevice& device : devices_) {
      if (device.Software == TSupportedSoftware::None) continue;
      SelectDeviceByKey(DeviceKey(device));
      break;
    }
  }
}

void TDeviceScan::SelectDeviceByKey(const std::string& key) {
  for (size_t i = 0; i < devices_.size(); ++i) {
    if (DeviceKey(devices_[i]) != key) continue;
    view_.SetDeviceItemIndex(static_cast<int>(i));
    cmbDevicesChange(static_cast<int>(i));
    return;
  }
}

void TDeviceScan::cmbDevicesChange(int index) {
  // The placeholder items of a running, empty or timed-out scan are no rows.
  if (index < 0 || static_cast<size_t>(index) >= devices_.size()) return;
  TDetectedDevice& device = devices_[static_cast<size_t>(index)];

  if (device.Software == TSupportedSoftware::None) {
    view_.ShowMessage(UnsupportedDeviceMessage(device.Name));
    view_.SetDeviceItemIndex(-1);
    return;
  }

  if (!device.FolderStream) {
    // The handle of this row was used by an earlier choice; a fresh scan brings
    // a new one and selects this row again.
    StartDeviceScan(DeviceKey(device));
    return;
  }

  // Copies, because loading the source may start anything, a new scan included.
  const std::string name = device.Name;
  const TSupportedSoftware software = device.Software;
  TShellItemRef folder = UnmarshalShellItem(std::move(device.FolderStream));
  device.FolderStream = TShellItemStream();
  if (!folder) {
    view_.ShowMessage(DeviceGoneMessage(name));
    view_.SetDeviceItemIndex(-1);
    return;
  }
  if (loadSource_) loadSource_(MakeShellSource(name + " / " + std::string(SoftwareDisplayName(software)), folder));
}

}  // namespace velmaro
