#pragma once
// The generic template engine behind both documents: "{{Name}}" and
// "{{Name:format}}" field tags, "{{#X}}...{{/X}}" sections, typed field values
// and the escaping each kind of document needs. It works on whole strings and
// never fails: whatever it does not understand is copied to the output as
// written, because templates are edited by users and a half-finished tag must
// still give a readable document.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/text.hpp"

namespace velmaro {

// Markup is a finished piece of the document (the plan's SVG element): it is
// printed as it stands, in HTML mode too, and formats do not apply to it.
enum class TFieldKind : uint8_t { Text, Integer, Float, Markup };

// One field value. `Text` is what a tag without a format prints, for every kind.
struct TFieldEntry {
  TFieldKind Kind = TFieldKind::Text;
  std::string Text;
  double FloatValue = 0;
  int64_t IntValue = 0;
  int32_t Decimals = 0;
};

// Field name -> value. Names match without regard to ASCII case and the first
// entry added under a name wins, so a later duplicate never hides it. Entries
// keep their order of addition.
class TFieldMap {
 public:
  void AddText(std::string_view name, std::string_view text);
  void AddInteger(std::string_view name, int64_t value);
  // `text` is the value already formatted with the default decimals.
  void AddFloat(std::string_view name, double value, int32_t decimals, std::string_view text);
  void AddMarkup(std::string_view name, std::string markup);
  void Add(std::string_view name, TFieldEntry entry);

  bool TryGet(std::string_view name, TFieldEntry& out) const;
  // The stored entry, or nullptr; valid until the map changes.
  const TFieldEntry* Find(std::string_view name) const;

  size_t Count() const { return entries_.size(); }
  const std::string& NameAt(size_t i) const { return entries_[i].first; }
  const TFieldEntry& EntryAt(size_t i) const { return entries_[i].second; }

 private:
  std::vector<std::pair<std::string, TFieldEntry>> entries_;
  std::unordered_map<std::string, size_t, NoCaseHash, NoCaseEqual> index_;
};

// Widths and decimals beyond this are refused as an invalid format: a template
// must not be able to make one tag print megabytes per point.
constexpr int32_t kMaxFieldFormatNumber = 1000;

// A parsed tag format: optional "-", optional width digits, optional "." and
// decimal digits, then optional flags in any order, each at most once:
//   ","  numbers with a decimal comma (spreadsheets of a Hungarian system)
//   "q"  a text value as a CSV cell (CsvCell) in a document that is not
//        CSV itself; a CSV document makes every text value a cell anyway, and
//        HTML ignores the flag
// An empty or invalid format prints the entry's `Text`.
struct TFieldFormat {
  bool Valid = false;  // false also for an empty format
  bool LeftAlign = false;
  int32_t Width = 0;      // 0: no padding
  int32_t Decimals = -1;  // -1: no "." part, the entry's own decimals apply
  bool DecimalComma = false;
  bool CsvQuoted = false;
};

TFieldFormat ParseFieldFormat(std::string_view format);

// The kind of document a template makes, known from its output extension. It
// decides how a text value is written into the document (AppendDocumentText).
enum class TOutputFormat : uint8_t {
  Text,      // "txt" and every extension not named below
  Html,      // "html", "htm"
  Markdown,  // "md", "markdown"
  Csv,       // "csv"
};

// The format of an output extension (without the dot, any letter case).
TOutputFormat OutputFormatOfExtension(std::string_view extension);
// The two formats of the plain HTML flag: HTML or text.
inline TOutputFormat OutputFormatOf(bool html) { return html ? TOutputFormat::Html : TOutputFormat::Text; }

// The one place where a text value (a name, a code, a description: whatever
// came from the project's files, the database or the settings) is written into
// a document. First it is cleaned the same way for every format: a byte that
// starts no printable UTF-8 character, NUL and every other control character
// but TAB, LF and CR become U+FFFD (the plan's rule too, and the KML's but for
// its "?" for a control character; see common/clean_text.hpp). Then it is
// escaped for the format:
//   Html      "&", "<", ">" and the double quote as entities (HtmlEscape);
//             TAB and line breaks stay, HTML reads them as spaces
//   Csv       a CSV cell (CsvCell); TAB and line breaks stay inside the quotes
//   Markdown  every line break (CR LF, CR or LF) one space, because a table
//             row, like a heading, is one line; "|" and the backslash with a
//             backslash before them, so that the value stays in its cell
//   Text      nothing more: a line break stays one, as in the text it came from
// Line breaks that stay are written as CR LF with the rest of the document.
// `csvCell` is the "q" flag: in a Text or Markdown document the value becomes
// a CSV cell too; CSV makes every value one anyway and HTML ignores the flag.
void AppendDocumentText(std::string& out, std::string_view text, TOutputFormat format, bool csvCell = false);

// Text of one value under a format, escaped for the document (HTML ignores widths).
std::string FormatFieldValue(const TFieldEntry& entry, std::string_view format, TOutputFormat output);
std::string FormatFieldValue(const TFieldEntry& entry, std::string_view format, bool html);
// The same, appended to `out` with an already parsed format.
void AppendFieldValue(std::string& out, const TFieldEntry& entry, const TFieldFormat& format, TOutputFormat output);
void AppendFieldValue(std::string& out, const TFieldEntry& entry, const TFieldFormat& format, bool html);

// A text as one cell of a CSV line: unchanged when it is safe as it is; in
// double quotes (inner ones doubled) when it holds a separator (";" or ","),
// a quote or a line break; with a leading apostrophe when a spreadsheet would
// read it as a formula (it starts with =, +, -, @, TAB or CR and is neither a
// number nor a lone sign).
std::string CsvCell(std::string_view text);

// Removes template comments "{{!...}}" (up to the first "}}"), with the line
// break directly after one, so a comment on lines of its own leaves nothing.
std::string StripTemplateComments(std::string_view text);

std::string HtmlEscape(std::string_view text);
void AppendHtmlEscaped(std::string& out, std::string_view text);

// Replaces the field tags of `text` with the values of `fields`; unknown names,
// section tags and an unclosed "{{" are copied unchanged. Template text itself
// is never escaped, only field values.
std::string ExpandFields(std::string_view text, const TFieldMap& fields, TOutputFormat output);
std::string ExpandFields(std::string_view text, const TFieldMap& fields, bool html);

struct TSectionSplit {
  bool Found = false;
  std::string_view Before, Inner, After;
};

// Splits at the first "{{#name}}" and the first "{{/name}}" after it. A line
// break directly after either tag is dropped, so tags on lines of their own
// leave no blank lines. The views point into `text`.
TSectionSplit SplitSection(std::string_view text, std::string_view name);
// The same with copies, as out parameters.
bool SplitSection(std::string_view text, std::string_view name, std::string& before, std::string& inner,
                  std::string& after);

// Keeps or drops the inner text of the first section `name`; the text is
// unchanged when the section is missing or unclosed.
std::string ApplyConditionalSection(std::string_view text, std::string_view name, bool keep);

// Walks `text` the way ExpandFields does and reports its pieces, so that a
// caller can parse a template once and fill it many times with identical output.
//   onLiteral(view)            text to copy as is (may be called for adjacent pieces)
//   onField(tag, name, format) a field tag "{{tag}}" split at its first ':';
//                              the caller prints "{{" tag "}}" when it does not know the name
template <typename OnLiteral, typename OnField>
void ScanTemplate(std::string_view text, OnLiteral&& onLiteral, OnField&& onField) {
  size_t pos = 0;
  size_t literalStart = 0;
  const size_t n = text.size();
  while (pos < n) {
    if (text[pos] == '{' && pos + 1 < n && text[pos + 1] == '{') {
      const size_t close = text.find("}}", pos + 2);
      if (close == std::string_view::npos) break;  // the rest is literal
      const std::string_view tag = text.substr(pos + 2, close - pos - 2);
      if (!tag.empty() && (tag.front() == '#' || tag.front() == '/')) {
        pos = close + 2;  // section tags stay in the literal run
        continue;
      }
      if (pos > literalStart) onLiteral(text.substr(literalStart, pos - literalStart));
      const size_t colon = tag.find(':');
      if (colon == std::string_view::npos)
        onField(tag, tag, std::string_view());
      else
        onField(tag, tag.substr(0, colon), tag.substr(colon + 1));
      pos = close + 2;
      literalStart = pos;
      continue;
    }
    ++pos;
  }
  if (n > literalStart) onLiteral(text.substr(literalStart));
}

}  // namespace velmaro
