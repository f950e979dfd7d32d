/*
 * Checks ParseCliArgs, which fills a TCliOptions and returns an error text that is empty on
 * success. Each misuse must be named with its exact message, each output switch must set only its
 * own TExportChoices flag, and values, the "--" separator and the listed-name escapes must come
 * through as given.
 */
#include "cli/cli_args.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace velmaro {
namespace {

// Joins the arguments with single spaces to label the trace, e.g. {"list", "S"} gives "list S"; no
// arguments give an empty label.
std::string Joined(const std::vector<std::string>& args) {
  std::string text;
  for (const std::string& a : args) text += (text.empty() ? "" : " ") + a;
  return text;
}

// Some cases show parse rules: "--vitel" without "--serial" is refused, an option in a value's
// place gets a hint to write it as "./--kmz", and after "--" the "Q" counts as a second project,
// which is one name too many for export.
TEST(CliArgs, WrongUsageIsNamedExactly) {
  const struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{}, "Hiányzik a parancs (list, export vagy export-all)."},
      {{"devices", "x"}, "A devices parancsnak nincs paramétere."},
      {{"list"}, "A list parancs egy forrást vár."},
      {{"export"}, "Az export parancs egy forrást és legfeljebb egy projektet vár."},
      {{"export", "S"}, "Az export parancshoz meg kell adni a célmappát (--out DIR)."},
      {{"export", "S", "--out", "o", "--vitel", "V"}, "A --serial és a --vitel csak együtt adható meg."},
      {{"export-all", "S", "P", "--out", "o"}, "Az export-all parancs egy forrást vár."},
      {{"export-all", "S"}, "Az export-all parancshoz meg kell adni a célmappát (--out DIR)."},
      {{"nincs"}, "Ismeretlen parancs: nincs"},
      {{"list", "S", "--bogus"}, "Ismeretlen kapcsoló: --bogus"},
      {{"export", "S", "--out"}, "A --out után meg kell adni a célmappát."},
      {{"export", "S", "--config"}, "A --config után meg kell adni a beállítófájlt."},
      {{"export", "S", "--fieldbook-template"}, "A --fieldbook-template után meg kell adni a sablont."},
      {{"export", "S", "--points-template"}, "A --points-template után meg kell adni a sablont."},
      {{"export", "S", "--serial"}, "A --serial után meg kell adni a gyári számot."},
      {{"export", "S", "--vitel"}, "A --vitel után meg kell adni a VITEL licencet."},
      {{"export", "S", "--out", "--kmz"},
       "A --out után meg kell adni a célmappát. A(z) --kmz kapcsoló, nem érték; kötőjellel kezdődő nevet így adj "
       "meg: ./--kmz"},
      {{"export", "S", "P", "--out", "o", "--", "Q"}, "Az export parancs egy forrást és legfeljebb egy projektet vár."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    // A fresh TCliOptions for each case keeps the fields set by one case out of the next.
    TCliOptions options;
    EXPECT_EQ(ParseCliArgs(c.args, options), c.error);
  }
}

// Each output switch turns on its own output and no other.
TEST(CliArgs, EachOutputSwitchChoosesItsOutputAlone) {
  using TMember = bool TExportChoices::*;
  // Pointers to the TExportChoices members let one loop check all nine flags after each of the
  // nine switches, 81 checks in all.
  const std::pair<const char*, TMember> switches[] = {
      {"--dxf", &TExportChoices::SavePointsToDXF},
      {"--zip", &TExportChoices::ZipProject},
      {"--images", &TExportChoices::ExportImages},
      {"--gis", &TExportChoices::ExportGisPolygons},
      {"--gis-points", &TExportChoices::ExportGisPolygonPoints},
      {"--kmz", &TExportChoices::ExportKmz},
      {"--gpkg", &TExportChoices::ExportGeoPackage},
      {"--landxml", &TExportChoices::ExportLandXml},
      {"--geoeasy", &TExportChoices::ExportGeoEasy},
  };
  for (const auto& [name, chosen] : switches) {
    TCliOptions o;
    // export-all with a source and --out is a complete command, so the switch under test is the
    // only output chosen.
    ASSERT_EQ(ParseCliArgs({"export-all", "S", "--out", "o", name}, o), "") << name;
    // A flag must be set exactly when it belongs to the switch that was given.
    for (const auto& [other, member] : switches) EXPECT_EQ(o.Choices.*member, member == chosen) << name << " " << other;
  }
}

TEST(CliArgs, OptionsAndNamesAreTakenAsGiven) {
  TCliOptions o;
  // "--dxf" before the source shows that options may come before the positional arguments.
  ASSERT_EQ(ParseCliArgs({"export",
                          "--dxf",
                          "S",
                          "--out",
                          "o",
                          "--zip",
                          "--images",
                          "--gis",
                          "--kmz",
                          "--gis-points",
                          "--config",
                          "c.ini",
                          "--fieldbook-template",
                          "f.tpl",
                          "--points-template",
                          "p.tpl",
                          "--serial",
                          "S1",
                          "--vitel",
                          "V1",
                          "--",
                          "-a\\tb"},
                         o),
            "");
  EXPECT_EQ(o.Command, "export");
  EXPECT_EQ(o.Source, "S");
  EXPECT_TRUE(o.HasProject);
  EXPECT_EQ(o.Project, "-a\tb");  // the listed form undone
  EXPECT_EQ(o.Out, "o");
  EXPECT_EQ(o.Config, "c.ini");
  EXPECT_EQ(o.FieldbookTemplate, "f.tpl");
  EXPECT_EQ(o.PointsTemplate, "p.tpl");
  EXPECT_EQ(o.Serial, "S1");
  EXPECT_EQ(o.Vitel, "V1");
  const TExportChoices& c = o.Choices;
  // Only the six switches that were given are checked here.
  EXPECT_TRUE(c.SavePointsToDXF && c.ZipProject && c.ExportImages && c.ExportGisPolygons && c.ExportKmz &&
              c.ExportGisPolygonPoints);

  TCliOptions none;
  ASSERT_EQ(ParseCliArgs({"list", "S"}, none), "");
  // With nothing given, the optional fields and the chosen outputs all test false.
  EXPECT_FALSE(none.FieldbookTemplate || none.Serial || none.HasProject || none.Choices.ZipProject);

  // "bogus" is an unknown command, not an unknown option, so "-h" still wins and the parse
  // succeeds.
  TCliOptions help;
  EXPECT_EQ(ParseCliArgs({"bogus", "-h"}, help), "");  // help wins over everything but an unknown option
  EXPECT_TRUE(help.Help);
}

}  // namespace
}  // namespace velmaro
