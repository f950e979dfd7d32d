#include "cli/report_cli.hpp"

#include <chrono>
#include <cstdlib>
#include <future>
#include <iostream>
#include <memory>
#include <thread>
#include <optional>
#include <ostream>
#include <string>
#include <system_error>

#include "common/date_time.hpp"
#include "common/file_io.hpp"
#include "common/text.hpp"
#include "reference/config.hpp"
#include "sources/companion_client.hpp"
#include "sources/file_source.hpp"
#include "sources/shell_item.hpp"
#include "sources/software_detection.hpp"
#include "ui/device_scan.hpp"
#include "ui/main_form.hpp"
#include "ui/main_view.hpp"

namespace velmaro {

namespace {

constexpr const char* kUsage =
    "Használat:\n"
    "  velmaro-report devices\n"
    "  velmaro-report list SOURCE\n"
    "  velmaro-report export SOURCE [PROJECT] --out DIR [--config INI]\n"
    "                 [--fieldbook-template FILE] [--points-template FILE]\n"
    "                 [--serial S --vitel V] [--dxf] [--gis] [--gis-points]\n"
    "                 [--zip] [--images]\n"
    "  velmaro-report --help\n";

constexpr const char* kHelp =
    "velmaro-report - mérési jegyzőkönyv és koordináta jegyzék a terepi vezérlő projektjeiből\n"
    "\n"
    "Parancsok:\n"
    "  devices\n"
    "      Megkeresi az USB-n csatlakoztatott telefonokat és a rajtuk lévő támogatott\n"
    "      szoftvereket; soronként: a legördülő lista szövege, TAB, a forrásként\n"
    "      használható cím (URI).\n"
    "  list SOURCE\n"
    "      Kiírja a forrás projektjeit, soronként: név, TAB, módosítás ideje\n"
    "      (yyyy-mm-dd hh:nn:ss vagy \"-\"), TAB, \"van\"/\"nincs\" (nyers adat).\n"
    "  export SOURCE [PROJECT] --out DIR\n"
    "      Elkészíti a projekt jegyzőkönyvét és koordináta jegyzékét, és a DIR\n"
    "      mappába menti őket (ugyanúgy, mint az ablak \"Exportálás...\" gombja).\n"
    "      PROJECT a `list` által kiírt név; elhagyható, ha SOURCE egyetlen\n"
    "      projekt mappája.\n"
    "\n"
    "SOURCE: a vezérlő alkalmazás gyökérmappája vagy egy projekt mappája, vagy\n"
    "        http://HOST[:PORT] a telefonon futó megosztó alkalmazás (WiFi), vagy\n"
    "        egy eszközön lévő mappa címe (pl. mtp://..., file://...).\n"
    "\n"
    "Kapcsolók:\n"
    "  --out DIR                   célmappa (létrehozza, ha nincs)\n"
    "  --config INI                beállítófájl (alapértelmezés: a program melletti\n"
    "                              Velmaro_Survey_Report.ini)\n"
    "  --fieldbook-template FILE   jegyzőkönyv sablon (*.tpl)\n"
    "  --points-template FILE      koordináta jegyzék sablon (*.tpl)\n"
    "  --dxf                       pontok és rajzelemek DXF-be (<projekt>.cad.dxf)\n"
    "  --gis                       GIS poligonok Shapefile-ba\n"
    "  --zip                       a teljes projekt ZIP-be (<projekt>.zip)\n"
    "  --images                    a projekt fotói (Images mappa)\n"
    "  --gis-points                GIS poligonok töréspontjai a koordináta jegyzékbe\n"
    "                              (és a DXF-be)\n"
    "  --serial S --vitel V        ismeretlen műszer gyári száma és VITEL licence;\n"
    "                              nélkülük terminálon rákérdez, egyébként \"Mégse\"\n"
    "\n"
    "Az állapotüzenetek és a hibaüzenetek a szabványos hibakimenetre kerülnek.\n"
    "\n"
    "Kilépési kódok: 0 minden elkészült; 1 a generálás vagy az exportálás nem\n"
    "sikerült; 2 hibás használat; 3 a dokumentumok elkészültek, de egy választható\n"
    "kimenet nem.\n";

struct TCliOptions {
  std::string Command;
  std::string Source;
  std::string Project;
  bool HasProject = false;
  std::string Out;
  std::string Config;
  std::optional<std::string> FieldbookTemplate;
  std::optional<std::string> PointsTemplate;
  std::optional<std::string> Serial;
  std::optional<std::string> Vitel;
  TExportChoices Choices;
  bool Help = false;
};

// Parses the arguments; returns an error text for wrong usage.
std::string ParseArgs(const std::vector<std::string>& args, TCliOptions& o) {
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& into) -> bool {
      if (i + 1 >= args.size()) return false;
      into = args[++i];
      return true;
    };
    auto optValue = [&](std::optional<std::string>& into) -> bool {
      std::string v;
      if (!value(v)) return false;
      into = v;
      return true;
    };
    if (a == "--help" || a == "-h") {
      o.Help = true;
    } else if (a == "--dxf") {
      o.Choices.SavePointsToDXF = true;
    } else if (a == "--zip") {
      o.Choices.ZipProject = true;
    } else if (a == "--images") {
      o.Choices.ExportImages = true;
    } else if (a == "--gis") {
      o.Choices.ExportGisPolygons = true;
    } else if (a == "--gis-points") {
      o.Choices.ExportGisPolygonPoints = true;
    } else if (a == "--out") {
      if (!value(o.Out)) return "A --out után meg kell adni a célmappát.";
    } else if (a == "--config") {
      if (!value(o.Config)) return "A --config után meg kell adni a beállítófájlt.";
    } else if (a == "--fieldbook-template") {
      if (!optValue(o.FieldbookTemplate)) return "A --fieldbook-template után meg kell adni a sablont.";
    } else if (a == "--points-template") {
      if (!optValue(o.PointsTemplate)) return "A --points-template után meg kell adni a sablont.";
    } else if (a == "--serial") {
      if (!optValue(o.Serial)) return "A --serial után meg kell adni a gyári számot.";
    } else if (a == "--vitel") {
      if (!optValue(o.Vitel)) return "A --vitel után meg kell adni a VITEL licencet.";
    } else if (a.size() > 1 && a[0] == '-' && a != "-") {
      return "Ismeretlen kapcsoló: " + a;
    } else {
      positional.push_back(a);
    }
  }
  if (o.Help) return {};
  if (positional.empty()) return "Hiányzik a parancs (list vagy export).";
  o.Command = positional[0];
  if (o.Command == "devices") {
    if (positional.size() != 1) return "A devices parancsnak nincs paramétere.";
  } else if (o.Command == "list") {
    if (positional.size() != 2) return "A list parancs egy forrást vár.";
    o.Source = positional[1];
  } else if (o.Command == "export") {
    if (positional.size() < 2 || positional.size() > 3) return "Az export parancs egy forrást és legfeljebb egy projektet vár.";
    o.Source = positional[1];
    if (positional.size() == 3) {
      o.Project = positional[2];
      o.HasProject = true;
    }
    if (o.Out.empty()) return "Az export parancshoz meg kell adni a célmappát (--out DIR).";
    if (o.Serial.has_value() != o.Vitel.has_value())
      return "A --serial és a --vitel csak együtt adható meg.";
  } else {
    return "Ismeretlen parancs: " + o.Command;
  }
  return {};
}

// The window's view for a terminal: status lines and messages go to stderr, the
// check boxes and template boxes come from the options.
class TCliView : public IMainView {
 public:
  TCliView(std::ostream& err, const TCliOptions& options, bool interactive)
      : err_(err), options_(options), interactive_(interactive) {}

  void ShowStatus(const std::string& text) override {
    err_ << text << '\n';
    err_.flush();
  }
  void ShowMessage(const std::string& text) override {
    err_ << text << '\n';
    err_.flush();
    ++messages_;
  }
  void SetBusy(bool) override {}
  void ProcessPendingEvents() override {}

  TInstrumentAnswer PromptInstrument(const std::string& guessedSerial) override {
    TInstrumentAnswer answer;
    if (options_.Serial && options_.Vitel) {
      answer.Serial = Trim(*options_.Serial);
      answer.Vitel = Trim(*options_.Vitel);
      answer.Confirmed = !answer.Serial.empty() && !answer.Vitel.empty();
      return answer;
    }
    if (!interactive_) return answer;  // like "Mégse"
    err_ << "Új műszer - VITEL licenc megadása\n"
            "A projektben egy olyan műszer szerepel, aminek a gyári száma még nincs elmentve.\n";
    err_ << "Gyári szám [" << guessedSerial << "]: ";
    err_.flush();
    std::string serial, vitel;
    if (!std::getline(std::cin, serial)) return answer;
    if (TrimView(serial).empty()) serial = guessedSerial;
    err_ << "VITEL licenc: ";
    err_.flush();
    if (!std::getline(std::cin, vitel)) return answer;
    answer.Serial = Trim(serial);
    answer.Vitel = Trim(vitel);
    answer.Confirmed = !answer.Serial.empty() && !answer.Vitel.empty();
    if (!answer.Confirmed) err_ << "Add meg a gyári számhoz tartozó VITEL licencet\n";
    return answer;
  }

  std::optional<std::string> ChooseExportFolder() override { return options_.Out; }

  void SetSourceText(const std::string&) override {}
  void SetProjectRows(const std::vector<TProjectRow>&) override {}
  void SetGenerateEnabled(bool) override {}
  void SetExportEnabled(bool) override {}
  void SetPreviews(const std::string&, const std::string&) override {}
  void ShowFieldbookPage() override {}

  void FillSettings(const TReportConfig& config) override {
    // The template boxes start from the saved settings unless given on the command line.
    fieldbookTemplate_ = options_.FieldbookTemplate.value_or(config.FieldbookTemplate);
    pointsTemplate_ = options_.PointsTemplate.value_or(config.PointsListTemplate);
    settings_.Operator = config.Operator;
    settings_.FieldbookTemplate = config.FieldbookTemplate;
    settings_.PointsTemplate = config.PointsListTemplate;
    settings_.InsertScale = config.InsertScale;
    settings_.VitelRows = config.VitelBySerial.Entries();
  }
  TSettingsValues SettingsValues() override { return settings_; }
  std::string FieldbookTemplateText() override { return fieldbookTemplate_; }
  std::string PointsTemplateText() override { return pointsTemplate_; }
  TExportChoices ExportChoices() override { return options_.Choices; }

  int Messages() const { return messages_; }

 private:
  std::ostream& err_;
  const TCliOptions& options_;
  bool interactive_;
  std::string fieldbookTemplate_, pointsTemplate_;
  TSettingsValues settings_;
  int messages_ = 0;
};

std::string ListTime(TDateTime t) { return t > 0 ? FormatDateTime(t) : "-"; }

}  // namespace

int RunReportCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const std::string& programDir, bool interactive) {
  TCliOptions options;
  std::string usageError = ParseArgs(args, options);
  if (options.Help) {
    out << kHelp;
    return kExitOk;
  }
  if (!usageError.empty()) {
    err << usageError << "\n\n" << kUsage;
    return kExitUsage;
  }
  if (options.Command == "devices") {
    // A phone that does not answer can block the enumeration; like the window,
    // give up after the scan time-out instead of hanging.
    auto result = std::make_shared<std::promise<TDetectedDeviceArray>>();
    std::future<TDetectedDeviceArray> scanned = result->get_future();
    std::thread([result] {
      try {
        result->set_value(ScanDevices());
      } catch (...) {
        result->set_value({});
      }
    }).detach();
    if (scanned.wait_for(std::chrono::milliseconds(TDeviceScan::kScanTimeoutMs)) != std::future_status::ready) {
      err << "Az eszközkeresés túl sokáig tartott - valószínűleg az egyik csatlakoztatott eszköz nem válaszol. "
             "Ébreszd fel a telefont (koppints az USB-értesítésre az eszközön), vagy húzd ki a nem használt "
             "eszközt, majd próbáld újra a keresést.\n";
      err.flush();
      out.flush();
      std::_Exit(kExitFailed);  // the scan thread may still sit inside the device layer
    }
    TDetectedDeviceArray devices = scanned.get();
    for (TDetectedDevice& device : devices) {
      out << TDeviceScan::DeviceText(device);
      if (TShellItemRef folder = UnmarshalShellItem(std::move(device.FolderStream))) out << '\t' << folder->Uri();
      out << '\n';
    }
    err << devices.size() << " eszköz található.\n";
    return kExitOk;
  }

  TNetworkEndpoint endpoint;
  const bool network = StartsWithNoCase(options.Source, "http://");
  const bool device = !network && IsShellUri(options.Source);
  TShellItemRef deviceItem;
  if (device) {
    deviceItem = ShellItemFromUri(options.Source);
    if (!deviceItem) {
      err << "A megadott cím nem érhető el: " << options.Source << '\n';
      return kExitFailed;
    }
  } else if (network) {
    if (!ParseCompanionUrl(options.Source, endpoint)) {
      err << "Érvénytelen cím: " << options.Source << " (helyesen: http://HOST[:PORT])\n";
      return kExitUsage;
    }
  } else if (!DirectoryExists(options.Source)) {
    err << "A forrás mappa nem található: " << options.Source << '\n';
    return kExitUsage;
  }

  TCliView view(err, options, interactive);
  TMainForm form(view, programDir);
  if (!options.Config.empty()) form.ConfigFilePath = options.Config;
  form.FormCreate();
  if (device) {
    TFileSource source;
    const std::string message = ShellSourceFromItem(deviceItem, source);
    if (!message.empty()) {
      view.ShowMessage(message);
      return kExitUsage;
    }
    form.LoadProjects(source);
  } else if (network) {
    TCompanionConnection connection = ConnectCompanion(endpoint.Host, endpoint.Port, true);
    if (!connection.Accepted) {
      view.ShowMessage(connection.Message);
      return kExitFailed;
    }
    form.LoadProjects(MakeNetworkSource(connection.DisplayName, endpoint));
  } else {
    form.LoadProjects(MakeLocalSource(options.Source));
  }

  if (options.Command == "list") {
    for (const TProjectInfo& p : form.Projects)
      out << p.DisplayName << '\t' << ListTime(p.Modified) << '\t' << (p.HasRawFile ? "van" : "nincs") << '\n';
    return kExitOk;
  }

  // export
  int32_t index = -1;
  if (options.HasProject) {
    for (size_t i = 0; i < form.Projects.size(); ++i)
      if (form.Projects[i].DisplayName == options.Project) {
        index = static_cast<int32_t>(i);
        break;
      }
    if (index < 0) {
      err << "Nincs ilyen projekt a forrásban: " << options.Project
          << " (a `velmaro-report list` kiírja a neveket)\n";
      return kExitUsage;
    }
  } else if (form.Projects.size() == 1) {
    index = 0;
  } else {
    err << "A forrás " << form.Projects.size()
        << " projektet tartalmaz; add meg, melyiket kell exportálni (a `velmaro-report list` kiírja a "
           "neveket).\n";
    return kExitUsage;
  }
  form.lvProjectsSelectItem(index, true);
  if (!form.Projects[static_cast<size_t>(index)].HasRawFile) {
    // The window would keep its button disabled; the tool says why instead.
    return kExitFailed;
  }
  if (!form.btnGenerateClick()) return kExitFailed;

  std::error_code ec;
  fs::create_directories(options.Out, ec);
  TExportOutcome outcome = form.ExportTo(options.Out);
  if (!outcome.DocumentsWritten) return kExitFailed;
  if (outcome.OptionalFailures > 0 || outcome.Aborted) return kExitPartial;
  return kExitOk;
}

}  // namespace velmaro
