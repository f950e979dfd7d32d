/*
 * Turns the sample tool's arguments into TSampleOptions, hands them to GenerateSampleWorkspace,
 * and prints the generated root with one summary line per project. An option is accepted as
 * --key=value or as --key value, and the helpers above check its range. Any argument that is not
 * an option is taken as the single output folder. On a usage error it writes the problem and
 * SampleUsageText to err and returns kSampleExitUsage. --help writes to out and returns at once,
 * and any std::exception raised during generation becomes kSampleExitFailed.
 */
#include "sample/sample_cli.hpp"

#include <exception>
#include <ostream>
#include <string_view>

#include "common/file_io.hpp"
#include "common/number_format.hpp"
#include "common/text.hpp"
#include "sample/sample_workspace.hpp"

namespace velmaro {
namespace {

// Parses the text as a 32-bit integer and stores it only when it lies in lo..hi inclusive; on a
// parse failure or an out-of-range number, `value` keeps its default, e.g. "0" for --projects
// fails the lower bound of 1.
bool ReadBounded(std::string_view text, int lo, int hi, int& value) {
  int32_t v = 0;
  if (!TryParseInt32(text, v) || v < lo || v > hi) return false;
  value = v;
  return true;
}

// Accepts only non-negative 64-bit integers, so the largest seed that can be given is the int64
// maximum even though the stored seed is unsigned.
bool ReadSeed(std::string_view text, uint64_t& value) {
  int64_t v = 0;
  if (!TryParseInt64(text, v) || v < 0) return false;
  value = static_cast<uint64_t>(v);
  return true;
}

// Joins the known root folder names with ", " for the --software line of the usage text.
std::string SoftwareList() {
  std::string list;
  for (const std::string& f : SampleSoftwareFolders()) {
    if (!list.empty()) list += ", ";
    list += f;
  }
  return list;
}

}  // namespace

std::string SampleUsageText() {
  std::string t;
  t += "Használat: velmaro-sample KIMENETI_MAPPA [--projects K] [--points N] [--seed S] [--software NÉV]\n";
  t += "                      [--jpeg-photos N]\n";
  t += "\n";
  t += "Egy terepi vezérlő-alkalmazás teljes mintamappáját írja a KIMENETI_MAPPA alá\n";
  t += "(Project, Config, Import; projektenként .raw/.rw5, surveydata.db, Images).\n";
  t += "Ugyanaz a mag mindig ugyanazokat a bájtokat adja.\n";
  t += "\n";
  t += "  --projects K   projektek száma (1-" + IntToStr(kSampleMaxProjects) + ", alapérték 3)\n";
  t += "  --points N     tárolt mérések projektenként (1-" + IntToStr(kSampleMaxPoints) + ", alapérték 40)\n";
  t += "  --seed S       véletlen mag (nem negatív egész, alapérték 1)\n";
  t += "  --software NÉV a gyökérmappa neve (" + SoftwareList() + "; alapérték SingularPad)\n";
  t += "  --jpeg-photos N  projektenként N JPEG fénykép EXIF idővel (0-50, alapérték 0)\n";
  t += "  --help         ez a súgó\n";
  return t;
}

int RunSampleCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  TSampleOptions options;
  bool haveOutDir = false;
  // Each usage error prints the problem, a blank line and the full usage text, and yields the
  // usage exit code for the caller to return.
  auto usage = [&](const std::string& problem) {
    err << "Hiba: " << problem << "\n\n" << SampleUsageText();
    return kSampleExitUsage;
  };

  for (size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    // Help is answered as soon as it is reached, so arguments after it are never checked; an error
    // in an earlier argument has already returned.
    if (arg == "--help" || arg == "-h") {
      out << SampleUsageText();
      return kSampleExitOk;
    }
    // Only arguments longer than two characters that start with "--" are options; "--" alone and
    // single-dash words other than -h fall through to be taken as the output folder.
    if (arg.size() > 2 && arg.substr(0, 2) == "--") {
      std::string_view key = arg;
      std::string_view value;
      bool haveValue = false;
      // With "=" the value is the rest of the argument; otherwise the next argument is taken as
      // the value whatever it is, so "--points --seed" reads "--seed" as the number and fails.
      if (size_t eq = arg.find('='); eq != std::string_view::npos) {
        key = arg.substr(0, eq);
        value = arg.substr(eq + 1);
        haveValue = true;
      } else if (i + 1 < args.size()) {
        value = args[i + 1];
        haveValue = true;
      }
      const bool known =
          key == "--projects" || key == "--points" || key == "--seed" || key == "--software" || key == "--jpeg-photos";
      // The key is checked before the value, so an unknown option at the very end is reported as
      // unknown, not as missing a value.
      if (!known) return usage("ismeretlen kapcsoló: " + std::string(key));
      if (!haveValue) return usage("hiányzik az érték: " + std::string(key));
      // Consumes the following argument only in the two-word form, where it served as the value.
      if (arg.find('=') == std::string_view::npos) ++i;
      bool ok = false;
      if (key == "--projects") {
        ok = ReadBounded(value, 1, kSampleMaxProjects, options.Projects);
      } else if (key == "--points") {
        ok = ReadBounded(value, 1, kSampleMaxPoints, options.Points);
      } else if (key == "--seed") {
        ok = ReadSeed(value, options.Seed);
      } else if (key == "--jpeg-photos") {
        ok = ReadBounded(value, 0, 50, options.JpegPhotos);
      } else {
        // Matching ignores case, but the spelling stored is the one from SampleSoftwareFolders,
        // not the one typed.
        for (const std::string& f : SampleSoftwareFolders())
          if (EqualsNoCase(f, value)) {
            options.SoftwareFolder = f;
            ok = true;
          }
      }
      if (!ok) return usage("érvénytelen érték: " + std::string(key) + " " + std::string(value));
      continue;
    }
    if (haveOutDir) return usage("csak egy kimeneti mappa adható meg");
    if (arg.empty()) return usage("üres kimeneti mappa");
    options.OutDir = PathFromUtf8(arg);
    haveOutDir = true;
  }
  // Every option has a default, but the output folder must be given.
  if (!haveOutDir) return usage("hiányzik a kimeneti mappa");

  try {
    const TSampleWorkspace ws = GenerateSampleWorkspace(options);
    out << PathToUtf8(ws.Root) << "\n";
    for (const TSampleProject& p : ws.Projects) {
      out << "  Project/" << p.DisplayName << " (" << p.RawRecords << " mérés, " << p.DatabaseRows << " adatbázis-sor";
      // The .rw5 note is shown only when a .raw file exists, so a project lacking both reports
      // only the missing .raw.
      if (p.RawFile.empty())
        out << ", nincs .raw";
      else if (p.Rw5File.empty())
        out << ", nincs .rw5";
      out << ")\n";
    }
    return kSampleExitOk;
  } catch (const std::exception& e) {
    err << "Hiba: " << e.what() << "\n";
    return kSampleExitFailed;
  }
}

}  // namespace velmaro
