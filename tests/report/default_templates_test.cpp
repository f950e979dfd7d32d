// The templates and the point-type table shipped beside the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "common/file_io.hpp"
#include "common/number_format.hpp"
#include "common/text.hpp"
#include "report/report_template.hpp"
#include "report/report_test_support.hpp"
#include "support/temp_dir.hpp"

namespace velmaro {
namespace {

using test::At;
using test::DatabaseOnlyPoint;
using test::MeasuredPoint;

// Fixed clock for every render, so the "Készült" row and the list header both show exactly
// 2024-03-05 14:07:09.
const TDateTime kNow = At(2024, 3, 5, 14, 7, 9);

// Every header field is filled so that each header row of the field book can be checked; the
// accented operator name must come through unchanged in UTF-8.
TFieldbookHeader Header() {
  TFieldbookHeader h;
  h.ProjectName = "Tarnok2023";
  h.OperatorName = "Kovács Éva";
  h.VitelLicense = "V-1234";
  h.InstrumentType = "LMX9";
  h.InstrumentSerial = "LMX9123456";
  return h;
}

// Two points on one station, a third on another, a check point matched to the
// first, and a point known only from the database.
TSurveyPointArray Points() {
  // A and B keep the station given by MeasuredPoint, which the field book test expects to render
  // as BUTE; C and ELL1 are moved to GNSSNET below, so exactly one station change happens, before
  // C.
  TSurveyPointArray pts = {MeasuredPoint("A", 1), MeasuredPoint("B", 2), MeasuredPoint("C", 3),
                           MeasuredPoint("ELL1", 4), DatabaseOnlyPoint("DB1", 5, false)};
  pts[2].BaseName = "GNSSNET";
  pts[2].BaseLat = 47.1;
  pts[3].BaseName = "GNSSNET";
  pts[3].BaseLat = 47.1;
  // Marked as a check point that refers back to point 1 "A". Its deltas are chosen to show
  // rounding to three decimals: 0.0125 is expected as 0.013, -0.0304 as -0.030 and 0.0212 as
  // 0.021.
  pts[3].CodeName = "ellenorzes";
  pts[3].IsCheckPoint = true;
  pts[3].StakeoutRefSeq = 1;
  pts[3].StakeoutRefName = "A";
  pts[3].dNorth = 0.0125;
  pts[3].dEast = -0.0304;
  pts[3].dElev = 0.0212;
  return pts;
}

// Counts overlapping matches, because the next search starts one byte after the last hit: "aaa"
// holds "aa" twice. An empty pattern matches at every offset, so it counts text.size() + 1.
size_t CountOf(std::string_view text, std::string_view what) {
  size_t n = 0;
  for (size_t pos = text.find(what); pos != std::string_view::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

// Requires at least two bytes, a final CR LF, every LF preceded by CR and every CR followed by LF.
// A failed ASSERT here returns only from this helper, so the calling test goes on.
void ExpectCrLfOnly(std::string_view text) {
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "lone LF at " << i;
    }
    if (text[i] == '\r') {
      ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "lone CR at " << i;
    }
  }
}

// Reads relative to the test executable's directory, so Templates/ and PointTypes.txt must be
// copied beside the test binary.
std::string ShippedFile(std::string_view relative) { return ReadFileBytes(ExecutableDir() / PathFromUtf8(relative)); }

// Both shipped defaults must be CR LF throughout, have no UTF-8 byte order mark and hold a POINTS
// section. They must also lack the MAKEPDF tag, which the render tests below check through MakePdf
// being false.
TEST(DefaultTemplates, ShippedFilesAreCrLfWithAPointBlock) {
  for (const char* name : {"Templates/fieldbook_default.md.tpl", "Templates/points_default.txt.tpl"}) {
    SCOPED_TRACE(name);
    const std::string text = ShippedFile(name);
    ExpectCrLfOnly(text);
    EXPECT_NE(text.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_TRUE(SplitSection(text, "POINTS").Found);
    EXPECT_EQ(text.find("{{#MAKEPDF}}"), std::string::npos);
  }
}

TEST(DefaultTemplates, Fieldbook) {
  // An empty template argument is expected to select the shipped default field book, which the
  // heading check below confirms.
  const TRenderResult r = RenderFieldbook(Points(), Header(), "", ExecutableDir(), kNow);
  ASSERT_EQ(r.Error, "");
  EXPECT_FALSE(r.MakePdf);
  const std::string& t = r.Text;
  ExpectCrLfOnly(t);
  // rfind with start position 0 can only match at offset 0, so this is a starts-with check.
  EXPECT_EQ(t.rfind("# Mérési jegyzőkönyv\r\n", 0), 0u);
  for (const char* expected :
       {"| Projekt | Tarnok2023 |", "| Felmérő | Kovács Éva |", "| Műszer típusa | LMX9 |",
        "| Műszer gyári száma | LMX9123456 |", "| VITEL szám | V-1234 |", "| Készült | 2024-03-05 14:07:09 |"}) {
    SCOPED_TRACE(expected);
    EXPECT_NE(t.find(expected), std::string::npos);
  }
  // Every tag of the template is a known field.
  EXPECT_EQ(t.find("{{"), std::string::npos);
  // A stray closing brace pair would mean a tag the renderer left half-processed.
  EXPECT_EQ(t.find("}}"), std::string::npos);

  // One block per point, in order.
  size_t last = 0;
  // Each heading must appear strictly after the previous one; last begins at 0, and the title line
  // already occupies offset 0, so the first heading's position is always greater.
  for (const char* heading : {"### 1. pont: A\r\n", "### 2. pont: B\r\n", "### 3. pont: C\r\n", "### 4. pont: ELL1\r\n",
                              "### 5. pont: DB1\r\n"}) {
    SCOPED_TRACE(heading);
    const size_t at = t.find(heading);
    ASSERT_NE(at, std::string::npos);
    EXPECT_GT(at, last);
    last = at;
  }
  // These values come from MeasuredPoint for A. In the list test, East and North grow by one metre
  // per sequence number, so B has 650125.457.
  EXPECT_NE(t.find("| EOV Y – Kelet (m) | 650124.457 |"), std::string::npos);
  EXPECT_NE(t.find("| EOV X – Észak (m) | 245679.123 |"), std::string::npos);
  // The expected local and UTC times differ by two hours for this June measurement.
  EXPECT_NE(t.find("| Mérés ideje (helyi) | 2023-06-26 10:15:00 |"), std::string::npos);
  EXPECT_NE(t.find("| Mérés ideje (UTC) | 2023-06-26 08:15:00 |"), std::string::npos);
  EXPECT_NE(t.find("| Korrekció kora | 2 mp |"), std::string::npos);
  // The code number row must be followed directly by the code name row, joined by CR LF.
  EXPECT_NE(t.find("| Kódszám | 101 |\r\n| Kód megnevezése | Fa |"), std::string::npos);
  EXPECT_NE(t.find("| Kód megnevezése | ellenorzes |"), std::string::npos);
  EXPECT_NE(t.find("| Műholdak (használt / követett) | 18 / 24 |"), std::string::npos);

  // Station blocks: before A, before C (station changed), before DB1 (no station).
  EXPECT_EQ(CountOf(t, "## Bázisállomás:"), 3u);
  // The first station block must come before any point block.
  EXPECT_LT(t.find("## Bázisállomás: BUTE"), t.find("### 1. pont"));
  const size_t other = t.find("## Bázisállomás: GNSSNET");
  EXPECT_GT(other, t.find("### 2. pont"));
  EXPECT_LT(other, t.find("### 3. pont"));
  EXPECT_NE(t.find("| Korrekciós forrás (mountpoint) | RTCM3_MSM |"), std::string::npos);

  // The stake-out block only for the matched check point.
  EXPECT_EQ(CountOf(t, "**Ellenőrző mérés**"), 1u);
  // The reference is printed as "sequence. name", taken from StakeoutRefSeq and StakeoutRefName.
  const size_t check = t.find("**Ellenőrző mérés** – hivatkozott pont: 1. A");
  EXPECT_GT(check, t.find("### 4. pont"));
  EXPECT_LT(check, t.find("### 5. pont"));
  EXPECT_NE(t.find("| hivatkozott − mért | 0.013 | -0.030 | 0.021 |"), std::string::npos);

  // The database-only point has no measurement data.
  const std::string db = t.substr(t.find("### 5. pont"));
  // An empty value leaves two spaces between the bars: the template's own space on each side of
  // the tag.
  EXPECT_NE(db.find("| Magasság (m) |  |"), std::string::npos);
  EXPECT_NE(db.find("| Megoldás |  |"), std::string::npos);
  EXPECT_NE(db.find("| Korrekció kora |  |"), std::string::npos);
  // DB1 still shows its coordinates from the database, though none of its measurement rows are
  // filled.
  EXPECT_NE(db.find("| EOV Y – Kelet (m) | 650000.250 |"), std::string::npos);
}

TEST(DefaultTemplates, PointsList) {
  // An empty template path makes the list use its shipped text default.
  const TRenderResult r = RenderPointsList(Points(), Header(), "", ExecutableDir(), kNow);
  ASSERT_EQ(r.Error, "");
  EXPECT_FALSE(r.MakePdf);
  ExpectCrLfOnly(r.Text);
  EXPECT_EQ(r.Text.find("{{"), std::string::npos);
  // Lines are compared without their CR LF ends; the ends were already checked by ExpectCrLfOnly.
  const std::vector<std::string_view> lines = SplitLines(r.Text);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "Koordináta jegyzék");
  EXPECT_NE(r.Text.find("Tarnok2023"), std::string::npos);
  EXPECT_NE(r.Text.find("2024-03-05 14:07:09"), std::string::npos);

  // Rows: SeqNo, name, East, North, Elev in fixed columns, then the code name.
  const std::vector<std::string> rows = {
      "    1 A                 650124.457      245679.123    112.346  Fa",
      "    2 B                 650125.457      245680.123    112.346  Fa",
      "    3 C                 650126.457      245681.123    112.346  Fa",
      "    4 ELL1              650127.457      245682.123    112.346  ellenorzes",
      "    5 DB1               650000.250      245000.500             ismeretlen (7)",
  };
  // Rows must appear in this order, but other lines may lie between them: each search starts just
  // after the previous match. In the DB1 row the blank height column plus the two-space gap makes
  // 13 spaces before the unknown code name "ismeretlen (7)".
  size_t at = 0;
  for (const std::string& row : rows) {
    SCOPED_TRACE(row);
    size_t i = at;
    while (i < lines.size() && lines[i] != row) ++i;
    ASSERT_LT(i, lines.size());
    at = i + 1;
  }

  // The column titles end where the right-aligned numbers end.
  const auto titleLine =
      std::find_if(lines.begin(), lines.end(), [](std::string_view l) { return l.find("EOV Y (Kelet)") != l.npos; });
  ASSERT_NE(titleLine, lines.end());
  const std::string_view title = *titleLine;
  // Columns are counted in characters, not bytes, because labels such as "EOV X (Észak)" have
  // multi-byte letters: 13 characters, 14 bytes.
  auto columnEnd = [&](std::string_view label) {
    return Utf8Length(title.substr(0, title.find(label) + label.size()));
  };
  EXPECT_EQ(columnEnd("Ssz."), 5u);
  // Widths are 5 for Ssz., then one space and 12 for the name, then one space and 15 for East,
  // which ends at 34. North (15) ends at 50 and height (10) at 61.
  EXPECT_EQ(columnEnd("EOV Y (Kelet)"), 5u + 1 + 12 + 1 + 15);
  EXPECT_EQ(columnEnd("EOV X (Észak)"), 5u + 1 + 12 + 1 + 15 + 1 + 15);
  EXPECT_EQ(columnEnd("Magasság"), 5u + 1 + 12 + 1 + 15 + 1 + 15 + 1 + 10);
  EXPECT_EQ(Utf8Length(title.substr(0, title.find("Pontszám"))), 6u);
  // Kód starts at 63: the height column ends at 61, followed by two spaces, as in the data rows
  // above.
  EXPECT_EQ(Utf8Length(title.substr(0, title.find("Kód"))), 63u);
}

// Where the machine has Python: its csv module reads the file as a
// spreadsheet would, with ";" between cells and decimal commas.
std::string PythonCommand() {
  // The absolute path is tried first, then PATH. Running "pass" does nothing, so exit status 0
  // only shows the interpreter starts; all output is discarded by the shell.
  for (const char* candidate : {"/usr/bin/python3", "python3"})
    if (std::system((std::string(candidate) + " -c pass >/dev/null 2>&1").c_str()) == 0) return candidate;
  // An empty result tells the caller to skip the Python half of its test.
  return {};
}

TEST(DefaultTemplates, CsvListForSpreadsheets) {
  TSurveyPointArray points = Points();
  // A name holding the separator and quotes must be wrapped in quotes with each inner quote
  // doubled.
  points[1].PName = "B; \"fal\"";
  // A cell starting with "=" is expected back with a leading apostrophe, so a spreadsheet does not
  // read it as a formula.
  points[2].CodeName = "=1+1";
  const TRenderResult r = RenderPointsList(
      points, Header(), PathToUtf8(ExecutableDir() / "Templates" / "points_table.csv.tpl"), ExecutableDir(), kNow);
  ASSERT_EQ(r.Error, "");
  EXPECT_FALSE(r.MakePdf);
  // Unlike the text defaults, the CSV template output starts with the UTF-8 byte order mark; it is
  // cut off before splitting lines.
  ASSERT_EQ(r.Text.substr(0, 3), "\xEF\xBB\xBF");
  ExpectCrLfOnly(r.Text);
  EXPECT_EQ(r.Text.find("{{"), std::string::npos);
  const std::vector<std::string_view> lines = SplitLines(std::string_view(r.Text).substr(3));
  // One header line plus one line per point. This holds because no quoted field here contains a
  // line break.
  ASSERT_EQ(lines.size(), 1u + points.size());
  EXPECT_EQ(lines[0],
            "Ssz.;Pontszám;EOV Y (Kelet);EOV X (Észak);Magasság;Kód;Kódnév;Pont típusa;Szélesség (WGS84);"
            "Hosszúság (WGS84);Megoldás;Dátum;Idő");
  // Numbers use decimal commas, and latitude and longitude have eight decimals.
  EXPECT_EQ(lines[1],
            "1;A;650124,457;245679,123;112,346;101;Fa;Mért pont;47,12345679;19,01234568;FIX;2023-06-26;10:15:00");
  EXPECT_EQ(lines[2].substr(0, 15), "2;\"B; \"\"fal\"\"\";");
  EXPECT_NE(lines[3].find(";'=1+1;"), std::string_view::npos);
  // DB1 has no height, position, solution, date or time, yet keeps all 13 fields (12 separators),
  // so columns stay aligned.
  EXPECT_EQ(lines[5], "5;DB1;650000,250;245000,500;;7;ismeretlen (7);Bevitt pont;;;;;");
  // The inner extension "csv" of points_table.csv.tpl is preferred over the fallback "txt".
  EXPECT_EQ(OutputExtension(PathToUtf8(ExecutableDir() / "Templates" / "points_table.csv.tpl"), "txt"), "csv");

  const std::string python = PythonCommand();
  // The checks above still count when Python is missing; only the read-back is skipped.
  if (python.empty()) GTEST_SKIP() << "no Python to read the file back";
  test::TempDir temp;
  const fs::path dir = temp.path();
  WriteFileAtomic(dir / "lista.csv", r.Text);
  // utf-8-sig drops the byte order mark, and newline='' lets the csv module handle CR LF itself.
  // The script demands six rows of equal length, the quoted name restored, the decimal commas
  // parsed and DB1's height empty.
  const std::string script =
      "import csv, sys\n"
      "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline=''), delimiter=';'))\n"
      "assert len(rows) == 6 and len(set(map(len, rows))) == 1, rows\n"
      "num = lambda t: float(t.replace(',', '.'))\n"
      "assert rows[2][1] == 'B; \"fal\"', rows[2]\n"
      "assert abs(num(rows[1][2]) - 650124.457) < 1e-9 and abs(num(rows[5][3]) - 245000.5) < 1e-9\n"
      "assert abs(num(rows[1][8]) - 47.12345679) < 1e-12 and rows[5][4] == ''\n"
      "assert rows[3][6] == \"'=1+1\" and rows[0][1] == 'Pontszám'\n"
      "print('ok')\n";
  WriteFileAtomic(dir / "read.py", script);
  // stdout and stderr go to out.txt, so a failed assertion's traceback shows up in the test
  // message.
  const std::string command = python + " '" + (dir / "read.py").string() + "' '" + (dir / "lista.csv").string() +
                              "' > '" + (dir / "out.txt").string() + "' 2>&1";
  const int status = std::system(command.c_str());
  const std::string output = ReadFileBytes(dir / "out.txt");
  EXPECT_EQ(status, 0) << output;
  EXPECT_EQ(output, "ok\n");
}

// LibreOffice Calc, where the machine has it, opens the list as a Hungarian
// system would (";" separated, UTF-8, Hungarian number format): the
// coordinates become numbers, the names stay text.
TEST(DefaultTemplates, CsvListOpensInLibreOfficeWithNumbersAsNumbers) {
  // Skipped unless soffice is found on PATH.
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "LibreOffice is not installed";
  TSurveyPointArray points = Points();
  points[1].PName = "B; \"fal\"";
  const TRenderResult r = RenderPointsList(
      points, Header(), PathToUtf8(ExecutableDir() / "Templates" / "points_table.csv.tpl"), ExecutableDir(), kNow);
  ASSERT_EQ(r.Error, "");
  test::TempDir temp;
  const fs::path dir = temp.path();
  WriteFileAtomic(dir / "lista.csv", r.Text);
  // The conversion uses a profile inside the temp directory rather than the machine's own. Flat
  // ODF XML (fods) is written, so cells can be searched as plain text.
  const std::string command = "cd '" + dir.string() +
                              "' && soffice --headless --norestore '-env:UserInstallation=file://" + dir.string() +
                              "/profile' '--infilter=Text - txt - csv (StarCalc):59,34,76,1,,1038' " +
                              "--convert-to fods --outdir . lista.csv >out.txt 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << ReadFileBytes(dir / "out.txt");
  const std::string sheet = ReadFileBytes(dir / "lista.fods");
  // office:value always uses a decimal point, whatever the display locale. A float value drops
  // trailing zeros, so 650000,250 is expected as 650000.25.
  for (const char* number : {"650124.457", "245679.123", "112.346", "47.12345679", "19.01234568", "650000.25"})
    EXPECT_NE(sheet.find(std::string("office:value-type=\"float\" office:value=\"") + number + "\""), std::string::npos)
        << number;
  // Text cells are matched with XML escaping, so the quotes of the name appear as &quot;.
  for (const char* text :
       {"<text:p>Pontszám</text:p>", "<text:p>B; &quot;fal&quot;</text:p>", "<text:p>Mért pont</text:p>"})
    EXPECT_NE(sheet.find(text), std::string::npos) << text;
}

// Each line is "name, code". The code is parsed from the second field, and emplace fails on a
// repeated code. Sixteen distinct codes whose smallest is 0 and largest is 15 must be exactly 0
// through 15.
TEST(DefaultTemplates, PointTypeNames) {
  const std::string text = ShippedFile("PointTypes.txt");
  ExpectCrLfOnly(text);
  std::map<int32_t, std::string> names;
  ForEachLine(text, [&](std::string_view line) {
    const std::vector<std::string> fields = SplitCommaFields(TrimView(line));
    // An ASSERT inside the lambda only leaves that call, so the remaining lines are still checked.
    ASSERT_GE(fields.size(), 2u) << line;
    int32_t code = -1;
    ASSERT_TRUE(TryParseInt32(TrimView(fields[1]), code)) << line;
    EXPECT_TRUE(names.emplace(code, Trim(fields[0])).second) << "repeated " << code;
  });
  ASSERT_EQ(names.size(), 16u);
  EXPECT_EQ(names.begin()->first, 0);
  EXPECT_EQ(names.rbegin()->first, 15);
  EXPECT_EQ(names[6], "Dőléskompenzált pont");
  EXPECT_EQ(names[15], "Ismételt mérés");
}

}  // namespace
}  // namespace velmaro

namespace velmaro {
namespace {

// Points with a breach, a repeated measurement beyond the allowed difference
// and a matched check point, as point assembly would judge them.
TSurveyPointArray QualityPoints() {
  // Expected totals are five points, four of them measured (DB1 is not), with solutions FIX 3 and
  // FLOAT 1. B's HRMS 0.0456 becomes the largest, shown as 0.046.
  TSurveyPointArray points;
  TSurveyPoint a = test::MeasuredPoint("A", 1);
  points.push_back(a);
  TSurveyPoint b = test::MeasuredPoint("B", 2);
  b.Solution = "FLOAT";
  b.HRMS = 0.0456;
  b.SetQualityVerdict("HRMS > 0.030 m; FLOAT");
  b.QualityBreach = true;
  points.push_back(b);
  TSurveyPoint r = test::MeasuredPoint("R", 3);
  // The replaced first measurement lies 0.03 m and 0.04 m away and half an hour earlier. From
  // 10:15:00 that gives the expected "09:45:00", and the horizontal distance is sqrt(0.03² +
  // 0.04²) = 0.05.
  r.EditReplaced() = {
      true, r.North + 0.03, r.East - 0.04, r.Elev, r.LocalDateTime - 0.5 / 24, "FIX", 0.01, 0.02, 1.5, 14, 5};
  r.EditRepeat().Present = true;
  r.EditRepeat().dNorth = 0.03;
  r.EditRepeat().dEast = -0.04;
  r.EditRepeat().Distance = 0.05;
  r.EditRepeat().HasInterval = true;
  // 0.5/24 of a day is printed as "00:30:00".
  r.EditRepeat().IntervalDays = 0.5 / 24;
  r.EditRepeat().Fail = true;
  r.EditRepeat().Verdict = "ΔD > 0.040 m";
  points.push_back(r);
  TSurveyPoint k = test::MeasuredPoint("K", 4);
  k.CodeName = "ellenorzes";
  k.IsCheckPoint = true;
  k.StakeoutRefSeq = 1;
  k.StakeoutRefName = "A";
  // A check whose verdict passes must be counted in the "(eltér: 0)" part of the summary.
  k.EditCheck().Present = true;
  k.EditCheck().Distance = 0.012;
  k.EditCheck().Verdict = "megfelel";
  points.push_back(k);
  points.push_back(test::DatabaseOnlyPoint("DB1", 5, true));
  return points;
}

TEST(DefaultTemplates, EveryDefaultTemplateShowsTheQuality) {
  struct Case {
    const char* file;
    bool fieldbook;
    std::vector<const char*> expected;
  };
  const Case cases[] = {
      {"fieldbook_default.md.tpl",
       true,
       {"## Minőségi összesítés", "| Pontok száma (ebből mért) | 5 (4) |",
        "| Megoldás: FIX / FLOAT / egyéb | 3 / 1 / 0 |", "| Legnagyobb HRMS (m) | 0.046 (B) |",
        "| Tűréshatárt túllépő pontok | 1 |", "**FIGYELEM:** 1 pont túllépi a tűréshatárokat",
        "**TŰRÉSHATÁR-TÚLLÉPÉS:** HRMS > 0.030 m; FLOAT",
        "**Ismételt mérés** – az első mérés: 2023-06-26 09:45:00, FIX", "| első − ismételt | -0.040 | 0.030 | 0.000 |",
        "Vízszintes eltérés: 0.050 m · eltelt idő: 00:30:00 · minősítés: ΔD > 0.040 m",
        "Vízszintes eltérés: 0.012 m · minősítés: megfelel", "## Ismételt és ellenőrző mérések összevetése",
        "| 3. R | ismételt | 3. R | -0.040 | 0.030 | 0.000 | 0.050 | 00:30:00 | ΔD > 0.040 m |",
        "| 4. K | ellenőrző | 1. A | 0.000 | 0.000 | 0.000 | 0.012 |  | megfelel |"}},
      {"points_default.txt.tpl",
       false,
       {"Pontok:         5 (mért: 4; FIX 3, FLOAT 1, egyéb 0)", "Legnagyobb:     HRMS 0.046 m (B)",
        "Tűréshatárok:   1 pont túllépi; ismételt mérés 1 (eltér: 1), ellenőrző mérés 1 (eltér: 0)",
        "FIGYELEM:       a \"!\" jelű pontok", "    ! tűréshatár-túllépés: HRMS > 0.030 m; FLOAT"}},
      {"fieldbook_a4.html.tpl",
       true,
       {"<table class=\"minoseg\">", "<td>5 (4)</td>", "FIGYELEM: 1 pont túllépi a tűréshatárokat",
        "<tr class=\"tullepes\"><td></td><td colspan=\"7\">Tűréshatár-túllépés: HRMS &gt; 0.030 m; FLOAT</td></tr>",
        "<b>Ismételt mérés</b> – első mérés: 2023-06-26 09:45:00, FIX",
        "<tr class=\"hibas\"><td>3. R</td><td>ismételt</td>", "<tr><td>4. K</td><td>ellenőrző</td><td>1. A</td>"}},
      {"points_a4.html.tpl",
       false,
       {"<table class=\"minoseg\">", "FIGYELEM: 1 pont túllépi a tűréshatárokat",
        "<tr class=\"tullepes\"><td></td><td colspan=\"8\">Tűréshatár-túllépés: HRMS &gt; 0.030 m; FLOAT</td></tr>"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string configured = PathToUtf8(ExecutableDir() / "Templates" / c.file);
    // The empty header keeps the header rows out of the way, so only the quality sections matter.
    const TRenderResult r =
        c.fieldbook ? RenderFieldbook(QualityPoints(), TFieldbookHeader{}, configured, ExecutableDir(), kNow)
                    : RenderPointsList(QualityPoints(), TFieldbookHeader{}, configured, ExecutableDir(), kNow);
    ASSERT_EQ(r.Error, "");
    // No tag may be left unrendered in any of the four templates.
    EXPECT_EQ(r.Text.find("{{"), std::string::npos);
    for (const char* expected : c.expected) {
      SCOPED_TRACE(expected);
      EXPECT_NE(r.Text.find(expected), std::string::npos) << r.Text;
    }
    // One mark per breaching point: the database point is never marked.
    const bool html = std::string_view(c.file).find(".html") != std::string_view::npos;
    // Only B breaches, so its verdict must appear exactly once. HTML escapes ">" as "&gt;", so the
    // searched text depends on the format.
    EXPECT_EQ(CountOf(r.Text, html ? "HRMS &gt; 0.030 m; FLOAT" : "HRMS > 0.030 m; FLOAT"), 1u);
  }
}

// A check point that found no earlier point to check has its row in the
// comparison table and its count in the summary.
TEST(DefaultTemplates, CheckPointsWithoutAReferenceAreShown) {
  // K is a check point but has no StakeoutRefSeq or StakeoutRefName. The summary must count it as
  // without a reference, and its comparison row must show empty cells with "nincs referencia".
  TSurveyPoint k = test::MeasuredPoint("K", 2);
  k.CodeName = "ellenorzes";
  k.IsCheckPoint = true;
  const TSurveyPointArray points{test::MeasuredPoint("A", 1), k};
  struct Case {
    const char* file;
    bool fieldbook;
    std::vector<const char*> expected;
  };
  const Case cases[] = {
      {"fieldbook_default.md.tpl",
       true,
       {"| Ellenőrző mérések referencia nélkül | 1 |", "## Ismételt és ellenőrző mérések összevetése",
        "| 2. K | ellenőrző |  |  |  |  |  |  | nincs referencia |"}},
      {"points_default.txt.tpl", false, {"ellenőrző mérés 0 (eltér: 0), referencia nélkül 1"}},
      {"fieldbook_a4.html.tpl",
       true,
       {"/ 0 (0), referencia nélkül: 1</td>",
        "<tr><td>2. K</td><td>ellenőrző</td><td></td><td class=\"szam\"></td><td class=\"szam\"></td><td "
        "class=\"szam\"></td><td class=\"szam\"></td><td class=\"szam\"></td><td>nincs referencia</td></tr>"}},
      {"points_a4.html.tpl", false, {"/ 0 (0), referencia nélkül: 1</td>"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string configured = PathToUtf8(ExecutableDir() / "Templates" / c.file);
    // The same two points go through both kinds of document; which renderer is used depends only
    // on the case.
    const TRenderResult r = c.fieldbook
                                ? RenderFieldbook(points, TFieldbookHeader{}, configured, ExecutableDir(), kNow)
                                : RenderPointsList(points, TFieldbookHeader{}, configured, ExecutableDir(), kNow);
    ASSERT_EQ(r.Error, "");
    for (const char* expected : c.expected) {
      SCOPED_TRACE(expected);
      EXPECT_NE(r.Text.find(expected), std::string::npos) << r.Text;
    }
  }
}

}  // namespace
}  // namespace velmaro
