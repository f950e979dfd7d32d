/*
 * Checks the report template engine through its public functions, one group of tests per stage.
 * Fields are stored in a TFieldMap and looked up by name. FormatFieldValue prints a field from a
 * format string such as "-12.3,q". AppendDocumentText cleans and escapes text for each output
 * format. ExpandFields, StripTemplateComments, SplitSection and ApplyConditionalSection then turn
 * template text into documents. Each table pairs an input with the exact bytes expected, so a
 * change in padding, escaping or line-break handling shows up as a failing case.
 */
#include "report/template_engine.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmaro {
namespace {

// Shared fixture. Each float carries a ready-made default text next to its value and decimal
// count. Formats without a decimal count, and invalid formats, print that text. A format with a
// decimal count reformats FloatValue instead.
TFieldMap SampleFields() {
  TFieldMap m;
  m.AddInteger("SeqNo", 7);
  m.AddText("PName", "P1");
  m.AddFloat("East", 650123.45678, 3, "650123.457");
  m.AddFloat("Lat", 47.123456789, 8, "47.12345679");
  m.AddText("Letter", "Ő1");
  m.AddText("Markup", "<a & \"b\" 'c'>");
  m.AddText("Empty", "");
  // The default text "0.000" has no sign, yet ".4" prints "-0.0004" from the value. The default
  // text is printed as stored, not rebuilt from the value.
  m.AddFloat("Neg", -0.0004, 3, "0.000");
  // A markup entry is printed unchanged for every format and output: no escaping, no padding, and
  // no fallback for an invalid format.
  m.AddMarkup("Svg", "<svg a=\"&amp;\"/>");
  return m;
}

// ---------------------------------------------------------------- TFieldMap

TEST(FieldMap, AddAndLookUp) {
  TFieldMap m = SampleFields();
  TFieldEntry e;
  // Lookup ignores letter case, so "east" and "SEQNO" both match, and an integer's Text is its
  // decimal form.
  ASSERT_TRUE(m.TryGet("east", e));
  EXPECT_EQ(e.Kind, TFieldKind::Float);
  EXPECT_DOUBLE_EQ(e.FloatValue, 650123.45678);
  EXPECT_EQ(e.Decimals, 3);
  EXPECT_EQ(e.Text, "650123.457");

  ASSERT_TRUE(m.TryGet("SEQNO", e));
  EXPECT_EQ(e.Kind, TFieldKind::Integer);
  EXPECT_EQ(e.IntValue, 7);
  EXPECT_EQ(e.Text, "7");

  // Names are not trimmed, so a padded name misses. An empty name never matches, and Find reports
  // a miss as nullptr rather than failing.
  EXPECT_FALSE(m.TryGet(" East ", e));
  EXPECT_FALSE(m.TryGet("", e));
  EXPECT_EQ(m.Find("Nope"), nullptr);
}

// Names differing only in case are all stored, each with its own spelling (Count is 3). TryGet and
// ExpandFields both resolve to the earliest one added.
TEST(FieldMap, FirstEntryOfANameWins) {
  TFieldMap m;
  m.AddText("Name", "first");
  m.AddText("NAME", "second");
  m.AddInteger("name", 3);
  ASSERT_EQ(m.Count(), 3u);
  EXPECT_EQ(m.NameAt(1), "NAME");
  TFieldEntry e;
  ASSERT_TRUE(m.TryGet("nAmE", e));
  EXPECT_EQ(e.Text, "first");
  EXPECT_EQ(ExpandFields("{{Name}}", m, false), "first");
}

TEST(FieldMap, IntegerTextIsDecimal) {
  TFieldMap m;
  // The minimum 64-bit value is written as -max - 1 because 9223372036854775808 does not fit in a
  // long long literal. Its text must still be printed exactly.
  m.AddInteger("Big", -9223372036854775807LL - 1);
  EXPECT_EQ(m.Find("big")->Text, "-9223372036854775808");
}

// ---------------------------------------------------------------- formats

TEST(FieldFormat, Parse) {
  // The accepted grammar, as the table pins it, is an optional single '-', optional width digits,
  // then optionally '.' with at least one digit. Leading zeros are allowed ("007" gives 7). "1000"
  // is accepted but "1001" is not, in either position. Any other sign, space, second dot or empty
  // string is invalid.
  struct Case {
    const char* format;
    bool valid;
    bool left;
    int width;
    int decimals;
  } cases[] = {
      {"", false, false, 0, -1},     {"12", true, false, 12, -1},    {"-10", true, true, 10, -1},
      {"12.3", true, false, 12, 3},  {".2", true, false, 0, 2},      {"-", true, true, 0, -1},
      {"-.4", true, true, 0, 4},     {"10.", false, false, 0, -1},   {".", false, false, 0, -1},
      {"a", false, false, 0, -1},    {"1.2.3", false, false, 0, -1}, {"--5", false, false, 0, -1},
      {"+5", false, false, 0, -1},   {" 5", false, false, 0, -1},    {"5 ", false, false, 0, -1},
      {"007", true, false, 7, -1},   {"0", true, false, 0, -1},      {"1000.1000", true, false, 1000, 1000},
      {"1001", false, false, 0, -1}, {".1001", false, false, 0, -1}, {"99999999999999999999", false, false, 0, -1},
  };
  // Alignment, width and decimals are checked only for valid formats.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    TFieldFormat f = ParseFieldFormat(c.format);
    EXPECT_EQ(f.Valid, c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(f.LeftAlign, c.left);
    EXPECT_EQ(f.Width, c.width);
    EXPECT_EQ(f.Decimals, c.decimals);
  }
}

// A width only pads and never cuts ("3" still prints all of 650123.457). HTML output ignores
// widths entirely. Decimals change only floats. Widths count characters, not bytes: "Ő1" is two
// characters, so "-6" adds four spaces. An empty text with width 5 becomes five spaces.
TEST(FieldFormat, FormatFieldValue) {
  const TFieldMap m = SampleFields();
  struct Case {
    const char* field;
    const char* format;
    bool html;
    const char* expected;
  } cases[] = {
      {"East", "12.3", false, "  650123.457"},
      {"East", "12.3", true, "650123.457"},
      {"East", "", false, "650123.457"},
      {"East", ".1", false, "650123.5"},
      {"East", ".0", false, "650123"},
      {"East", "3", false, "650123.457"},  // never cut
      {"East", "-12", false, "650123.457  "},
      {"East", "-", false, "650123.457"},
      {"East", "10.", false, "650123.457"},  // invalid: default text
      {"East", "x", true, "650123.457"},
      {"Lat", ".2", false, "47.12"},
      {"Lat", "", false, "47.12345679"},
      {"Neg", ".4", false, "-0.0004"},
      {"Neg", ".3", false, "0.000"},
      {"PName", "-6", false, "P1    "},
      {"PName", "6", false, "    P1"},
      {"PName", "-6", true, "P1"},
      {"PName", ".2", false, "P1"},
      {"Letter", "-6", false, "Ő1    "},
      {"Letter", "6", false, "    Ő1"},
      {"SeqNo", ".2", false, "7"},
      {"SeqNo", "4", false, "   7"},
      {"SeqNo", "-4.1", false, "7   "},
      {"SeqNo", "", false, "7"},
      {"Empty", "5", false, "     "},
      {"Empty", "5.3", false, "     "},
      {"Empty", "", false, ""},
      {"Markup", "", true, "&lt;a &amp; &quot;b&quot; 'c'&gt;"},
      {"Markup", "30", true, "&lt;a &amp; &quot;b&quot; 'c'&gt;"},
      {"Markup", "", false, "<a & \"b\" 'c'>"},
      // A finished piece of markup is printed as it stands, whatever the format.
      {"Svg", "", true, "<svg a=\"&amp;\"/>"},
      {"Svg", "", false, "<svg a=\"&amp;\"/>"},
      {"Svg", "30", false, "<svg a=\"&amp;\"/>"},
      {"Svg", "-30.2", true, "<svg a=\"&amp;\"/>"},
      {"Svg", "10.", false, "<svg a=\"&amp;\"/>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + ":" + c.format + (c.html ? " html" : ""));
    const TFieldEntry* e = m.Find(c.field);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(FormatFieldValue(*e, c.format, c.html), c.expected);
  }
}

// The spreadsheet flags: "," for a decimal comma, "q" for a CSV cell.
TEST(FieldFormat, SpreadsheetFlags) {
  // ',' swaps the decimal point for a comma in floats only. "q" quotes text holding ';', '"' or a
  // line break, doubling inner quotes. A leading '=' or '-' followed by a non-number gets an
  // apostrophe prefix: "-fal" becomes "'-fal", but "-12" is unchanged. Repeating a flag makes the
  // format invalid, so the default text is printed.
  TFieldMap m = SampleFields();
  m.AddText("Semi", "Kert; 2. sor");
  m.AddText("Quote", "12\" cső");
  m.AddText("Formula", "=HYPERLINK(\"x\")");
  m.AddText("Minus", "-12");
  m.AddText("Dash", "-fal");
  m.AddText("Break", "a\r\nb");
  struct Case {
    const char* field;
    const char* format;
    bool html;
    const char* expected;
  } cases[] = {
      {"East", ".3,", false, "650123,457"},
      {"East", ",", false, "650123,457"},
      {"East", "12.3,", false, "  650123,457"},
      {"East", "-12.1,", false, "650123,5    "},
      {"East", ".0,", false, "650123"},
      {"Neg", ".4,", false, "-0,0004"},
      {"East", ".3,,", false, "650123.457"},  // a flag twice: invalid, default text
      {"East", ".3q,", false, "650123,457"},  // numbers are never quoted
      {"SeqNo", ",", false, "7"},
      {"PName", ",", false, "P1"},
      {"PName", "q", false, "P1"},
      {"PName", "-4q", false, "P1  "},
      {"Letter", "q", false, "Ő1"},
      {"Semi", "q", false, "\"Kert; 2. sor\""},
      {"Quote", "q", false, "\"12\"\" cső\""},
      {"Formula", "q", false, "\"'=HYPERLINK(\"\"x\"\")\""},
      {"Minus", "q", false, "-12"},
      {"Dash", "q", false, "'-fal"},
      {"Break", "q", false, "\"a\r\nb\""},
      {"Empty", "q", false, ""},
      {"Semi", "", false, "Kert; 2. sor"},
      {"Markup", "q", true, "&lt;a &amp; &quot;b&quot; 'c'&gt;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + ":" + c.format + (c.html ? " html" : ""));
    const TFieldEntry* e = m.Find(c.field);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(FormatFieldValue(*e, c.format, c.html), c.expected);
  }
}

// ---------------------------------------------------------------- document text

const std::string kFffd = "\xEF\xBF\xBD";

// Extensions match whole words regardless of case: html/htm, md/markdown and csv. Anything else,
// including "mdx", "csv2" and the empty string, falls back to Text.
TEST(DocumentText, FormatOfTheOutputExtension) {
  const struct {
    const char* extension;
    TOutputFormat format;
  } cases[] = {
      {"html", TOutputFormat::Html},         {"HTM", TOutputFormat::Html}, {"md", TOutputFormat::Markdown},
      {"Markdown", TOutputFormat::Markdown}, {"csv", TOutputFormat::Csv},  {"CSV", TOutputFormat::Csv},
      {"txt", TOutputFormat::Text},          {"TXT", TOutputFormat::Text}, {"", TOutputFormat::Text},
      {"xml", TOutputFormat::Text},          {"mdx", TOutputFormat::Text}, {"csv2", TOutputFormat::Text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extension);
    EXPECT_EQ(OutputFormatOfExtension(c.extension), c.format);
  }
  EXPECT_EQ(OutputFormatOf(true), TOutputFormat::Html);
  EXPECT_EQ(OutputFormatOf(false), TOutputFormat::Text);
}

// One text value as each kind of document prints it: cleaned the same way for
// all, then escaped by the document's own rules.
TEST(DocumentText, HostileValuesInEachFormat) {
  // Every format first replaces bytes that are not clean printable UTF-8 with U+FFFD, one per
  // byte. For example, the three bytes of an encoded surrogate give three replacement characters,
  // while tab, CR and LF survive. After that, HTML escapes & < > " but not '. Markdown escapes '|'
  // and '\' and turns each line break, CRLF included, into one space. CSV adds an apostrophe
  // before a leading '=', '@' or tab-then-formula, and before a value starting with a line break.
  // It then quotes values holding quotes, separators or breaks.
  const struct {
    std::string in, text, html, markdown, csv;
  } cases[] = {
      {"P1", "P1", "P1", "P1", "P1"},
      {"Őrház ű", "Őrház ű", "Őrház ű", "Őrház ű", "Őrház ű"},
      {"A\xFF"
       "B\xC3",
       "A" + kFffd + "B" + kFffd, "A" + kFffd + "B" + kFffd, "A" + kFffd + "B" + kFffd, "A" + kFffd + "B" + kFffd},
      {std::string("N\0L", 3), "N" + kFffd + "L", "N" + kFffd + "L", "N" + kFffd + "L", "N" + kFffd + "L"},
      {"a\x01"
       "b\x7F"
       "c\xC2\x85",
       "a" + kFffd + "b" + kFffd + "c" + kFffd + kFffd, "a" + kFffd + "b" + kFffd + "c" + kFffd + kFffd,
       "a" + kFffd + "b" + kFffd + "c" + kFffd + kFffd, "a" + kFffd + "b" + kFffd + "c" + kFffd + kFffd},
      {"\xED\xA0\x80", kFffd + kFffd + kFffd, kFffd + kFffd + kFffd, kFffd + kFffd + kFffd,
       kFffd + kFffd + kFffd},  // a surrogate
      {"P|1", "P|1", "P|1", "P\\|1", "P|1"},
      {"C:\\|x\\", "C:\\|x\\", "C:\\|x\\", "C:\\\\\\|x\\\\", "C:\\|x\\"},
      {"<&>\"'", "<&>\"'", "&lt;&amp;&gt;&quot;'", "<&>\"'", "\"<&>\"\"'\""},
      {",;\"", ",;\"", ",;&quot;", ",;\"", "\",;\"\"\""},
      {"=1+1", "=1+1", "=1+1", "=1+1", "'=1+1"},
      {"@x", "@x", "@x", "@x", "'@x"},
      {"-12.5", "-12.5", "-12.5", "-12.5", "-12.5"},
      {"-", "-", "-", "-", "-"},
      {"A\r\nB\nC\rD", "A\r\nB\nC\rD", "A\r\nB\nC\rD", "A B C D", "\"A\r\nB\nC\rD\""},
      {"\r\n\r\n", "\r\n\r\n", "\r\n\r\n", "  ", "\"'\r\n\r\n\""},
      {"T\tX", "T\tX", "T\tX", "T\tX", "T\tX"},
      {"\t=1", "\t=1", "\t=1", "\t=1", "'\t=1"},
      {"", "", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    // The "[" prefix shows that AppendDocumentText appends to the buffer rather than replacing it.
    const auto print = [&](TOutputFormat format) {
      std::string out = "[";
      AppendDocumentText(out, c.in, format);
      return out;
    };
    EXPECT_EQ(print(TOutputFormat::Text), "[" + c.text);
    EXPECT_EQ(print(TOutputFormat::Html), "[" + c.html);
    EXPECT_EQ(print(TOutputFormat::Markdown), "[" + c.markdown);
    EXPECT_EQ(print(TOutputFormat::Csv), "[" + c.csv);
    // A tag prints the same, with a format or without.
    TFieldEntry e;
    e.Text = c.in;
    EXPECT_EQ(FormatFieldValue(e, "", TOutputFormat::Markdown), c.markdown);
    // The "-1" width turns an empty value into a single space. Every non-empty case is already at
    // least one character wide, so it prints unchanged.
    EXPECT_EQ(FormatFieldValue(e, "-1", TOutputFormat::Csv), c.csv.empty() ? " " : c.csv);
    // The bool overload must agree with the Html and Text output formats.
    EXPECT_EQ(FormatFieldValue(e, "", true), c.html);
    EXPECT_EQ(FormatFieldValue(e, "", false), c.text);
  }
}

// The "q" flag asks for a CSV cell; a CSV document makes every text value one
// already, so the flag never quotes twice, and HTML ignores it.
TEST(DocumentText, CsvFlagNeverQuotesTwice) {
  // In a CSV document every text value is already a cell, so ":q" adds nothing there. Even an
  // invalid format such as "10." keeps the apostrophe prefix. In Text output, "q" quotes. In
  // Markdown, line breaks are flattened first, so "a b" needs no quotes. HTML ignores the flag.
  TFieldMap m;
  m.AddText("Name", "B; \"fal\"");
  m.AddText("Break", "a\r\nb");
  m.AddText("Formula", "=1");
  m.AddFloat("East", 1.5, 3, "1.500");
  const struct {
    const char* text;
    TOutputFormat format;
    const char* expected;
  } cases[] = {
      {"{{Name:q}}|{{Name}}", TOutputFormat::Csv, "\"B; \"\"fal\"\"\"|\"B; \"\"fal\"\"\""},
      {"{{Formula:q}}|{{Formula:-3}}|{{Formula:10.}}", TOutputFormat::Csv, "'=1|'=1|'=1"},
      {"{{Name:q}}|{{Name}}", TOutputFormat::Text, "\"B; \"\"fal\"\"\"|B; \"fal\""},
      {"{{Break:q}}|{{Break}}", TOutputFormat::Text, "\"a\r\nb\"|a\r\nb"},
      {"{{Break:q}}|{{Break}}", TOutputFormat::Markdown, "a b|a b"},
      {"{{Name:q}}", TOutputFormat::Markdown, "\"B; \"\"fal\"\"\""},
      {"{{Name:q}}", TOutputFormat::Html, "B; &quot;fal&quot;"},
      {"{{East:.1,}};{{East}}", TOutputFormat::Csv, "1,5;1.500"},  // numbers are never quoted
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ExpandFields(c.text, m, c.format), c.expected);
  }
}

// Widths count the characters of the printed text, replacement characters
// and escapes included, so columns of a text document stay aligned.
TEST(DocumentText, WidthsCountThePrintedCharacters) {
  // Width is measured after cleaning and escaping. "A\xFF\nB" prints as A, U+FFFD, LF, B, which is
  // four characters, so "-6" adds two spaces. "a|b" becomes "a\|b" in Markdown, four characters,
  // so width 5 adds one leading space.
  TFieldMap m;
  m.AddText("Name", "A\xFF\nB");
  m.AddText("Pipe", "a|b");
  EXPECT_EQ(ExpandFields("[{{Name:-6}}]", m, TOutputFormat::Text), "[A" + kFffd + "\nB  ]");
  EXPECT_EQ(ExpandFields("[{{Name:-6}}]", m, TOutputFormat::Markdown), "[A" + kFffd + " B  ]");
  EXPECT_EQ(ExpandFields("[{{Pipe:5}}]", m, TOutputFormat::Markdown), "[ a\\|b]");
  EXPECT_EQ(ExpandFields("[{{Pipe:5}}]", m, TOutputFormat::Html), "[a|b]");
}

// A comment starts with "{{!" exactly; "{{ !" is plain text. It runs to the next "}}", even across
// lines. The comment is removed together with one LF or CRLF directly after it, and surrounding
// spaces stay. An unclosed comment is left as is. Other tags are not expanded here.
TEST(TemplateComments, AreRemovedWithTheirLineBreak) {
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {"{{! megjegyzés }}\r\nA", "A"},
      {"{{!egy\r\nkét sor}}\nA", "A"},
      {"A{{!x}}B", "AB"},
      {"A {{!x}} {{!y}}\r\n", "A  "},
      {"{{! nincs vége", "{{! nincs vége"},
      {"{{!x}}{{PName}}", "{{PName}}"},
      {"{{ !x}}", "{{ !x}}"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(StripTemplateComments(c.text), c.expected);
  }
}

// Forty decimals exceed double precision, yet the output is exact: "0.5" followed by 39 zeros. The
// expected string is 40 zeros with the first replaced by '5'.
TEST(FieldFormat, DecimalsBeyondDoublePrecisionPadWithZeros) {
  TFieldEntry e;
  e.Kind = TFieldKind::Float;
  e.FloatValue = 0.5;
  const std::string out = FormatFieldValue(e, ".40", false);
  EXPECT_EQ(out, "0." + std::string(40, '0').replace(0, 1, "5"));
}

// Existing entities are escaped again, so "&amp;" becomes "&amp;amp;", and the apostrophe is left
// alone.
TEST(FieldFormat, HtmlEscape) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"plain ő", "plain ő"},
      {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e'f"},
      {"&amp;", "&amp;amp;"},
      {"<<>>", "&lt;&lt;&gt;&gt;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(HtmlEscape(c.in), c.out);
  }
}

// ---------------------------------------------------------------- ExpandFields

TEST(ExpandFields, Tags) {
  // Only "{{Name}}" or "{{Name:format}}", with no spaces and no line break inside, is replaced.
  // Unknown names, section tags, empty names and unclosed tags stay literal and unescaped, even in
  // HTML. A third '{' blocks the tag, while a trailing extra '}' remains after the value. An extra
  // ":y" makes the format invalid, so the default text prints.
  const TFieldMap m = SampleFields();
  struct Case {
    const char* text;
    bool html;
    const char* expected;
  } cases[] = {
      {"", false, ""},
      {"no tags", false, "no tags"},
      {"{{PName}}", false, "P1"},
      {"{{east}}", false, "650123.457"},
      {"[{{East:12.3}}]", false, "[  650123.457]"},
      {"{{PName:-6}}|", false, "P1    |"},
      {"{{Letter:-6}}|", false, "Ő1    |"},
      {"{{ East }}", false, "{{ East }}"},
      {"{{Unknown}} and {{Unknown:5}}", false, "{{Unknown}} and {{Unknown:5}}"},
      {"text {{PName", false, "text {{PName"},
      {"{{PName}} {{PName", false, "P1 {{PName"},
      {"{{PName}", false, "{{PName}"},
      {"{{#POINTS}}{{PName}}{{/POINTS}}", false, "{{#POINTS}}P1{{/POINTS}}"},
      {"{{#PName}}", false, "{{#PName}}"},
      {"{{/PName}}", false, "{{/PName}}"},
      {"{{}}", false, "{{}}"},
      {"{{:5}}", false, "{{:5}}"},
      {"{{{PName}}", false, "{{{PName}}"},
      {"{{PName}}}", false, "P1}"},
      {"{PName}", false, "{PName}"},
      {"{", false, "{"},
      {"{{", false, "{{"},
      {"}}{{PName}}{{", false, "}}P1{{"},
      {"{{PName:}}", false, "P1"},
      {"{{PName:x:y}}", false, "P1"},
      {"{{SeqNo:.2}}", false, "7"},
      {"{{East:10.}}", false, "650123.457"},
      {"{{PName}}{{SeqNo}}", false, "P17"},
      {"<b>{{Markup}}</b>", true, "<b>&lt;a &amp; &quot;b&quot; 'c'&gt;</b>"},
      {"<b>{{Markup}}</b>", false, "<b><a & \"b\" 'c'></b>"},
      {"{{East:12.3}}", true, "650123.457"},
      {"{{Unknown<&>}}", true, "{{Unknown<&>}}"},
      {"a{{PName\r\n}}b", false, "a{{PName\r\n}}b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ExpandFields(c.text, m, c.html), c.expected);
  }
}

TEST(ExpandFields, EmbeddedNulBytesAreText) {
  const TFieldMap m = SampleFields();
  // The explicit length of 13 keeps both NUL bytes, which must pass through while expansion
  // continues after them.
  const std::string text("a\0{{PName}}\0b", 13);
  EXPECT_EQ(ExpandFields(text, m, false), std::string("a\0P1\0b", 6));
}

// ---------------------------------------------------------------- sections

TEST(Sections, Split) {
  // The search takes the first "{{#name}}" and the first "{{/name}}" after it, matching case
  // exactly. One LF or CRLF directly after each tag is dropped. A lone CR is not a line break: in
  // "{{#P}}\n\rx" only the LF goes. A closing tag before the opening one does not count.
  struct Case {
    const char* text;
    const char* name;
    bool found;
    const char* before;
    const char* inner;
    const char* after;
  } cases[] = {
      {"H\r\n{{#POINTS}}\r\n{{PName}}\r\n{{/POINTS}}\r\nF", "POINTS", true, "H\r\n", "{{PName}}\r\n", "F"},
      {"H\n{{#POINTS}}\n{{PName}}\n{{/POINTS}}\nF", "POINTS", true, "H\n", "{{PName}}\n", "F"},
      {"H{{#POINTS}}x{{/POINTS}}F", "POINTS", true, "H", "x", "F"},
      {"{{#POINTS}}{{/POINTS}}", "POINTS", true, "", "", ""},
      {"{{#POINTS}}\r\n{{/POINTS}}\r\n", "POINTS", true, "", "", ""},
      // Only one line break is dropped, and a lone CR is not one.
      {"{{#P}}\r\n\r\nx\r\n{{/P}}\n\nF", "P", true, "", "\r\nx\r\n", "\nF"},
      {"{{#P}}\rx{{/P}}\rF", "P", true, "", "\rx", "\rF"},
      {"{{#P}}\n\rx{{/P}}", "P", true, "", "\rx", ""},
      // The first opening tag and the first closing tag after it.
      {"a{{#P}}b{{#P}}c{{/P}}d{{/P}}e", "P", true, "a", "b{{#P}}c", "d{{/P}}e"},
      {"{{/P}}a{{#P}}b{{/P}}c", "P", true, "{{/P}}a", "b", "c"},
      // Failures.
      {"no section", "P", false, "", "", ""},
      {"{{#P}} unclosed", "P", false, "", "", ""},
      {"{{/P}} before {{#P}}", "P", false, "", "", ""},
      {"{{#p}}x{{/p}}", "P", false, "", "", ""},  // tags are case-sensitive
      {"{{#POINTSX}}x{{/POINTSX}}", "POINTS", false, "", "", ""},
      {"{{#P}}", "P", false, "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The "?" starting values prove that a successful split overwrites all three outputs.
    std::string before = "?", inner = "?", after = "?";
    EXPECT_EQ(SplitSection(c.text, c.name, before, inner, after), c.found);
    if (!c.found) continue;
    EXPECT_EQ(before, c.before);
    EXPECT_EQ(inner, c.inner);
    EXPECT_EQ(after, c.after);
  }
}

// Only the first section of that name is affected. Keeping it removes just its tags; dropping it
// removes the whole block. In both cases the line break after each tag goes with it. Text with no
// complete section of that name, or with the tags out of order, comes back unchanged.
TEST(Sections, Conditional) {
  const char* row = "{{#IF_NEW_BASE}}\r\nBase: {{BaseName}}\r\n{{/IF_NEW_BASE}}\r\n{{PName}}\r\n";
  struct Case {
    const char* text;
    const char* name;
    bool keep;
    const char* expected;
  } cases[] = {
      {row, "IF_NEW_BASE", false, "{{PName}}\r\n"},
      {row, "IF_NEW_BASE", true, "Base: {{BaseName}}\r\n{{PName}}\r\n"},
      {row, "IF_STAKEOUT", false, row},
      {row, "IF_STAKEOUT", true, row},
      {"a{{#X}}b{{/X}}c{{#X}}d{{/X}}e", "X", false, "ac{{#X}}d{{/X}}e"},
      {"a{{#X}}b{{/X}}c{{#X}}d{{/X}}e", "X", true, "abc{{#X}}d{{/X}}e"},
      {"a{{#X}}b", "X", false, "a{{#X}}b"},
      {"a{{/X}}b{{#X}}", "X", true, "a{{/X}}b{{#X}}"},
      {"", "X", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.keep ? " keep" : " drop"));
    EXPECT_EQ(ApplyConditionalSection(c.text, c.name, c.keep), c.expected);
  }
}

}  // namespace
}  // namespace velmaro
