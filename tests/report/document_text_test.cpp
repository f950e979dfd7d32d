// Point names that no surveyor means to type but a phone or a database may
// hold, through every shipped template and through a user template of each
// kind: every document prints the same cleaned name, escaped by its own rules,
// and keeps its structure (its lines, table cells, records and tags).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_io.hpp"
#include "common/text.hpp"
#include "report/report_template.hpp"
#include "report/report_test_support.hpp"
#include "support/temp_dir.hpp"

namespace velmaro {
namespace {

const TDateTime kNow = test::At(2024, 3, 5, 14, 7, 9);
const std::string kFffd = "\xEF\xBF\xBD";

// A name and how each kind of document shows it. A value that keeps its line
// breaks shows them as CR LF, as every line break of a saved document.
struct THostileName {
  std::string Name;
  std::string Text, Html, Markdown;
  std::string CsvField;  // what a CSV reader gets back from the cell
};

const std::vector<THostileName>& HostileNames() {
  static const std::vector<THostileName> names = {
      {"A\xFF"
       "B\xC3",
       "A" + kFffd + "B" + kFffd, "A" + kFffd + "B" + kFffd, "A" + kFffd + "B" + kFffd, "A" + kFffd + "B" + kFffd},
      {std::string("N\0L", 3), "N" + kFffd + "L", "N" + kFffd + "L", "N" + kFffd + "L", "N" + kFffd + "L"},
      {"P|1", "P|1", "P|1", "P\\|1", "P|1"},
      {"<&>\"'", "<&>\"'", "&lt;&amp;&gt;&quot;'", "<&>\"'", "<&>\"'"},
      {",;\"x", ",;\"x", ",;&quot;x", ",;\"x", ",;\"x"},
      {"=1+1", "=1+1", "=1+1", "=1+1", "'=1+1"},
      {"A\r\nB\nC", "A\r\nB\r\nC", "A\r\nB\r\nC", "A B C", "A\r\nB\r\nC"},
      {"T\tX", "T\tX", "T\tX", "T\tX", "T\tX"},
      {"\\|", "\\|", "\\|", "\\\\\\|", "\\|"},
  };
  return names;
}

// Every hostile name as a point name and as its code name; the twin has
// plain names at the same places, so that both documents must have the same
// shape.
TSurveyPointArray Points(bool hostile) {
  TSurveyPointArray points;
  const std::vector<THostileName>& names = HostileNames();
  for (size_t i = 0; i < names.size(); ++i) {
    const int seq = static_cast<int>(i) + 1;
    TSurveyPoint p = test::MeasuredPoint(hostile ? names[i].Name : "N" + std::to_string(seq), seq);
    p.CodeName = hostile ? names[i].Name : "K" + std::to_string(seq);
    points.push_back(p);
  }
  return points;
}

TFieldbookHeader Header(bool hostile) {
  TFieldbookHeader h;
  h.ProjectName = hostile ? std::string("Pr|<o>\r\nj\xFF\0", 11) : "Projekt";
  h.OperatorName = hostile ? "=Kovács; \"Éva\"\t|" : "Kovács Éva";
  return h;
}

// Well-formed UTF-8 by the table of the Unicode standard, and no control
// character but TAB and the CR LF line ends.
void ExpectCleanText(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      ASSERT_TRUE(b >= 0x20 || b == '\t' || b == '\r' || b == '\n') << "control " << int{b} << " at " << i;
      ASSERT_NE(b, 0x7F) << "DEL at " << i;
      if (b == '\r') {
        ASSERT_EQ(text.substr(i, 2), "\r\n") << "lone CR at " << i;
      }
      if (b == '\n') {
        ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "lone LF at " << i;
      }
      ++i;
      continue;
    }
    size_t more = 0;
    unsigned lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
      more = 1;
    } else if (b == 0xE0) {
      more = 2, lo = 0xA0;
    } else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) {
      more = 2;
    } else if (b == 0xED) {
      more = 2, hi = 0x9F;
    } else if (b == 0xF0) {
      more = 3, lo = 0x90;
    } else if (b >= 0xF1 && b <= 0xF3) {
      more = 3;
    } else if (b == 0xF4) {
      more = 3, hi = 0x8F;
    } else {
      FAIL() << "byte " << int{b} << " at " << i;
    }
    ASSERT_LE(i + more, text.size() - 1) << "cut short at " << i;
    for (size_t k = 1; k <= more; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      ASSERT_TRUE(c >= (k == 1 ? lo : 0x80) && c <= (k == 1 ? hi : 0xBF)) << "continuation at " << i + k;
    }
    i += more + 1;
  }
}

// A CSV file read as Python's csv module reads it: a field that starts with
// a quote runs to the closing quote, a doubled quote standing for one; line
// breaks inside quotes belong to the field.
std::vector<std::vector<std::string>> ReadCsv(std::string_view text, char separator) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false, started = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"')
        field += c;
      else if (i + 1 < text.size() && text[i + 1] == '"')
        field += '"', ++i;
      else
        quoted = false;
    } else if (c == '"' && field.empty()) {
      quoted = started = true;
    } else if (c == separator) {
      record.push_back(field), field.clear(), started = true;
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      record.push_back(field), field.clear();
      records.push_back(record), record.clear(), started = false;
    } else {
      field += c, started = true;
    }
  }
  if (started || !field.empty()) record.push_back(field), records.push_back(record);
  return records;
}

// Separators of Markdown table cells: "|" without a backslash before it (a
// backslash escapes the character after it).
size_t CountCellSeparators(std::string_view line) {
  size_t n = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\')
      ++i;
    else if (line[i] == '|')
      ++n;
  }
  return n;
}

// The document without its plan: the plan's labels are cleaned by the plan
// itself, and where they go depends on how long they are.
std::string WithoutPlan(std::string text) {
  const size_t from = text.find("<svg");
  const size_t to = text.find("</svg>");
  if (from != std::string::npos && to != std::string::npos) text.erase(from, to + 6 - from);
  return text;
}

size_t CountOf(std::string_view text, char c) {
  size_t n = 0;
  for (char x : text) n += x == c ? 1 : 0;
  return n;
}

std::string PadRight(const std::string& text, size_t width) {
  const size_t length = Utf8Length(text);
  return length >= width ? text : text + std::string(width - length, ' ');
}

std::string PadLeft(const std::string& text, size_t width) {
  const size_t length = Utf8Length(text);
  return length >= width ? text : std::string(width - length, ' ') + text;
}

bool HasLine(const std::vector<std::string_view>& lines, std::string_view wanted) {
  for (std::string_view line : lines)
    if (line == wanted) return true;
  return false;
}

// Where the machine has Python: its csv module reads the document into the
// same records as ReadCsv above.
void ExpectPythonReadsTheSame(const fs::path& dir, const std::string& document,
                              const std::vector<std::vector<std::string>>& records) {
  std::string python;
  for (const char* candidate : {"/usr/bin/python3", "python3"})
    if (python.empty() && std::system((std::string(candidate) + " -c pass >/dev/null 2>&1").c_str()) == 0)
      python = candidate;
  if (python.empty()) return;
  // The records as a JSON array of arrays of strings.
  std::string json = "[";
  for (const auto& record : records) {
    json += json.size() > 1 ? ",[" : "[";
    for (size_t f = 0; f < record.size(); ++f) {
      json += f ? ",\"" : "\"";
      for (const char ch : record[f]) {
        const auto b = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
          json += '\\';
          json += ch;
        } else if (b < 0x20) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\u%04x", b);
          json += hex;
        } else {
          json += ch;
        }
      }
      json += '"';
    }
    json += ']';
  }
  json += ']';
  WriteFileAtomic(dir / "lista.csv", document);
  WriteFileAtomic(dir / "expected.json", json);
  WriteFileAtomic(dir / "read.py",
                  "import csv, json, sys\n"
                  "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8-sig', newline=''), delimiter=';'))\n"
                  "expected = json.load(open(sys.argv[2], encoding='utf-8'))\n"
                  "print('ok' if rows == expected else repr(rows))\n");
  const std::string command = python + " '" + (dir / "read.py").string() + "' '" + (dir / "lista.csv").string() +
                              "' '" + (dir / "expected.json").string() + "' > '" + (dir / "out.txt").string() +
                              "' 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(ReadFileBytes(dir / "out.txt"), "ok\n");
}

struct TDocumentCase {
  std::string Template;  // a shipped template's name, or a user template's file name and text
  std::string UserText;
  bool Fieldbook = false;
  TOutputFormat Format = TOutputFormat::Text;
};

const TDocumentCase kCases[] = {
    {"fieldbook_default.md.tpl", "", true, TOutputFormat::Markdown},
    {"points_default.txt.tpl", "", false, TOutputFormat::Text},
    {"fieldbook_a4.html.tpl", "", true, TOutputFormat::Html},
    {"points_a4.html.tpl", "", false, TOutputFormat::Html},
    {"points_table.csv.tpl", "", false, TOutputFormat::Csv},
    {"sajat.md.tpl",
     "# {{ProjectName}}\n\n| Ssz. | Név | Kód |\n|---|---|---|\n{{#POINTS}}\n| {{SeqNo}} | {{PName}} | {{CodeName}} "
     "|\n{{/POINTS}}\n\nFelmérő: {{OperatorName}}\n",
     true, TOutputFormat::Markdown},
    {"sajat.csv.tpl",
     "{{ProjectName}};{{OperatorName}}\nSsz.;Név;Kód\n{{#POINTS}}\n{{SeqNo}};{{PName}};{{CodeName}}\n{{/POINTS}}\n",
     false, TOutputFormat::Csv},
    {"sajat.html.tpl",
     "<p title=\"{{ProjectName}}\">{{OperatorName}}</p>\n<table>\n{{#POINTS}}\n<tr><td>{{SeqNo}}</td><td "
     "title=\"{{PName}}\">{{PName}}</td><td>{{CodeName}}</td></tr>\n{{/POINTS}}\n</table>\n",
     false, TOutputFormat::Html},
    {"sajat.txt.tpl", "{{ProjectName}}\n{{#POINTS}}\n{{SeqNo:3}} {{PName:-12}}|{{CodeName}}\n{{/POINTS}}\n", false,
     TOutputFormat::Text},
    // Without an inner extension the document is saved, and escaped, as the
    // default one: Markdown for the field book, text for the list.
    {"jk.tpl", "{{#POINTS}}\n| {{SeqNo}} | {{PName}} |\n{{/POINTS}}\n", true, TOutputFormat::Markdown},
    {"lista.tpl", "{{#POINTS}}\n{{SeqNo}} {{PName}}\n{{/POINTS}}\n", false, TOutputFormat::Text},
};

TEST(DocumentText, HostileNamesInEveryTemplate) {
  test::TempDir temp;
  for (const TDocumentCase& c : kCases) {
    SCOPED_TRACE(c.Template);
    fs::path path = ExecutableDir() / "Templates" / PathFromUtf8(c.Template);
    if (!c.UserText.empty()) {
      path = temp.path() / PathFromUtf8(c.Template);
      WriteFileAtomic(path, c.UserText);
    }
    const auto render = [&](bool hostile) {
      const TRenderResult r =
          c.Fieldbook ? RenderFieldbook(Points(hostile), Header(hostile), PathToUtf8(path), ExecutableDir(), kNow)
                      : RenderPointsList(Points(hostile), Header(hostile), PathToUtf8(path), ExecutableDir(), kNow);
      EXPECT_EQ(r.Error, "");
      return r.Text;
    };
    const std::string plain = render(false);
    const std::string text = render(true);
    ExpectCleanText(text);
    const std::vector<std::string_view> lines = SplitLines(text);
    const std::vector<std::string_view> plainLines = SplitLines(plain);
    const std::vector<THostileName>& names = HostileNames();

    switch (c.Format) {
      case TOutputFormat::Markdown: {
        // Line for line, the same cells as with plain names.
        ASSERT_EQ(lines.size(), plainLines.size());
        for (size_t i = 0; i < lines.size(); ++i)
          EXPECT_EQ(CountCellSeparators(lines[i]), CountCellSeparators(plainLines[i])) << lines[i];
        for (size_t i = 0; i < names.size(); ++i) {
          SCOPED_TRACE(names[i].Markdown);
          const std::string seq = std::to_string(i + 1);
          if (c.UserText.empty()) {
            EXPECT_TRUE(HasLine(lines, "| Pontszám | " + names[i].Markdown + " |"));
            EXPECT_TRUE(HasLine(lines, "| Kód megnevezése | " + names[i].Markdown + " |"));
            EXPECT_TRUE(HasLine(lines, "### " + seq + ". pont: " + names[i].Markdown));
          } else if (c.Template == "jk.tpl") {
            EXPECT_TRUE(HasLine(lines, "| " + seq + " | " + names[i].Markdown + " |"));
          } else {
            EXPECT_TRUE(HasLine(lines, "| " + seq + " | " + names[i].Markdown + " | " + names[i].Markdown + " |"));
          }
        }
        break;
      }
      case TOutputFormat::Text: {
        // A text document has lines and nothing else: a name's line breaks
        // stay, each CR LF.
        for (size_t i = 0; i < names.size(); ++i) {
          SCOPED_TRACE(names[i].Text);
          const std::string seq = std::to_string(i + 1);
          std::string row = "\r\n" + seq + " " + names[i].Text + "\r\n";
          if (c.Template == "points_default.txt.tpl")
            row = "\r\n" + PadLeft(seq, 5) + " " + PadRight(names[i].Text, 12) + " ";
          else if (c.Template == "sajat.txt.tpl")
            row = "\r\n" + PadLeft(seq, 3) + " " + names[i].Text;
          EXPECT_NE(("\r\n" + text).find(row), std::string::npos);
          if (c.Template == "sajat.txt.tpl") {
            EXPECT_NE(text.find("|" + names[i].Text + "\r\n"), std::string::npos);
          }
        }
        break;
      }
      case TOutputFormat::Html: {
        // No tag, attribute or quote that the plain document does not have.
        const std::string bare = WithoutPlan(text), plainBare = WithoutPlan(plain);
        for (char markup : {'<', '>', '"'}) EXPECT_EQ(CountOf(bare, markup), CountOf(plainBare, markup)) << markup;
        for (const THostileName& n : names) {
          SCOPED_TRACE(n.Html);
          if (c.UserText.empty())
            EXPECT_NE(text.find("<td class=\"nev\">" + n.Html + "</td>"), std::string::npos);
          else
            EXPECT_NE(text.find("<td title=\"" + n.Html + "\">" + n.Html + "</td><td>" + n.Html + "</td>"),
                      std::string::npos);
        }
        break;
      }
      case TOutputFormat::Csv: {
        const std::string_view body = std::string_view(text).substr(text.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0);
        const std::string_view plainBody = std::string_view(plain).substr(plain.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0);
        const auto records = ReadCsv(body, ';');
        const auto plainRecords = ReadCsv(plainBody, ';');
        ASSERT_EQ(records.size(), plainRecords.size());
        // The user's list starts with a line of header fields.
        const size_t first = c.UserText.empty() ? 1 : 2;
        ASSERT_EQ(records.size(), names.size() + first);
        for (size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].size(), plainRecords[i].size()) << i;
        if (first == 2) {
          EXPECT_EQ(records[0], (std::vector<std::string>{"Pr|<o>\r\nj" + kFffd + kFffd, "'=Kovács; \"Éva\"\t|"}));
        }
        for (size_t i = 0; i < names.size(); ++i) {
          SCOPED_TRACE(names[i].CsvField);
          const std::vector<std::string>& record = records[first + i];
          EXPECT_EQ(record[0], std::to_string(i + 1));
          EXPECT_EQ(record[1], names[i].CsvField);
          EXPECT_EQ(record[c.UserText.empty() ? 6 : 2], names[i].CsvField);
        }
        ExpectPythonReadsTheSame(temp.path(), text, records);
        break;
      }
    }
  }
}

// Every part of the documents that prints a name goes through the same place:
// the comparison table and the quality summary too.
TEST(DocumentText, ComparisonAndSummaryNamesAreCleaned) {
  TSurveyPointArray points = Points(true);
  points[2].QualityBreach = true;
  points[2].HRMS = 9;
  points[2].SetQualityVerdict("HRMS > 0.030 m");
  points[2].EditRepeat().Present = true;
  points[2].EditRepeat().Verdict = "a|b";
  const std::string tpl =
      "{{WorstHRMSPoint}}\n{{#COMPARISONS}}\n| {{CmpPName}} | {{CmpRefName}} | {{CmpVerdict}} |\n{{/COMPARISONS}}\n"
      "{{#POINTS}}\n{{/POINTS}}\n";
  const TTemplateOutput out = RenderTemplate(tpl, points, TFieldbookHeader{}, TOutputFormat::Markdown, kNow);
  ASSERT_EQ(out.Error, "");
  EXPECT_EQ(out.Text, "P\\|1\n| P\\|1 | P\\|1 | a\\|b |\n");
}

}  // namespace
}  // namespace velmaro
