/*
 * Drives TDeviceScan with a fake view that records every call, a callback that collects each
 * chosen TFileSource, and injected scan functions that run on the scan thread.
 * btnScanDevicesClick, StartAutomaticScan and StartDeviceScan start a scan. The test then plays
 * the 200 ms timer by calling tmrDeviceScanTimer, which applies the thread's result, counts toward
 * a 75-tick time-out, or waits while HoldResultsWhile says so. Each supported application on a
 * device is one row, a row's shell handle serves one choice, and a used handle forces a rescan
 * that reselects the row by its DeviceKey.
 */
#include "ui/device_scan.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_shell_item.hpp"

namespace velmaro {
namespace {

using test::Add;
using test::FakeFolder;
using test::TFakeRef;

// Status text shown while a scan runs, compared whole.
constexpr const char* kSearching =
    "Eszközök keresése folyamatban - ha egy csatlakoztatott eszköz nem válaszol, ez akár 15 másodpercig is "
    "eltarthat, de a program eközben nem fagy le.";
// Status text shown after a time-out, compared whole.
constexpr const char* kTimedOut =
    "Az eszközkeresés túl sokáig tartott - valószínűleg az egyik csatlakoztatott eszköz nem válaszol. Ébreszd fel a "
    "telefont (koppints az USB-értesítésre az eszközön), vagy húzd ki a nem használt eszközt, majd próbáld újra a "
    "keresést.";

// Keeps what the scanner last set, and every message in order, so tests read the view state
// directly; the defaults match an idle window with nothing selected.
class TFakeView final : public IDeviceScanView {
 public:
  void SetDeviceItems(const std::vector<std::string>& items) override { Items = items; }
  void SetDeviceItemIndex(int index) override { Index = index; }
  void SetDeviceListEnabled(bool enabled) override { ListEnabled = enabled; }
  void SetScanButtonEnabled(bool enabled) override { ButtonEnabled = enabled; }
  void ShowStatus(const std::string& text) override { Status = text; }
  void ShowMessage(const std::string& text) override { Messages.push_back(text); }
  void StartScanTimer(int intervalMs) override {
    TimerRunning = true;
    TimerInterval = intervalMs;
  }
  void StopScanTimer() override { TimerRunning = false; }

  std::vector<std::string> Items;
  int Index = -1;
  bool ListEnabled = true;
  bool ButtonEnabled = true;
  std::string Status;
  std::vector<std::string> Messages;
  bool TimerRunning = false;
  int TimerInterval = 0;
};

// Two phones: one with two supported applications, one without any.
struct TFakePhones {
  TFakeRef Pixel = FakeFolder("Pixel 7");
  TFakeRef Camera = FakeFolder("Camera");
  // Counted from the scan thread, hence atomic.
  std::atomic<int> Scans{0};

  // The first phone's storage holds two supported application folders; the second device holds
  // only a photo folder.
  TFakePhones() {
    const TFakeRef storage = Add(Pixel, FakeFolder("Internal storage"));
    Add(storage, FakeFolder("SingularPad"));
    Add(storage, FakeFolder("FORGEO"));
    Add(Camera, FakeFolder("DCIM"));
  }
};

// Returns a scan function that counts each run and lists the fake devices through ScanDevices, so
// folder detection runs for real; phones is captured by shared_ptr, so a thread outliving the
// fixture still holds the fakes.
TDeviceScan::TScanFunction ScanOf(const std::shared_ptr<TFakePhones>& phones, bool withCamera = true) {
  return [phones, withCamera] {
    ++phones->Scans;
    // [&] refers to the outer lambda's own copies and is used only during this call.
    return ScanDevices([&] {
      TShellNodeArray devices{{phones->Pixel, "Pixel 7", true}};
      if (withCamera) devices.push_back({phones->Camera, "Camera", true});
      return devices;
    });
  };
}

// Waits, without a time limit that matters, for something another thread does.
bool Eventually(const std::function<bool()>& done) {
  // Polls every millisecond up to 20000 times, then checks once more.
  for (int i = 0; i < 20000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return done();
}

class DeviceScanTest : public ::testing::Test {
 protected:
  // The load callback appends to loaded_, so each test sees every chosen source in order.
  void Make(TDeviceScan::TScanFunction scan) {
    scan_ = std::make_unique<TDeviceScan>(
        view_, [this](const TFileSource& source) { loaded_.push_back(source); }, std::move(scan));
  }

  // The timer's next tick once the thread has delivered.
  void FinishScan() {
    ASSERT_TRUE(scan_->IsScanning());
    ASSERT_TRUE(Eventually([&] { return scan_->ScanThreadFinished(); }));
    // The result is applied on this tick, not when the thread finishes.
    scan_->tmrDeviceScanTimer();
    ASSERT_FALSE(scan_->IsScanning());
  }

  TFakeView view_;
  std::vector<TFileSource> loaded_;
  // Shared so that scan threads keep the fake devices alive.
  std::shared_ptr<TFakePhones> phones_ = std::make_shared<TFakePhones>();
  // Declared last, so it is destroyed before the view and loaded_ that it writes to.
  std::unique_ptr<TDeviceScan> scan_;
};

TEST_F(DeviceScanTest, StartShowsThePlaceholderAndASecondStartDoesNothing) {
  // The gate keeps the scan thread blocked until release, so the running state can be checked.
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  Make([gate] {
    gate.wait();
    return TDetectedDeviceArray{};
  });

  scan_->btnScanDevicesClick();
  EXPECT_EQ(view_.Items, std::vector<std::string>{"(keresés folyamatban...)"});
  EXPECT_EQ(view_.Index, 0);
  EXPECT_FALSE(view_.ListEnabled);
  EXPECT_FALSE(view_.ButtonEnabled);
  EXPECT_EQ(view_.Status, kSearching);
  EXPECT_TRUE(view_.TimerRunning);
  EXPECT_EQ(view_.TimerInterval, 200);
  EXPECT_EQ(scan_->ScanElapsedMs(), 0);

  // While it runs: no second scan, the key is not recorded, placeholders are no rows.
  scan_->StartDeviceScan("Pixel 7\x01SingularPad");
  scan_->btnScanDevicesClick();
  EXPECT_EQ(scan_->PendingDeviceKey(), "");
  scan_->cmbDevicesChange(0);
  EXPECT_TRUE(view_.Messages.empty());
  EXPECT_TRUE(loaded_.empty());

  // A tick before the thread ends only adds 200 ms to the elapsed time.
  scan_->tmrDeviceScanTimer();
  EXPECT_TRUE(scan_->IsScanning());
  EXPECT_EQ(scan_->ScanElapsedMs(), 200);

  release.set_value();
  FinishScan();
  EXPECT_EQ(view_.Items, std::vector<std::string>{"(nincs csatlakoztatott USB/MTP eszköz)"});
  EXPECT_EQ(view_.Status, "0 eszköz található.");
}

TEST_F(DeviceScanTest, CompletedScanListsOneRowPerSoftware) {
  Make(ScanOf(phones_));
  scan_->btnScanDevicesClick();
  FinishScan();

  EXPECT_FALSE(view_.TimerRunning);
  EXPECT_EQ(view_.Items,
            (std::vector<std::string>{"Pixel 7 - SingularPad", "Pixel 7 - MéRTéK", "Camera (nem támogatott eszköz)"}));
  // A manual scan leaves the list with nothing selected.
  EXPECT_EQ(view_.Index, -1);
  EXPECT_TRUE(view_.ListEnabled);
  EXPECT_TRUE(view_.ButtonEnabled);
  EXPECT_EQ(view_.Status, "3 eszköz található.");  // rows, not phones
  EXPECT_TRUE(loaded_.empty());                    // nothing chosen by itself
  ASSERT_EQ(scan_->Devices().size(), 3u);
}

TEST_F(DeviceScanTest, AutomaticScanChoosesTheFirstSupportedRow) {
  Make(ScanOf(phones_));
  scan_->StartAutomaticScan();
  // AutoSelectDevice is set for the automatic scan and cleared when its result is applied, so it
  // takes effect once.
  EXPECT_TRUE(scan_->AutoSelectDevice());
  FinishScan();

  EXPECT_FALSE(scan_->AutoSelectDevice());
  EXPECT_EQ(view_.Index, 0);
  ASSERT_EQ(loaded_.size(), 1u);
  EXPECT_EQ(loaded_[0].Kind, TFileSourceKind::Shell);
  EXPECT_EQ(loaded_[0].DisplayName, "Pixel 7 / SingularPad");
  // The source's root is the first application folder under the first phone's storage, the fake
  // node itself.
  EXPECT_EQ(loaded_[0].ShellRoot.get(), phones_->Pixel->Kids[0]->Kids[0].get());
  EXPECT_EQ(view_.Status, "3 eszköz található.");  // LoadProjects of the window reports the projects

  // The next scan started by the button selects nothing by itself.
  scan_->btnScanDevicesClick();
  FinishScan();
  EXPECT_EQ(loaded_.size(), 1u);
  EXPECT_EQ(view_.Index, -1);
}

// While the window runs a job, a finished scan waits, and so does the time-out:
// choosing a device would replace the source under the job.
TEST_F(DeviceScanTest, ResultsWaitWhileTheWindowHoldsThem) {
  Make(ScanOf(phones_));
  bool holding = true;
  scan_->HoldResultsWhile([&] { return holding; });
  scan_->StartAutomaticScan();
  ASSERT_TRUE(Eventually([&] { return scan_->ScanThreadFinished(); }));
  // Twice the time-out in ticks while held: elapsed time stays 0, so holding also stops the
  // time-out from running.
  for (int tick = 0; tick < 2 * TDeviceScan::kScanTimeoutMs / TDeviceScan::kScanIntervalMs; ++tick)
    scan_->tmrDeviceScanTimer();
  EXPECT_TRUE(scan_->IsScanning());
  EXPECT_TRUE(view_.TimerRunning);
  EXPECT_EQ(scan_->ScanElapsedMs(), 0);
  EXPECT_TRUE(loaded_.empty());
  EXPECT_EQ(view_.Status, kSearching);

  holding = false;
  scan_->tmrDeviceScanTimer();
  EXPECT_FALSE(scan_->IsScanning());
  ASSERT_EQ(loaded_.size(), 1u);
  EXPECT_EQ(loaded_[0].DisplayName, "Pixel 7 / SingularPad");
}

TEST_F(DeviceScanTest, AutomaticScanWithoutSupportedSoftwareStaysQuiet) {
  auto camera = std::make_shared<TFakePhones>();
  // With no supported row, the automatic choice picks nothing and shows no message.
  Make([camera] { return ScanDevices([camera] { return TShellNodeArray{{camera->Camera, "Camera", true}}; }); });
  scan_->StartAutomaticScan();
  FinishScan();
  EXPECT_EQ(view_.Items, std::vector<std::string>{"Camera (nem támogatott eszköz)"});
  EXPECT_EQ(view_.Status, "1 eszköz található.");
  EXPECT_TRUE(view_.Messages.empty());
  EXPECT_TRUE(loaded_.empty());
}

TEST_F(DeviceScanTest, ChoosingAnUnsupportedDeviceExplainsWhy) {
  Make(ScanOf(phones_));
  scan_->btnScanDevicesClick();
  FinishScan();
  // The view index is set as a user's pick would set it, before the change handler runs.
  view_.Index = 2;
  // The unsupported row gets an explanation listing the supported applications, and the selection
  // is cleared.
  scan_->cmbDevicesChange(2);
  ASSERT_EQ(view_.Messages.size(), 1u);
  EXPECT_EQ(view_.Messages[0],
            "A(z) \"Camera\" eszközön nem található támogatott szoftver (SingularPad, DiMap Pro, M-Survey, MéRTéK, "
            "Navtron Flow), ezért nem használható ezzel a programmal.");
  EXPECT_EQ(view_.Index, -1);
  EXPECT_TRUE(loaded_.empty());
  EXPECT_FALSE(scan_->IsScanning());
}

TEST_F(DeviceScanTest, ChoosingAUsedRowScansAgainAndChoosesItOnceMore) {
  Make(ScanOf(phones_));
  scan_->btnScanDevicesClick();
  FinishScan();

  // Rows 1 and then 0 use both handles from a single scan.
  scan_->cmbDevicesChange(1);
  scan_->cmbDevicesChange(0);
  ASSERT_EQ(loaded_.size(), 2u);
  EXPECT_EQ(loaded_[0].DisplayName, "Pixel 7 / MéRTéK");
  EXPECT_EQ(loaded_[1].DisplayName, "Pixel 7 / SingularPad");
  EXPECT_EQ(phones_->Scans.load(), 1);

  // Row 1's handle is used up: a fresh scan brings a new one.
  scan_->cmbDevicesChange(1);
  EXPECT_TRUE(scan_->IsScanning());
  EXPECT_EQ(scan_->PendingDeviceKey(), std::string("Pixel 7\x01"
                                                   "FORGEO"));
  FinishScan();
  EXPECT_EQ(phones_->Scans.load(), 2);
  EXPECT_EQ(scan_->PendingDeviceKey(), "");
  EXPECT_EQ(view_.Index, 1);
  ASSERT_EQ(loaded_.size(), 3u);
  EXPECT_EQ(loaded_[2].DisplayName, "Pixel 7 / MéRTéK");
  EXPECT_EQ(GetItemDisplayName(loaded_[2].ShellRoot), "FORGEO");
}

TEST_F(DeviceScanTest, DeviceUnpluggedBetweenScanAndChoice) {
  Make(ScanOf(phones_));
  scan_->btnScanDevicesClick();
  FinishScan();

  // With the phone marked gone, the choice cannot reach its folder, and the message says so.
  phones_->Pixel->Gone->store(true);
  view_.Index = 0;
  scan_->cmbDevicesChange(0);
  ASSERT_EQ(view_.Messages.size(), 1u);
  EXPECT_EQ(view_.Messages[0],
            "Nem sikerült újra elérni a(z) \"Pixel 7\" eszköz mappáját (lehet, hogy időközben lecsatlakozott). "
            "Próbáld újra a keresést.");
  EXPECT_EQ(view_.Index, -1);
  EXPECT_TRUE(loaded_.empty());

  // The handle was used up all the same: the next choice scans again.
  scan_->cmbDevicesChange(0);
  EXPECT_TRUE(scan_->IsScanning());
  FinishScan();
  // Still gone: the re-selected row reports it once more.
  EXPECT_EQ(view_.Messages.size(), 2u);
  EXPECT_TRUE(loaded_.empty());
}

TEST_F(DeviceScanTest, ErrorsInsideTheScanCountAsNoDevice) {
  // An exception in the scan function is caught on the thread and ends as an empty result.
  Make([]() -> TDetectedDeviceArray { throw std::runtime_error("device error"); });
  scan_->btnScanDevicesClick();
  FinishScan();
  EXPECT_EQ(view_.Items, std::vector<std::string>{"(nincs csatlakoztatott USB/MTP eszköz)"});
  EXPECT_EQ(view_.Status, "0 eszköz található.");
  EXPECT_TRUE(scan_->Devices().empty());
}

// A scan that does not end is given up after 75 ticks of 200 ms; the window
// goes on at once, and the thread left behind ends and frees itself later.
TEST_F(DeviceScanTest, ScanThatHangsTimesOutAndItsThreadEndsLater) {
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  // After the reset below, only the scan function owns token, so watch expiring shows that the
  // function and the thread's job were freed.
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  auto calls = std::make_shared<std::atomic<int>>(0);
  TDeviceScan::TScanFunction phonesScan = ScanOf(phones_);
  Make([gate, token, calls, phonesScan] {
    if (++*calls == 1) gate.wait();  // only the first scan hangs
    return phonesScan();
  });
  token.reset();

  scan_->StartAutomaticScan();
  ASSERT_TRUE(Eventually([&] { return calls->load() == 1; }));  // this one hangs
  scan_->StartDeviceScan("ignored");                            // already running
  // tick starts at 1: these 74 ticks and the one below make the 75 that reach the time-out.
  for (int tick = 1; tick < 75; ++tick) scan_->tmrDeviceScanTimer();
  EXPECT_TRUE(scan_->IsScanning());
  EXPECT_TRUE(view_.TimerRunning);

  scan_->tmrDeviceScanTimer();
  EXPECT_FALSE(scan_->IsScanning());
  EXPECT_FALSE(view_.TimerRunning);
  EXPECT_EQ(scan_->ScanElapsedMs(), 15000);
  EXPECT_EQ(view_.Items, std::vector<std::string>{"(időtúllépés - lásd az üzenetet lent)"});
  EXPECT_EQ(view_.Index, -1);
  EXPECT_TRUE(view_.ListEnabled);
  EXPECT_TRUE(view_.ButtonEnabled);
  EXPECT_EQ(view_.Status, kTimedOut);
  EXPECT_FALSE(scan_->AutoSelectDevice());
  EXPECT_TRUE(scan_->Devices().empty());

  // A new scan runs while the old thread still hangs; it selects nothing by
  // itself, since the time-out dropped the automatic choice.
  scan_->btnScanDevicesClick();
  FinishScan();
  EXPECT_EQ(view_.Items.size(), 3u);
  EXPECT_TRUE(loaded_.empty());

  // The window goes away, then the device answers: the abandoned thread
  // finishes without touching anything of the window and frees its job.
  scan_.reset();
  EXPECT_FALSE(watch.expired());
  release.set_value();
  EXPECT_TRUE(Eventually([&] { return watch.expired(); }));
  // Two calls: the hung first scan and the manual scan run after the time-out.
  EXPECT_EQ(calls->load(), 2);
}

// A time-out also drops the key of a row waiting to be reselected.
TEST_F(DeviceScanTest, TimeOutDropsAPendingChoice) {
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  Make([gate] {
    gate.wait();
    return TDetectedDeviceArray{};
  });
  scan_->StartDeviceScan(
      std::string("Pixel 7\x01"
                  "FORGEO"));
  EXPECT_EQ(scan_->PendingDeviceKey(), std::string("Pixel 7\x01"
                                                   "FORGEO"));
  for (int tick = 0; tick < 75; ++tick) scan_->tmrDeviceScanTimer();
  EXPECT_EQ(scan_->PendingDeviceKey(), "");
  EXPECT_EQ(view_.Status, kTimedOut);
  // scan_ goes first, so the blocked thread ends only after the scanner is gone.
  scan_.reset();
  release.set_value();
}

TEST_F(DeviceScanTest, WindowDestroyedWhileScanning) {
  std::promise<void> release;
  std::shared_future<void> gate = release.get_future().share();
  auto token = std::make_shared<int>(0);
  std::weak_ptr<int> watch = token;
  Make([gate, token] {
    gate.wait();
    return TDetectedDeviceArray{};
  });
  token.reset();
  scan_->StartAutomaticScan();
  // AbandonScan makes the scanner idle at once, while the blocked thread still ends after release
  // and frees its job.
  scan_->AbandonScan();
  EXPECT_FALSE(scan_->IsScanning());
  scan_.reset();
  release.set_value();
  EXPECT_TRUE(Eventually([&] { return watch.expired(); }));
}

TEST(DeviceRowTest, KeysAndTexts) {
  const struct {
    const char* Name;
    TSupportedSoftware Software;
    std::string Key;
    const char* Text;
  } cases[] = {
      {"Pixel 7", TSupportedSoftware::SingularPad, std::string("Pixel 7\x01SingularPad"), "Pixel 7 - SingularPad"},
      {"Pixel 7", TSupportedSoftware::MeRTeK,
       std::string("Pixel 7\x01"
                   "FORGEO"),
       "Pixel 7 - MéRTéK"},
      {"Galaxy", TSupportedSoftware::MeridianGNSS, std::string("Galaxy\x01MeridianGNSS"), "Galaxy - M-Survey"},
      {"Galaxy", TSupportedSoftware::None, std::string("Galaxy\x01"), "Galaxy (nem támogatott eszköz)"},
      {"", TSupportedSoftware::Navtron, std::string("\x01NAVTRON"), " - Navtron Flow"},
  };
  // Keys join the device name and a software tag with a \x01 byte, and the tag need not equal the
  // display name; a device without supported software ends its key at the byte. Row text is the
  // name, a dash and the display name, or the unsupported suffix, and an empty name keeps the
  // leading blank.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    TDetectedDevice device;
    device.Name = c.Name;
    device.Software = c.Software;
    EXPECT_EQ(TDeviceScan::DeviceKey(device), c.Key);
    EXPECT_EQ(TDeviceScan::DeviceText(device), c.Text);
  }
}

}  // namespace
}  // namespace velmaro
