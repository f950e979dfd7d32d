#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <ostream>
#include <thread>
#include <utility>

#include "cli/cli_commands.hpp"
#include "platform/thread_init.hpp"
#include "sources/shell_item.hpp"
#include "sources/software_detection.hpp"

namespace velmaro {

int RunDevicesCommand(TCliContext& context) {
  std::ostream& out = context.Out;
  std::ostream& err = context.Err;
  // A phone that does not answer can block the enumeration; like the window,
  // give up after the scan time-out instead of hanging.
  auto result = std::make_shared<std::promise<TDetectedDeviceArray>>();
  std::future<TDetectedDeviceArray> scanned = result->get_future();
  std::thread([result] {
    const TThreadComInit scanCom;
    try {
      result->set_value(ScanDevices());
    } catch (...) {
      result->set_value({});
    }
  }).detach();
  if (scanned.wait_for(std::chrono::milliseconds(kDeviceScanTimeoutMs)) != std::future_status::ready) {
    err << "Az eszközkeresés túl sokáig tartott - valószínűleg az egyik csatlakoztatott eszköz nem válaszol. "
           "Ébreszd fel a telefont (koppints az USB-értesítésre az eszközön), vagy húzd ki a nem használt "
           "eszközt, majd próbáld újra a keresést.\n";
    err.flush();
    out.flush();
    std::_Exit(kExitFailed);  // the scan thread may still sit inside the device layer
  }
  TDetectedDeviceArray devices = scanned.get();
  for (TDetectedDevice& device : devices) {
    out << DeviceListText(device);
    if (TShellItemRef folder = UnmarshalShellItem(std::move(device.FolderStream))) out << '\t' << folder->Uri();
    out << '\n';
  }
  err << devices.size() << " eszköz található.\n";
  return kExitOk;
}

}  // namespace velmaro
