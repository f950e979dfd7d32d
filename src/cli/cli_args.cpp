/*
 * Turns the program's argument list into TCliOptions and returns a Hungarian error message, or an
 * empty string when the arguments are usable. A first pass sorts each argument into help, an
 * output switch found in kChoiceSwitches, a value option found in kValueOptions, an unknown option
 * or a positional; "--" sends everything after it to the positionals. A second pass takes the
 * command from the first positional and checks its positional count and the options it needs.
 * kCliUsage and kCliHelp are the texts shown to the user; nothing in this file derives them from
 * the tables.
 */
#include "cli/cli_args.hpp"

#include <cstddef>
#include <string_view>

#include "cli/listed_names.hpp"

namespace velmaro {

// Short usage summary of the four commands and the help switch.
const char* const kCliUsage =
    "Használat:\n"
    "  velmaro-report devices\n"
    "  velmaro-report list SOURCE\n"
    "  velmaro-report export SOURCE [PROJECT] --out DIR [--config INI]\n"
    "                 [--fieldbook-template FILE] [--points-template FILE]\n"
    "                 [--serial S --vitel V] [--dxf] [--gis] [--gis-points]\n"
    "                 [--zip] [--images] [--kmz] [--gpkg] [--landxml]\n"
    "                 [--geoeasy] [--] [PROJECT]\n"
    "  velmaro-report export-all SOURCE --out DIR [ugyanazok a kapcsolók]\n"
    "  velmaro-report --help\n";

// Full help text. It documents the escaping of names printed by list, which export undoes through
// UnescapeListedName, and the exit codes 0 to 3.
const char* const kCliHelp =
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
    "                              Velmaro_Survey_Report.ini; ha a program mappája\n"
    "                              nem írható, vagy a program csomagból települt, a\n"
    "                              felhasználó beállítási mappájában lévő)\n"
    "  --fieldbook-template FILE   jegyzőkönyv sablon (*.tpl)\n"
    "  --points-template FILE      koordináta jegyzék sablon (*.tpl)\n"
    "  --dxf                       pontok és rajzelemek DXF-be (<projekt>.cad.dxf)\n"
    "  --gis                       GIS poligonok Shapefile-ba (EOV vetületfájllal, ha\n"
    "                              a beállítás nincs kikapcsolva)\n"
    "  --kmz                       pontok és poligonok Google Earth-höz (<projekt>.kmz)\n"
    "  --gpkg                      pontok, GIS poligonok és rajzelemek GeoPackage-be\n"
    "                              (<projekt>.gpkg, QGIS)\n"
    "  --landxml                   pontok LandXML 1.2-be (<projekt>.xml; CAD és\n"
    "                              mélyépítési programok)\n"
    "  --geoeasy                   GeoEasy koordináta jegyzék és mérési napló\n"
    "                              (<projekt>.coo és <projekt>.geo)\n"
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

namespace {

// A lone "-" is not an option, so it passes as a positional or as an option's value; "-x" counts
// as an option.
bool LooksLikeOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

// The switches of the outputs.
struct TChoiceSwitch {
  std::string_view Name;
  bool TExportChoices::*Choice;
};

constexpr TChoiceSwitch kChoiceSwitches[] = {
    {"--dxf", &TExportChoices::SavePointsToDXF},   {"--zip", &TExportChoices::ZipProject},
    {"--images", &TExportChoices::ExportImages},   {"--gis", &TExportChoices::ExportGisPolygons},
    {"--kmz", &TExportChoices::ExportKmz},         {"--gis-points", &TExportChoices::ExportGisPolygonPoints},
    {"--gpkg", &TExportChoices::ExportGeoPackage}, {"--landxml", &TExportChoices::ExportLandXml},
    {"--geoeasy", &TExportChoices::ExportGeoEasy},
};

// The options with a value: into a plain text, or into one that tells
// whether it was given at all.
struct TValueOption {
  std::string_view Name;
  std::string TCliOptions::*Text;
  std::optional<std::string> TCliOptions::*GivenText;
  const char* Missing;  // the wrong usage when the value is missing
};

constexpr TValueOption kValueOptions[] = {
    {"--out", &TCliOptions::Out, nullptr, "A --out után meg kell adni a célmappát."},
    {"--config", &TCliOptions::Config, nullptr, "A --config után meg kell adni a beállítófájlt."},
    {"--fieldbook-template", nullptr, &TCliOptions::FieldbookTemplate,
     "A --fieldbook-template után meg kell adni a sablont."},
    {"--points-template", nullptr, &TCliOptions::PointsTemplate, "A --points-template után meg kell adni a sablont."},
    {"--serial", nullptr, &TCliOptions::Serial, "A --serial után meg kell adni a gyári számot."},
    {"--vitel", nullptr, &TCliOptions::Vitel, "A --vitel után meg kell adni a VITEL licencet."},
};

// Exact, case-sensitive match by linear search; "--DXF" is not found and then fails as an unknown
// switch.
template <class T, size_t N>
const T* FindNamed(const T (&table)[N], const std::string& name) {
  for (const T& entry : table)
    if (entry.Name == name) return &entry;
  return nullptr;
}

}  // namespace

// Returns at the first problem, so o may already be partly filled when an error comes back.
std::string ParseCliArgs(const std::vector<std::string>& args, TCliOptions& o) {
  std::vector<std::string> positional;
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (optionsEnded) {
      positional.push_back(a);
      continue;
    }
    // The "--" itself is consumed and never becomes a positional.
    if (a == "--") {
      optionsEnded = true;
    } else if (a == "--help" || a == "-h") {
      o.Help = true;
    } else if (const TChoiceSwitch* choice = FindNamed(kChoiceSwitches, a)) {
      o.Choices.*choice->Choice = true;
    } else if (const TValueOption* option = FindNamed(kValueOptions, a)) {
      // A value option as the last argument has nothing to take.
      if (i + 1 >= args.size()) return option->Missing;
      // A value that looks like an option is a forgotten value, not a folder
      // or a file named like an option ("--out --kmz" would write into
      // "./--kmz" and make no KMZ).
      const std::string& value = args[i + 1];
      // Example: "--out --kmz" stops here with the missing-value message plus a hint to write
      // "./--kmz".
      if (LooksLikeOption(value))
        return option->Missing +
               (" A(z) " + value + " kapcsoló, nem érték; kötőjellel kezdődő nevet így adj meg: ./" + value);
      // Writes through whichever member pointer the entry has.
      if (option->Text != nullptr)
        o.*option->Text = value;
      else
        o.*option->GivenText = value;
      // Skips the consumed value so it is not read again as an argument.
      ++i;
    } else if (LooksLikeOption(a)) {
      return "Ismeretlen kapcsoló: " + a;
    } else {
      positional.push_back(a);
    }
  }
  // Help wins over a missing or bad command, so "--help" alone is a success with an empty Command.
  // An error found during the scan still comes first: "--help --bogus" returns the unknown-switch
  // message.
  if (o.Help) return {};
  if (positional.empty()) return "Hiányzik a parancs (list, export vagy export-all).";
  o.Command = positional[0];
  if (o.Command == "devices") {
    // devices and list check only their positional count; switches and value options given with
    // them are stored in o and not refused.
    if (positional.size() != 1) return "A devices parancsnak nincs paramétere.";
  } else if (o.Command == "list") {
    if (positional.size() != 2) return "A list parancs egy forrást vár.";
    o.Source = positional[1];
  } else if (o.Command == "export") {
    // Source plus at most one project, e.g. "export SRC a b" is refused.
    if (positional.size() < 2 || positional.size() > 3)
      return "Az export parancs egy forrást és legfeljebb egy projektet vár.";
    o.Source = positional[1];
    if (positional.size() == 3) {
      // The name is given back in the escaped form list prints, so it is unescaped here.
      // HasProject marks that a project was given, even an empty one.
      o.Project = UnescapeListedName(positional[2]);
      o.HasProject = true;
    }
    // The positional checks above come first, so a wrong argument count is reported before a
    // missing --out.
    if (o.Out.empty()) return "Az export parancshoz meg kell adni a célmappát (--out DIR).";
    // Either both of --serial and --vitel are given or neither.
    if (o.Serial.has_value() != o.Vitel.has_value()) return "A --serial és a --vitel csak együtt adható meg.";
  } else if (o.Command == "export-all") {
    if (positional.size() != 2) return "Az export-all parancs egy forrást vár.";
    o.Source = positional[1];
    if (o.Out.empty()) return "Az export-all parancshoz meg kell adni a célmappát (--out DIR).";
    if (o.Serial.has_value() != o.Vitel.has_value()) return "A --serial és a --vitel csak együtt adható meg.";
  } else {
    return "Ismeretlen parancs: " + o.Command;
  }
  // All checks passed; the empty string means success.
  return {};
}

}  // namespace velmaro
