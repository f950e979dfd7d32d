#include "cli/report_cli.hpp"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "common/date_time.hpp"
#include "common/file_io.hpp"
#include "common/text.hpp"
#include "job/export.hpp"
#include "job/gather.hpp"
#include "job/generate.hpp"
#include "job/session.hpp"
#include "platform/file_status.hpp"
#include "platform/thread_init.hpp"
#include "reference/config.hpp"
#include "report/report_template.hpp"
#include "sources/companion_client.hpp"
#include "sources/file_source.hpp"
#include "sources/project_scanner.hpp"
#include "sources/shell_item.hpp"
#include "sources/software_detection.hpp"

namespace velmaro {

namespace {

constexpr const char* kUsage =
    "Használat:\n"
    "  velmaro-report devices\n"
    "  velmaro-report list SOURCE\n"
    "  velmaro-report export SOURCE [PROJECT] --out DIR [--config INI]\n"
    "                 [--fieldbook-template FILE] [--points-template FILE]\n"
    "                 [--serial S --vitel V] [--dxf] [--gis] [--gis-points]\n"
    "                 [--zip] [--images] [--kmz] [--] [PROJECT]\n"
    "  velmaro-report export-all SOURCE --out DIR [ugyanazok a kapcsolók]\n"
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
    "      A névben a \\ jel \\\\, a TAB \\t, a sortörés \\n (CR: \\r), minden más\n"
    "      vezérlőkarakter \\xHH alakban áll, így minden név egy sor, és\n"
    "      változtatás nélkül megadható az export parancsnak.\n"
    "  export SOURCE [PROJECT] --out DIR\n"
    "      Elkészíti a projekt jegyzőkönyvét és koordináta jegyzékét, és a DIR\n"
    "      mappába menti őket (ugyanúgy, mint az ablak \"Exportálás...\" gombja).\n"
    "      PROJECT a `list` által kiírt név (ugyanabban az alakban); elhagyható,\n"
    "      ha SOURCE egyetlen projekt mappája. Kötőjellel kezdődő név elé írj\n"
    "      \"--\"-t: velmaro-report export SOURCE --out DIR -- -projekt\n"
    "  export-all SOURCE --out DIR\n"
    "      A forrás minden nyers adatot tartalmazó projektjét exportálja, mindegyiket\n"
    "      a saját DIR/<projekt> mappájába, ugyanazokkal a kapcsolókkal. A mappa neve\n"
    "      csak a projekt nevétől függ; a Windowson egynek számító nevek (pl. ÁRPÁD\n"
    "      és árpád) közül a későbbi \" (2)\", \" (3)\"... végződést kap. Egy hibás\n"
    "      projekt után is folytatja; projektenként egy sort ír (név, TAB, \"kész\",\n"
    "      \"részben: ...\" vagy \"hiba: ...\"), a végén összesítést. Egy mappába,\n"
    "      amely szimbolikus link vagy linket tartalmaz, nem ír.\n"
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
    "  --gis                       GIS poligonok Shapefile-ba (EOV vetületfájllal, ha\n"
    "                              a beállítás nincs kikapcsolva)\n"
    "  --kmz                       pontok és poligonok Google Earth-höz (<projekt>.kmz)\n"
    "  --zip                       a teljes projekt ZIP-be (<projekt>.zip)\n"
    "  --images                    a projekt fotói (Images mappa)\n"
    "  --gis-points                GIS poligonok töréspontjai a koordináta jegyzékbe\n"
    "                              (és a DXF-be)\n"
    "  --serial S --vitel V        ismeretlen műszer gyári száma és VITEL licence;\n"
    "                              nélkülük terminálon rákérdez, egyébként \"Mégse\"\n"
    "  --                          a további paraméterek nem kapcsolók (pl. \"-\"-sel\n"
    "                              kezdődő projektnév)\n"
    "\n"
    "Egy kapcsoló értéke nem kezdődhet kötőjellel (a --out --kmz hibás használat);\n"
    "kötőjellel kezdődő mappát vagy fájlt így adj meg: ./-nev\n"
    "\n"
    "Az állapotüzenetek és a hibaüzenetek a szabványos hibakimenetre kerülnek.\n"
    "\n"
    "A megadott sablonfájlnak léteznie kell és olvashatónak kell lennie; a\n"
    "beállítófájlban megadott, de már nem létező sablon helyett a beépített\n"
    "készül (erről figyelmeztetés szól).\n"
    "\n"
    "Kilépési kódok: 0 minden elkészült; 1 a generálás vagy az exportálás nem\n"
    "sikerült (a forrás vagy a sablon nem olvasható is); 2 hibás használat; 3 a\n"
    "dokumentumok elkészültek, de egy választható kimenet nem. Az export-all 0-val\n"
    "lép ki, ha minden projekt elkészült, 3-mal, ha csak választható kimenetek\n"
    "hiányoznak, 1-gyel, ha egy projekt nem készült el, vagy ha nem volt mit\n"
    "exportálni (nincs nyers adatot tartalmazó projekt).\n";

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

bool LooksLikeOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

// Parses the arguments; returns an error text for wrong usage.
std::string ParseArgs(const std::vector<std::string>& args, TCliOptions& o) {
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (optionsEnded) {
      positional.push_back(a);
      continue;
    }
    // A value that looks like an option is a forgotten value, not a folder
    // or a file named like an option ("--out --kmz" would write into
    // "./--kmz" and make no KMZ).
    std::string badValue;
    auto value = [&](std::string& into) -> bool {
      if (i + 1 >= args.size()) return false;
      if (LooksLikeOption(args[i + 1])) {
        badValue = args[i + 1];
        return false;
      }
      into = args[++i];
      return true;
    };
    auto missing = [&](const std::string& text) {
      if (badValue.empty()) return text;
      return text + " A(z) " + badValue + " kapcsoló, nem érték; kötőjellel kezdődő nevet így adj meg: ./" + badValue;
    };
    auto optValue = [&](std::optional<std::string>& into) -> bool {
      std::string v;
      if (!value(v)) return false;
      into = v;
      return true;
    };
    if (a == "--") {
      optionsEnded = true;
    } else if (a == "--help" || a == "-h") {
      o.Help = true;
    } else if (a == "--dxf") {
      o.Choices.SavePointsToDXF = true;
    } else if (a == "--zip") {
      o.Choices.ZipProject = true;
    } else if (a == "--images") {
      o.Choices.ExportImages = true;
    } else if (a == "--gis") {
      o.Choices.ExportGisPolygons = true;
    } else if (a == "--kmz") {
      o.Choices.ExportKmz = true;
    } else if (a == "--gis-points") {
      o.Choices.ExportGisPolygonPoints = true;
    } else if (a == "--out") {
      if (!value(o.Out)) return missing("A --out után meg kell adni a célmappát.");
    } else if (a == "--config") {
      if (!value(o.Config)) return missing("A --config után meg kell adni a beállítófájlt.");
    } else if (a == "--fieldbook-template") {
      if (!optValue(o.FieldbookTemplate)) return missing("A --fieldbook-template után meg kell adni a sablont.");
    } else if (a == "--points-template") {
      if (!optValue(o.PointsTemplate)) return missing("A --points-template után meg kell adni a sablont.");
    } else if (a == "--serial") {
      if (!optValue(o.Serial)) return missing("A --serial után meg kell adni a gyári számot.");
    } else if (a == "--vitel") {
      if (!optValue(o.Vitel)) return missing("A --vitel után meg kell adni a VITEL licencet.");
    } else if (LooksLikeOption(a)) {
      return "Ismeretlen kapcsoló: " + a;
    } else {
      positional.push_back(a);
    }
  }
  if (o.Help) return {};
  if (positional.empty()) return "Hiányzik a parancs (list, export vagy export-all).";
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
      o.Project = UnescapeListedName(positional[2]);
      o.HasProject = true;
    }
    if (o.Out.empty()) return "Az export parancshoz meg kell adni a célmappát (--out DIR).";
    if (o.Serial.has_value() != o.Vitel.has_value())
      return "A --serial és a --vitel csak együtt adható meg.";
  } else if (o.Command == "export-all") {
    if (positional.size() != 2) return "Az export-all parancs egy forrást vár.";
    o.Source = positional[1];
    if (o.Out.empty()) return "Az export-all parancshoz meg kell adni a célmappát (--out DIR).";
    if (o.Serial.has_value() != o.Vitel.has_value()) return "A --serial és a --vitel csak együtt adható meg.";
  } else {
    return "Ismeretlen parancs: " + o.Command;
  }
  return {};
}

// Status lines and messages of the steps go to standard error.
class TCliEvents : public IJobEvents {
 public:
  explicit TCliEvents(std::ostream& err) : err_(err) {}
  void ShowStatus(const std::string& text) override {
    err_ << text << '\n';
    err_.flush();
  }
  void ShowMessage(const std::string& text) override {
    err_ << text << '\n';
    err_.flush();
    LastMessage = text;
  }
  void SetBusy(bool) override {}
  void ProcessPendingEvents() override {}

  std::string LastMessage;  // the last message box's text, for a one-line summary

 private:
  std::ostream& err_;
};

// The templates of a generation: those given on the command line, else those
// of the settings.
TReportTemplates TemplatesOf(const TCliOptions& options, const TReportConfig& config) {
  return {options.FieldbookTemplate.value_or(config.FieldbookTemplate),
          options.PointsTemplate.value_or(config.PointsListTemplate)};
}

// The instrument prompt: --serial and --vitel when given, else the terminal
// when there is one, else "Mégse". A confirmed instrument is saved with the
// settings.
class TCliPrompt : public IInstrumentPrompt {
 public:
  TCliPrompt(std::istream& in, std::ostream& err, const TCliOptions& options, bool interactive,
             TReportConfig& config, std::string configPath)
      : in_(in), err_(err), options_(options), interactive_(interactive), config_(config),
        configPath_(std::move(configPath)) {}

  TInstrumentAnswer PromptInstrument(const std::string& guessedSerial) override {
    TInstrumentAnswer answer;
    if (options_.Serial && options_.Vitel) {
      answer.Serial = Trim(*options_.Serial);
      answer.Vitel = Trim(*options_.Vitel);
      answer.Confirmed = !answer.Serial.empty() && !answer.Vitel.empty();
      return answer;
    }
    if (!interactive_) return answer;  // like "Mégse"
    return PromptInstrumentOnTerminal(in_, err_, guessedSerial);
  }

  void SaveNewInstrument(TReportTemplates& templates) override {
    SaveAndReloadSettings(config_, configPath_);
    templates = TemplatesOf(options_, config_);
  }

 private:
  std::istream& in_;
  std::ostream& err_;
  const TCliOptions& options_;
  bool interactive_;
  TReportConfig& config_;
  std::string configPath_;
};

std::string ListTime(TDateTime t) { return t > 0 ? FormatDateTime(t) : "-"; }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads one answer line; false at the end of the input.
bool AskLine(std::istream& in, std::ostream& err, const std::string& question, std::string& answer) {
  err << question;
  err.flush();
  std::string line;
  if (!std::getline(in, line)) {
    err << '\n';
    return false;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  answer = std::move(line);
  return true;
}

}  // namespace

std::string EscapeListedName(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(name.size());
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    switch (ch) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\x";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += ch;
        }
    }
  }
  return out;
}

std::string UnescapeListedName(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 >= text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[i + 1];
    if (next == '\\' || next == 't' || next == 'n' || next == 'r') {
      out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : '\\';
      ++i;
    } else if (next == 'x' && i + 3 < text.size() && HexDigit(text[i + 2]) >= 0 && HexDigit(text[i + 3]) >= 0) {
      out += static_cast<char>(HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]));
      i += 3;
    } else {
      out += '\\';
    }
  }
  return out;
}

TInstrumentAnswer PromptInstrumentOnTerminal(std::istream& in, std::ostream& err, const std::string& guessedSerial) {
  TInstrumentAnswer answer;
  err << "Új műszer - VITEL licenc megadása\n"
         "A projektben egy olyan műszer szerepel, aminek a gyári száma még nincs elmentve. Ellenőrizd/javítsd a "
         "gyári számot, és add meg a hozzá tartozó VITEL licencet.\n";
  // Like the dialog, what was typed stays until it is changed; Enter keeps it.
  std::string serial = guessedSerial, vitel;
  while (true) {
    std::string line;
    if (!AskLine(in, err, serial.empty() ? std::string("Gyári szám: ") : "Gyári szám [" + serial + "]: ", line))
      return {};
    if (!TrimView(line).empty()) serial = line;
    if (!AskLine(in, err, vitel.empty() ? std::string("VITEL licenc: ") : "VITEL licenc [" + vitel + "]: ", line))
      return {};
    if (!TrimView(line).empty()) vitel = line;
    answer.Serial = Trim(serial);
    answer.Vitel = Trim(vitel);
    if (!answer.Serial.empty() && !answer.Vitel.empty()) break;
    err << "Add meg a gyári számhoz tartozó VITEL licencet\n";
  }
  answer.Confirmed = true;
  return answer;
}

int RunReportCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                 const std::string& programDir, bool interactive) {
  return RunReportCli(args, std::cin, out, err, programDir, interactive);
}

namespace {

// What became of one project's export.
struct TProjectRun {
  int Exit = kExitOk;
  std::string Problem;  // what failed, for the one-line summary of export-all
  bool NoRawData = false;  // nothing to report on (a phone's list cannot tell beforehand)
  std::string FileStem;    // the outputs' common name beginning, once the export ran
};

// Gathers, generates and exports one project into `outDir` (created when
// missing), as the window's "Jegyzőkönyv generálása" and "Exportálás..." do.
TProjectRun ExportProject(const TFileSource& source, const TProjectInfo& project, const std::string& outDir,
                          const TCliOptions& options, TReportConfig& config, const std::string& configPath,
                          const std::string& programDir, std::istream& in, std::ostream& err, bool interactive,
                          TCliEvents& events) {
  TProjectRun run;
  run.Exit = kExitFailed;
  if (!project.HasRawFile) {
    // The window would keep its button disabled; the tool says why instead.
    run.Problem = "Ehhez a projekthez nincs .raw/.rw5 adat.";
    run.NoRawData = true;
    events.ShowStatus(run.Problem);
    return run;
  }

  TGatherResult gathered = GatherProjectInputs(source, project, programDir, events);
  if (!gathered.Inputs) {
    events.ShowMessage(gathered.Stop.Message);
    if (!gathered.Stop.Status.empty()) events.ShowStatus(gathered.Stop.Status);
    run.Problem = gathered.Stop.Message;
    run.NoRawData = gathered.Stop.Reason == TGenerationStop::TReason::NoRawFile;
    return run;
  }
  TGenerateOptions generateOptions;
  generateOptions.Templates = TemplatesOf(options, config);
  generateOptions.IncludeGisPolygonPoints = options.Choices.ExportGisPolygonPoints;
  generateOptions.ProgramDir = programDir;
  generateOptions.Now = NowLocal();
  generateOptions.TextLimitBytes = 0;  // nothing is previewed; the export renders the documents into their files
  TCliPrompt prompt(in, err, options, interactive, config, configPath);
  TGenerateResult generated = GenerateReport(std::move(*gathered.Inputs), config, prompt, events, generateOptions);
  if (!generated.Report) {
    events.ShowMessage(generated.Stop.Message);
    if (!generated.Stop.Status.empty()) events.ShowStatus(generated.Stop.Status);
    run.Problem = generated.Stop.Message;
    return run;
  }
  const std::string summary = GenerationSummary(*generated.Report);
  if (!summary.empty()) events.ShowStatus(summary);

  std::error_code ec;
  fs::create_directories(PathFromUtf8(outDir), ec);
  events.LastMessage.clear();
  const TExportOutcome outcome = ExportReport(*generated.Report, source, outDir, options.Choices, config, events);
  run.FileStem = outcome.FileStem;
  if (!outcome.DocumentsWritten) {
    run.Problem = events.LastMessage.empty() ? std::string("az exportálás nem sikerült") : events.LastMessage;
    return run;
  }
  if (outcome.OptionalFailures > 0 || outcome.Aborted) {
    run.Exit = kExitPartial;
    run.Problem = outcome.Aborted ? events.LastMessage
                                  : IntToStr(outcome.OptionalFailures) + " választható kimenet nem készült el";
    return run;
  }
  run.Exit = kExitOk;
  return run;
}

// export-all's note in each project folder: the project the folder was last
// exported for, and the outputs written there, so that a later run that gives
// the folder to another project can take them away first.
constexpr std::string_view kFolderRecordName = ".velmaro-export";

struct TFolderRecord {
  bool Present = false;
  std::string Project;               // DisplayName
  std::vector<std::string> Entries;  // names of the outputs in the folder
};

TFolderRecord ReadFolderRecord(const fs::path& folder) {
  TFolderRecord record;
  std::string text;
  try {
    text = ReadFileBytes(folder / PathFromUtf8(kFolderRecordName));
  } catch (const std::exception&) {
    return record;
  }
  record.Present = true;
  bool first = true;
  ForEachLine(text, [&](std::string_view line) {
    if (first)
      record.Project = UnescapeListedName(line);
    else if (!line.empty())
      record.Entries.push_back(UnescapeListedName(line));
    first = false;
  });
  return record;
}

// Notes `project` as the folder's project, with the outputs of its export:
// the entries named with the export's file stem (documents, drawings,
// archives, photos, Shapefiles); none when `stem` is empty.
void WriteFolderRecord(const fs::path& folder, const std::string& project, const std::string& stem) {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !stem.empty() && !ec && it != end; it.increment(ec)) {
    const std::string name = PathToUtf8(it->path().filename());
    if (name.size() > stem.size() && name.compare(0, stem.size(), stem) == 0 &&
        (name[stem.size()] == '.' || name[stem.size()] == '_'))
      names.push_back(name);
  }
  std::sort(names.begin(), names.end(),
            [](const std::string& a, const std::string& b) { return CompareNamePaths(a, b) < 0; });
  std::string text = EscapeListedName(project) + '\n';
  for (const std::string& name : names) text += EscapeListedName(name) + '\n';
  WriteFileAtomic(folder / PathFromUtf8(kFolderRecordName), text);
}

// Takes away the outputs that an earlier run wrote into `folder` for another
// project: regular files and plain folders named in its record (a link is
// never followed). Returns how many were removed.
int RemoveOtherProjectsOutputs(const fs::path& folder, const TFolderRecord& record) {
  int removed = 0;
  for (const std::string& name : record.Entries) {
    if (name.empty() || name == "." || name == ".." || name.find_first_of(kPathSeparators) != std::string::npos ||
        name.find('/') != std::string::npos)
      continue;
    const fs::path entry = folder / PathFromUtf8(name);
    TFileStatus st;
    if (LinkStatus(entry, st)) continue;
    std::error_code ec;
    if (st.Kind == TFileKind::Regular)
      fs::remove(entry, ec);
    else if (st.Kind == TFileKind::Directory)
      fs::remove_all(entry, ec);  // removes links inside, never what they lead to
    else
      continue;
    if (!ec) ++removed;
  }
  return removed;
}

// Why the place `folder` cannot take a project's outputs, or empty: it must
// be a plain folder (made when missing) with no link in it, so that nothing
// is written through a link to somewhere outside the export folder.
std::string ProjectFolderProblem(const fs::path& folder) {
  TFileStatus st;
  if (LinkStatus(folder, st)) {
    const std::error_code made = CreateFolder(folder, 0777);
    if (made && made != std::errc::file_exists)
      return "nem sikerült létrehozni a projekt mappáját: " + PathToUtf8(folder) + " (" + made.message() + ")";
    if (LinkStatus(folder, st)) return "nem sikerült létrehozni a projekt mappáját: " + PathToUtf8(folder);
  }
  if (st.Kind == TFileKind::SymbolicLink)
    return "a projekt mappájának helyén szimbolikus link áll, ezen keresztül a program nem ír: " + PathToUtf8(folder);
  if (st.Kind == TFileKind::Regular)
    return "a projekt mappájának helyén egy fájl áll, nem mappa: " + PathToUtf8(folder);
  if (st.Kind != TFileKind::Directory) return "a projekt mappájának helyén nem mappa áll: " + PathToUtf8(folder);
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    TFileStatus entry;
    if (!LinkStatus(it->path(), entry) && entry.Kind == TFileKind::SymbolicLink)
      return "a projekt mappájában szimbolikus link áll, ezen keresztül a program nem ír: " + PathToUtf8(it->path());
  }
  return {};
}

}  // namespace

std::vector<std::string> ProjectFolderNames(const std::vector<std::string>& displayNames) {
  std::vector<size_t> order(displayNames.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return CompareNamePaths(displayNames[a], displayNames[b]) < 0; });
  std::vector<std::string> base(displayNames.size()), folders(displayNames.size());
  for (size_t i = 0; i < base.size(); ++i) base[i] = FitFileNameStem(SafeFileNameComponent(displayNames[i]), 8);
  std::set<std::u16string> taken;  // as Windows compares names
  // Names that are folder names as they are come first: a project never
  // loses its own name to another's made-safe one ("a_b" keeps "a_b" beside "a:b").
  for (size_t i : order)
    if (base[i] == displayNames[i] && taken.insert(FileNameKey(base[i])).second) folders[i] = base[i];
  for (size_t i : order) {
    if (!folders[i].empty()) continue;
    std::string name = base[i].empty() ? std::string("_") : base[i];
    for (int n = 2; !taken.insert(FileNameKey(name)).second; ++n) name = base[i] + " (" + IntToStr(n) + ")";
    folders[i] = name;
  }
  return folders;
}

namespace {

// export-all: every project with raw data, one after the other; a failed one
// does not stop the rest. One line per project on `out` (those without raw
// data as skipped), then the summary. Each project has its own folder, named
// after the project alone (ProjectFolderNames), so a folder never passes to
// another project when times change.
int ExportAllProjects(const TFileSource& source, const TProjectInfoArray& projects, const TCliOptions& options,
                      TReportConfig& config, const std::string& configPath, const std::string& programDir,
                      std::istream& in, std::ostream& out, std::ostream& err, bool interactive, TCliEvents& events) {
  int done = 0, partial = 0, failed = 0, skipped = 0;
  std::error_code made;
  fs::create_directories(PathFromUtf8(options.Out), made);
  if (made && !DirectoryExists(options.Out)) {
    events.ShowMessage("Nem sikerült létrehozni a célmappát: " + options.Out + " (" + made.message() + ")");
    return kExitFailed;
  }
  std::vector<std::string> names;
  for (const TProjectInfo& project : projects) names.push_back(project.DisplayName);
  const std::vector<std::string> folderNames = ProjectFolderNames(names);
  // The folders used so far, as the file system knows them: two names that it
  // takes for one folder must not share it, whatever the names look like.
  std::map<TFileIdentity, std::string> used;
  for (size_t index = 0; index < projects.size(); ++index) {
    const TProjectInfo& project = projects[index];
    const fs::path folderPath = PathFromUtf8(options.Out) / PathFromUtf8(folderNames[index]);
    const std::string folder = PathToUtf8(folderPath);
    TProjectRun run;
    run.Exit = kExitFailed;
    if (!project.HasRawFile) {
      run.NoRawData = true;
    } else {
      events.ShowStatus("--- " + EscapeListedName(project.DisplayName) + " -> " + folder);
      const bool existed = fs::exists(fs::symlink_status(folderPath));
      run.Problem = ProjectFolderProblem(folderPath);
      TFileStatus st;
      if (run.Problem.empty() && !LinkStatus(folderPath, st)) {
        const auto [at, isNew] = used.emplace(st.Identity, project.DisplayName);
        if (!isNew)
          run.Problem = "a projekt mappája ezen a fájlrendszeren ugyanaz, mint a(z) " + EscapeListedName(at->second) +
                        " projekté: " + folder;
      }
      if (!run.Problem.empty()) {
        events.ShowMessage(run.Problem);
      } else {
        const TFolderRecord record = ReadFolderRecord(folderPath);
        if (record.Present && record.Project != project.DisplayName) {
          const int removed = RemoveOtherProjectsOutputs(folderPath, record);
          if (removed > 0)
            events.ShowStatus("FIGYELEM: a mappából törölve a(z) " + EscapeListedName(record.Project) +
                              " projekt korábbi exportjának " + IntToStr(removed) + " fájlja: " + folder);
          // The folder is this project's now, even if its export stops early:
          // a later run must not take this project's files for the other's.
          try {
            WriteFolderRecord(folderPath, project.DisplayName, {});
          } catch (const std::exception& e) {
            events.ShowMessage(e.what());
          }
        }
        try {
          run = ExportProject(source, project, folder, options, config, configPath, programDir, in, err, interactive,
                              events);
        } catch (const std::exception& e) {
          run.Exit = kExitFailed;
          run.Problem = e.what();
          events.ShowMessage(run.Problem);
        }
        try {
          if (!run.FileStem.empty()) WriteFolderRecord(folderPath, project.DisplayName, run.FileStem);
        } catch (const std::exception& e) {
          events.ShowMessage(e.what());
        }
        // A folder made for a project that turned out to have no raw data
        // goes again (only while still empty), and its identity with it: the
        // file system may give that to the next new folder.
        std::error_code ec;
        if (!existed && run.NoRawData && fs::remove(folderPath, ec)) used.erase(st.Identity);
      }
    }
    std::string line = EscapeListedName(project.DisplayName) + '\t';
    if (run.NoRawData) {
      ++skipped;
      line += "kihagyva: nincs nyers adat";
    } else if (run.Exit == kExitOk) {
      ++done;
      line += "kész";
    } else if (run.Exit == kExitPartial) {
      ++partial;
      line += "részben: " + run.Problem;
    } else {
      ++failed;
      line += "hiba: " + run.Problem;
    }
    // One line each, whatever the messages hold.
    for (char& c : line)
      if (c == '\r' || c == '\n') c = ' ';
    out << line << '\n';
    out.flush();
  }
  out << "Összesen " << (done + partial + failed) << " projekt: " << done << " kész, " << partial << " részben, "
      << failed << " hibás";
  if (skipped > 0) out << "; " << skipped << " kihagyva (nincs nyers adat)";
  out << ".\n";
  out.flush();
  if (done + partial + failed == 0) {
    err << "Nincs mit exportálni: a forrásban nincs nyers adatot (.raw/.rw5) tartalmazó projekt.\n";
    return kExitFailed;
  }
  if (failed > 0) return kExitFailed;
  if (partial > 0) return kExitPartial;
  return kExitOk;
}

}  // namespace

int RunReportCli(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err,
                 const std::string& programDir, bool interactive) {
  // Device items are made and used on this thread; the scan below has its own.
  const TThreadComInit com;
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
  if (options.Command == "export" || options.Command == "export-all") {
    // A template asked for by name is meant: a silent stand-in would be a
    // document the user did not ask for.
    for (const auto& [given, document] : {std::pair{&options.FieldbookTemplate, "jegyzőkönyv"},
                                          std::pair{&options.PointsTemplate, "koordináta jegyzék"}}) {
      if (!given->has_value()) continue;
      const std::string problem = TemplateFileProblem(**given, document);
      if (!problem.empty()) {
        err << problem << '\n';
        return kExitFailed;
      }
    }
  }
  if (options.Command == "devices") {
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

  TCliEvents events(err);
  TReportConfig config;
  const std::string configPath = !options.Config.empty()
                                     ? options.Config
                                     : PathToUtf8(PathFromUtf8(programDir) / "Velmaro_Survey_Report.ini");
  LoadSettingsFile(config, configPath, events);
  TFileSource source;
  if (device) {
    const std::string message = ShellSourceFromItem(deviceItem, source);
    if (!message.empty()) {
      events.ShowMessage(message);
      return kExitUsage;
    }
  } else if (network) {
    TCompanionConnection connection = ConnectCompanion(endpoint.Host, endpoint.Port, true);
    if (!connection.Accepted) {
      events.ShowMessage(connection.Message);
      return kExitFailed;
    }
    source = MakeNetworkSource(connection.DisplayName, endpoint);
  } else {
    source = MakeLocalSource(options.Source);
    // An export folder inside the source is no part of it: the next run's
    // archive would hold this run's outputs, and grow with every run.
    source.ExcludedFolder = options.Out;
  }
  if (!options.Out.empty()) {
    TFileStatus st;
    if (!FollowedStatus(PathFromUtf8(options.Out), st) && st.Kind != TFileKind::Directory) {
      events.ShowMessage((st.Kind == TFileKind::Regular ? "A célmappa helyén egy fájl áll, nem mappa: "
                                                        : "A célmappa helyén nem mappa áll: ") +
                         options.Out);
      return kExitFailed;
    }
  }

  TProjectInfoArray projects;
  try {
    projects = ListProjects(source);
  } catch (const std::exception& e) {
    // Listing a phone needs the local work folder; when that cannot be made
    // the user learns why.
    events.ShowMessage(e.what());
    events.ShowStatus(std::string("Hiba: ") + e.what());
    return kExitFailed;
  }
  SortProjectsByModified(projects);  // the window's first order: newest first
  events.ShowStatus(ProjectsFoundStatus(source, projects.size()));

  if (options.Command == "export-all")
    return ExportAllProjects(source, projects, options, config, configPath, programDir, in, out, err, interactive,
                             events);

  if (options.Command == "list") {
    for (const TProjectInfo& p : projects)
      out << EscapeListedName(p.DisplayName) << '\t' << ListTime(p.Modified) << '\t' << (p.HasRawFile ? "van" : "nincs") << '\n';
    return kExitOk;
  }

  // export
  const TProjectInfo* project = nullptr;
  if (options.HasProject) {
    for (const TProjectInfo& p : projects)
      if (p.DisplayName == options.Project) {
        project = &p;
        break;
      }
    if (project == nullptr) {
      err << "Nincs ilyen projekt a forrásban: " << EscapeListedName(options.Project)
          << " (a `velmaro-report list` kiírja a neveket)\n";
      return kExitUsage;
    }
  } else if (projects.size() == 1) {
    project = &projects.front();
  } else {
    err << "A forrás " << projects.size()
        << " projektet tartalmaz; add meg, melyiket kell exportálni (a `velmaro-report list` kiírja a "
           "neveket).\n";
    return kExitUsage;
  }
  const TProjectRun run = ExportProject(source, *project, options.Out, options, config, configPath, programDir, in, err,
                                        interactive, events);
  return run.Exit;
}

}  // namespace velmaro
