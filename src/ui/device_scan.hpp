#pragma once
// The cable page of the main window: finding the phones on the USB cable and the
// supported applications on them, and making a chosen one the project source.
//
// Reaching a device can hang for many seconds (a locked phone, one waiting for
// the user to allow file transfer), so the scan runs on a thread of its own
// while the window stays responsive. The window polls it with a 200 ms timer
// and gives up after 15 seconds. The thread is never joined: it is detached at
// once, shares only its result with the window through a finished flag, and
// frees itself when it ends, also after the window has given up on it or is
// gone.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sources/file_source.hpp"
#include "sources/software_detection.hpp"

namespace velmaro {

// What the scan logic needs from the window.
class IDeviceScanView {
 public:
  virtual ~IDeviceScanView() = default;
  // Replaces the drop-down items at once (one update).
  virtual void SetDeviceItems(const std::vector<std::string>& items) = 0;
  // Shows the item with this index as selected; -1 clears the selection.
  // Must not report the change back as a choice of the user.
  virtual void SetDeviceItemIndex(int index) = 0;
  virtual void SetDeviceListEnabled(bool enabled) = 0;
  virtual void SetScanButtonEnabled(bool enabled) = 0;
  virtual void ShowStatus(const std::string& text) = 0;
  virtual void ShowMessage(const std::string& text) = 0;
  // The poll timer: calls TDeviceScan::tmrDeviceScanTimer every intervalMs
  // until stopped.
  virtual void StartScanTimer(int intervalMs) = 0;
  virtual void StopScanTimer() = 0;
};

// The device scan state of the main window and its handlers.
class TDeviceScan {
 public:
  // Runs on the scan thread; ScanDevices over the mounted devices by default.
  using TScanFunction = std::function<TDetectedDeviceArray()>;
  // The main window's LoadProjects: makes the source current and lists it.
  using TLoadSource = std::function<void(const TFileSource&)>;

  static constexpr int32_t kScanIntervalMs = 200;
  static constexpr int32_t kScanTimeoutMs = kDeviceScanTimeoutMs;

  TDeviceScan(IDeviceScanView& view, TLoadSource loadSource, TScanFunction scan = DefaultScan());
  // Abandons a running scan: its thread finishes and frees itself.
  ~TDeviceScan();
  TDeviceScan(const TDeviceScan&) = delete;
  TDeviceScan& operator=(const TDeviceScan&) = delete;

  static TScanFunction DefaultScan();

  // Starts a scan unless one is running (the key is then not recorded); `key`
  // is the device row to select when the scan ends.
  void StartDeviceScan(const std::string& key = std::string());
  // The activation of a window without a source: scan and select the first
  // device with supported software.
  void StartAutomaticScan();
  // Releases a running scan without waiting for it (window destruction).
  void AbandonScan();

  // While `holding` answers true (the window runs a generation or an export),
  // a finished or timed-out scan is left as it is: its result would change
  // the project source under the job. The next poll after that delivers it.
  void HoldResultsWhile(std::function<bool()> holding) { holdResults_ = std::move(holding); }

  void btnScanDevicesClick();
  void tmrDeviceScanTimer();
  // `index`: the drop-down item the user chose.
  void cmbDevicesChange(int index);
  void SelectDeviceByKey(const std::string& key);

  // The row's identity across scans: Name, the character 1, the software's
  // folder name ("" for TSupportedSoftware::None). Never shown.
  static std::string DeviceKey(const TDetectedDevice& device);
  // DeviceListText: Name + " - " + display name, or Name + " (nem támogatott eszköz)".
  static std::string DeviceText(const TDetectedDevice& device);

  bool IsScanning() const { return scanThread_ != nullptr; }
  // The running scan's thread has delivered its result (tests wait for this
  // before the next timer tick; the window never needs it).
  bool ScanThreadFinished() const;

  const TDetectedDeviceArray& Devices() const { return devices_; }
  int32_t ScanElapsedMs() const { return scanElapsedMs_; }
  const std::string& PendingDeviceKey() const { return pendingDeviceKey_; }
  bool AutoSelectDevice() const { return autoSelectDevice_; }

 private:
  // The scan thread's state, shared by the window and the thread; whichever
  // lets go last frees it. The window reads Result only after Finished.
  struct TDeviceScanThread {
    TScanFunction Scan;
    TDetectedDeviceArray Result;
    std::atomic<bool> Finished{false};
    // The thread body: any error of the enumeration reads as "no device".
    void Execute();
  };

  void FinishDeviceScan(bool completed);

  IDeviceScanView& view_;
  TLoadSource loadSource_;
  TScanFunction scan_;
  std::function<bool()> holdResults_;

  TDetectedDeviceArray devices_;
  std::shared_ptr<TDeviceScanThread> scanThread_;  // the running scan, or none
  int32_t scanElapsedMs_ = 0;
  std::string pendingDeviceKey_;
  bool autoSelectDevice_ = false;
};

}  // namespace velmaro
