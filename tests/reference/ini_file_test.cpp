/*
 * Tests TIniFile reading, lookups and line-preserving edits. Parse followed by Serialize must give
 * an unchanged file back byte for byte. WriteString, DeleteKey and ReplaceSectionValues must
 * change only the lines of the keys they touch, writing with CRLF. Find ignores case in section
 * names, and in keys unless TKeyMatch::Exact is given. The first section of a name and the first
 * key within it win.
 */
#include "reference/ini_file.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmaro {
namespace {

using Pairs = std::vector<TIniFile::Pair>;
using namespace std::string_literals;

// A file as a user might have it after editing by hand.
constexpr const char* kHandEdited =
    "; Velmaro beállítások\r\n"
    "[Velmaro_Survey_Report]\r\n"
    "Operator=Kiss Anna\r\n"
    "Megjegyzes = saját kulcs \r\n"
    "\r\n"
    "[Sajat]\r\n"
    "valami=1\r\n"
    "ez nem kulcs\r\n"
    "\r\n"
    "[VITEL]\r\n"
    "SN100=111\r\n"
    "SN200=222\r\n"
    "; régi műszer\r\n"
    "\r\n"
    "[DEFAULTS]\r\n"
    "CutoffAngle=15\r\n"
    "TiltCompensation=Nem\r\n";

// Line breaks may be CRLF, LF or a lone CR, and a UTF-8 BOM is skipped. Blanks around names and
// values are trimmed, and then one pair of enclosing quotes is removed, so "\" v \"" reads as " v
// ". A repeated [A] is not merged, so j in the second one is not found. An unclosed "[B" and
// garbage lines do not end the current section.
TEST(IniFileRead, FindsValues) {
  struct Case {
    const char* name;
    std::string text;
    const char* section;
    const char* key;
    bool found;
    std::string value;
  } cases[] = {
      {"plain", "[A]\r\nk=v\r\n", "A", "k", true, "v"},
      {"LF only", "[A]\nk=v\n", "A", "k", true, "v"},
      {"CR only", "[A]\rk=v\rx=y", "A", "x", true, "y"},
      {"BOM", "\xEF\xBB\xBF[A]\r\nk=v\r\n", "A", "k", true, "v"},
      {"section case", "[defaults]\r\nk=v\r\n", "DEFAULTS", "k", true, "v"},
      {"key case", "[A]\r\nCutoffAngle=15\r\n", "A", "cutoffangle", true, "15"},
      {"blanks trimmed", "  [ A ]  \r\n  k  =  v w  \r\n", "A", "k", true, "v w"},
      {"quotes taken off", "[A]\r\nk=\" v \"\r\n", "A", "k", true, " v "},
      {"lone quote kept", "[A]\r\nk=\"\r\n", "A", "k", true, "\""},
      {"empty value", "[A]\r\nk=\r\n", "A", "k", true, ""},
      {"value with equals", "[A]\r\nk=a=b\r\n", "A", "k", true, "a=b"},
      {"first duplicate wins", "[A]\r\nk=1\r\nk=2\r\n", "A", "k", true, "1"},
      {"first section wins", "[A]\r\nk=1\r\n[A]\r\nk=2\r\nj=3\r\n", "A", "j", false, ""},
      {"key before any section", "k=v\r\n[A]\r\n", "A", "k", false, ""},
      {"other section", "[A]\r\nk=v\r\n[B]\r\n", "B", "k", false, ""},
      {"missing section", "[A]\r\nk=v\r\n", "C", "k", false, ""},
      {"comment", "[A]\r\n;k=v\r\n#k=w\r\n", "A", "k", false, ""},
      {"line without equals", "[A]\r\nk\r\n", "A", "k", false, ""},
      {"empty key", "[A]\r\n=v\r\n", "A", "", false, ""},
      {"unclosed header is no header", "[A]\r\n[B\r\nk=v\r\n", "A", "k", true, "v"},
      {"text after header", "[A] ; note\r\nk=v\r\n", "A", "k", true, "v"},
      {"garbage bytes", "\x00\x00\r\n\xff\xfe x\r\n[A]\r\n\x01=\x02\r\n[A\r\nk=v"s, "A", "k", true, "v"},
      {"NUL inside a value",
       "[A]\r\nk=a\x00"
       "b\r\n"s,
       "A", "k", true, "a\0b"s},
      {"no final break", "[A]\r\nk=v", "A", "k", true, "v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TIniFile ini = TIniFile::Parse(c.text);
    auto value = ini.Find(c.section, c.key);
    ASSERT_EQ(value.has_value(), c.found);
    if (c.found) {
      EXPECT_EQ(*value, c.value);
    }
  }
}

// Exact picks ABC=2, the default match stops at the first line abc=1, and Exact with Abc matches
// neither.
TEST(IniFileRead, ExactKeyMatchTellsCaseApart) {
  const TIniFile ini = TIniFile::Parse("[VITEL]\r\nabc=1\r\nABC=2\r\n");
  EXPECT_EQ(ini.Find("VITEL", "ABC", TIniFile::TKeyMatch::Exact), "2");
  EXPECT_EQ(ini.Find("VITEL", "ABC"), "1");
  EXPECT_FALSE(ini.Find("VITEL", "Abc", TIniFile::TKeyMatch::Exact).has_value());
}

// Section lookups ignore case and return pairs in file order, trimmed of surrounding blanks. A
// missing section gives no pairs, and ReadString returns its default.
TEST(IniFileRead, SectionValuesInFileOrder) {
  const TIniFile ini = TIniFile::Parse(kHandEdited);
  EXPECT_EQ(ini.ReadSectionValues("vitel"), (Pairs{{"SN100", "111"}, {"SN200", "222"}}));
  EXPECT_EQ(ini.ReadSectionValues("Velmaro_Survey_Report"),
            (Pairs{{"Operator", "Kiss Anna"}, {"Megjegyzes", "saját kulcs"}}));
  EXPECT_TRUE(ini.ReadSectionValues("Nincs").empty());
  EXPECT_TRUE(ini.SectionExists("sajat"));
  EXPECT_FALSE(ini.SectionExists("Nincs"));
  EXPECT_EQ(ini.ReadString("Nincs", "k", "alap"), "alap");
}

// The sample, the sample ending without a line break, the sample with a BOM, and empty text must
// all survive a round trip untouched.
TEST(IniFileWrite, UnchangedFileComesBackByteForByte) {
  for (std::string text : {std::string(kHandEdited), std::string(kHandEdited) + "utolsó sor break nélkül",
                           "\xEF\xBB\xBF" + std::string(kHandEdited), std::string()}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(TIniFile::Parse(text).Serialize(), text);
  }
}

// An existing key keeps its line and its original spelling, Operator rather than OPERATOR. A new
// key follows the last key line of its section, ahead of the trailing comment and blank line. A
// new section comes after a blank line. Every other line, including the one without '=', is
// unchanged.
TEST(IniFileWrite, EditsOnlyTheLinesItWrites) {
  TIniFile ini = TIniFile::Parse(kHandEdited);
  EXPECT_TRUE(ini.WriteString("velmaro_survey_report", "OPERATOR", "Nagy Béla"));
  EXPECT_TRUE(ini.WriteString("VITEL", "SN300", "333"));
  EXPECT_TRUE(ini.WriteString("DEFAULTS", "ZipProject", "1"));
  EXPECT_TRUE(ini.WriteString("NETWORK", "LastOctet", "17"));
  EXPECT_EQ(ini.Serialize(),
            "; Velmaro beállítások\r\n"
            "[Velmaro_Survey_Report]\r\n"
            "Operator=Nagy Béla\r\n"
            "Megjegyzes = saját kulcs \r\n"
            "\r\n"
            "[Sajat]\r\n"
            "valami=1\r\n"
            "ez nem kulcs\r\n"
            "\r\n"
            "[VITEL]\r\n"
            "SN100=111\r\n"
            "SN200=222\r\n"
            "SN300=333\r\n"
            "; régi műszer\r\n"
            "\r\n"
            "[DEFAULTS]\r\n"
            "CutoffAngle=15\r\n"
            "TiltCompensation=Nem\r\n"
            "ZipProject=1\r\n"
            "\r\n"
            "[NETWORK]\r\n"
            "LastOctet=17\r\n");
}

// After an edit, every line is written with CRLF, not only the new one.
TEST(IniFileWrite, LfInputIsWrittenWithCrLf) {
  TIniFile ini = TIniFile::Parse("[A]\nk=v\n\n[B]\nx=1");
  ini.WriteString("B", "y", "2");
  EXPECT_EQ(ini.Serialize(), "[A]\r\nk=v\r\n\r\n[B]\r\nx=1\r\ny=2\r\n");
}

// The unterminated last line is ended and a blank line added before the new section. An empty file
// gets the section without a blank line.
TEST(IniFileWrite, SectionAddedToAFileWithoutFinalBreak) {
  TIniFile ini = TIniFile::Parse("[A]\r\nk=v");
  ini.WriteString("B", "x", "1");
  EXPECT_EQ(ini.Serialize(), "[A]\r\nk=v\r\n\r\n[B]\r\nx=1\r\n");
  TIniFile empty;
  empty.WriteString("B", "x", "1");
  EXPECT_EQ(empty.Serialize(), "[B]\r\nx=1\r\n");
}

// A section without keys takes its first key straight after the header, ahead of its comment.
TEST(IniFileWrite, NewKeyInSectionWithoutKeysFollowsHeader) {
  TIniFile ini = TIniFile::Parse("[A]\r\n; csak megjegyzés\r\n[B]\r\n");
  ini.WriteString("A", "k", "v");
  EXPECT_EQ(ini.Serialize(), "[A]\r\nk=v\r\n; csak megjegyzés\r\n[B]\r\n");
}

// Each value must read back exactly, so blanks at the ends, quotes, '=', '[', ';' and a tab must
// not be trimmed, unquoted or read as syntax.
TEST(IniFileWrite, ValuesReadBackAsWritten) {
  const char* values[] = {
      "", "x", " vezető szóköz", "záró szóköz ", "\"idézőjelben\"", "\"", "a\"b", "=", "[x]", ";nem megjegyzés", "\t"};
  for (const char* value : values) {
    SCOPED_TRACE(value);
    TIniFile ini;
    ASSERT_TRUE(ini.WriteString("A", "k", value));
    EXPECT_EQ(TIniFile::Parse(ini.Serialize()).Find("A", "k"), value);
  }
}

// The CR and LF each read back as a space, so the value cannot start a new line, and [B] keeps
// z=0.
TEST(IniFileWrite, LineBreakInValueCannotAddKeys) {
  TIniFile ini = TIniFile::Parse("[A]\r\nk=1\r\n[B]\r\nz=0\r\n");
  ASSERT_TRUE(ini.WriteString("A", "k", "x\r\n[B]\r\nz=9"));
  const TIniFile back = TIniFile::Parse(ini.Serialize());
  EXPECT_EQ(back.Find("B", "z"), "0");
  EXPECT_EQ(back.Find("A", "k"), "x  [B]  z=9");
}

// A key is refused if it is empty, has blanks at either end, contains '=', CR or LF, or starts
// with '[', ';' or '#'. An inner blank and a closing ']' are allowed, and a refused write leaves
// the file untouched.
TEST(IniFileWrite, RefusesKeysThatWouldReadBackDifferently) {
  struct Case {
    const char* key;
    bool writable;
  } cases[] = {{"SN100", true}, {"a b", true},   {"", false},   {" a", false}, {"a ", false}, {"a=b", false},
               {"a\nb", false}, {"a\rb", false}, {"[a", false}, {";a", false}, {"#a", false}, {"a]", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(TIniFile::IsWritableKey(c.key), c.writable);
    TIniFile ini = TIniFile::Parse("[A]\r\n");
    EXPECT_EQ(ini.WriteString("A", c.key, "v"), c.writable);
    if (c.writable) {
      EXPECT_EQ(TIniFile::Parse(ini.Serialize()).Find("A", c.key), "v");
    } else {
      EXPECT_EQ(ini.Serialize(), "[A]\r\n");
    }
  }
}

// Both k and K in [A] go, while k in [B] stays; a missing section or key changes nothing.
TEST(IniFileWrite, DeleteKeyRemovesItsLines) {
  TIniFile ini = TIniFile::Parse("[A]\r\nk=1\r\nj=2\r\nK=3\r\n[B]\r\nk=4\r\n");
  ini.DeleteKey("a", "k");
  EXPECT_EQ(ini.Serialize(), "[A]\r\nj=2\r\n[B]\r\nk=4\r\n");
  ini.DeleteKey("Nincs", "k");
  ini.DeleteKey("A", "nincs");
  EXPECT_EQ(ini.Serialize(), "[A]\r\nj=2\r\n[B]\r\nk=4\r\n");
}

// [V] must end up holding exactly the given pairs. Kept keys stay on their lines in file order,
// values change in place, and stale and duplicate lines go. New keys follow the last key line in
// list order, and comments stay. A missing section is appended only when something is to be
// written, and unwritable keys are skipped.
TEST(IniFileWrite, ReplaceSectionValues) {
  struct Case {
    const char* name;
    const char* before;
    Pairs entries;
    const char* after;
  } cases[] = {
      {"stale key deleted, others keep line and order",
       "[V]\r\na=1\r\nb=2\r\nc=3\r\n[X]\r\n",
       {{"c", "3"}, {"a", "1"}},
       "[V]\r\na=1\r\nc=3\r\n[X]\r\n"},
      {"value replaced in place, no second line",
       "[V]\r\na=1\r\nb=2\r\n",
       {{"a", "9"}, {"b", "2"}},
       "[V]\r\na=9\r\nb=2\r\n"},
      {"new keys at end of section, before its trailing comment",
       "[V]\r\na=1\r\n; megjegyzés\r\n\r\n[X]\r\nq=1\r\n",
       {{"n", "5"}, {"a", "1"}, {"m", ""}},
       "[V]\r\na=1\r\nn=5\r\nm=\r\n; megjegyzés\r\n\r\n[X]\r\nq=1\r\n"},
      {"duplicate line of a key removed", "[V]\r\na=1\r\na=2\r\n", {{"a", "3"}}, "[V]\r\na=3\r\n"},
      {"all keys removed keeps the header", "[V]\r\na=1\r\n# megjegyzés\r\n", {}, "[V]\r\n# megjegyzés\r\n"},
      {"missing section appended", "[X]\r\nq=1\r\n", {{"a", "1"}}, "[X]\r\nq=1\r\n\r\n[V]\r\na=1\r\n"},
      {"missing section with nothing to write", "[X]\r\nq=1\r\n", {}, "[X]\r\nq=1\r\n"},
      {"unwritable key left out", "[V]\r\n", {{"a=b", "1"}, {"ok", "2"}}, "[V]\r\nok=2\r\n"},
      {"section last in file without final break", "[V]\r\na=1", {{"a", "1"}, {"b", "2"}}, "[V]\r\na=1\r\nb=2\r\n"},
      {"keys of the same name elsewhere untouched", "[X]\r\na=1\r\n[V]\r\na=1\r\n", {}, "[X]\r\na=1\r\n[V]\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TIniFile ini = TIniFile::Parse(c.before);
    ini.ReplaceSectionValues("V", c.entries, TIniFile::TKeyMatch::Exact);
    EXPECT_EQ(ini.Serialize(), c.after);
  }
}

// Under Exact, abc is not in the list and is deleted. NoCase then lets "v" and "abc" update the
// remaining ABC line, keeping its spelling.
TEST(IniFileWrite, ReplaceSectionValuesExactKeepsCaseVariantsApart) {
  TIniFile ini = TIniFile::Parse("[V]\r\nabc=1\r\nABC=2\r\n");
  ini.ReplaceSectionValues("V", {{"ABC", "3"}}, TIniFile::TKeyMatch::Exact);
  EXPECT_EQ(ini.Serialize(), "[V]\r\nABC=3\r\n");
  ini.ReplaceSectionValues("v", {{"abc", "4"}}, TIniFile::TKeyMatch::NoCase);
  EXPECT_EQ(ini.Serialize(), "[V]\r\nABC=4\r\n");
}

}  // namespace
}  // namespace velmaro
