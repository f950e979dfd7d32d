#include "report/template_engine.hpp"

#include <charconv>

#include "common/clean_text.hpp"
#include "common/number_format.hpp"

namespace velmaro {

// ---------------------------------------------------------------- TFieldMap

void TFieldMap::Add(std::string_view name, TFieldEntry entry) {
  entries_.emplace_back(std::string(name), std::move(entry));
  // try_emplace keeps an existing index: the first entry of a name wins.
  index_.try_emplace(entries_.back().first, entries_.size() - 1);
}

void TFieldMap::AddText(std::string_view name, std::string_view text) {
  TFieldEntry e;
  e.Kind = TFieldKind::Text;
  e.Text.assign(text);
  Add(name, std::move(e));
}

void TFieldMap::AddInteger(std::string_view name, int64_t value) {
  TFieldEntry e;
  e.Kind = TFieldKind::Integer;
  e.IntValue = value;
  e.Text = IntToStr(value);
  Add(name, std::move(e));
}

void TFieldMap::AddFloat(std::string_view name, double value, int32_t decimals, std::string_view text) {
  TFieldEntry e;
  e.Kind = TFieldKind::Float;
  e.FloatValue = value;
  e.Decimals = decimals;
  e.Text.assign(text);
  Add(name, std::move(e));
}

void TFieldMap::AddMarkup(std::string_view name, std::string markup) {
  TFieldEntry e;
  e.Kind = TFieldKind::Markup;
  e.Text = std::move(markup);
  Add(name, std::move(e));
}

const TFieldEntry* TFieldMap::Find(std::string_view name) const {
  auto it = index_.find(name);
  return it == index_.end() ? nullptr : &entries_[it->second].second;
}

bool TFieldMap::TryGet(std::string_view name, TFieldEntry& out) const {
  const TFieldEntry* e = Find(name);
  if (!e) return false;
  out = *e;
  return true;
}

// ---------------------------------------------------------------- formats

namespace {

// Decimal digits only, not empty, at most kMaxFieldFormatNumber.
bool ParseFormatNumber(std::string_view s, int32_t& value) {
  if (s.empty()) return false;
  int32_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + (c - '0');
    if (v > kMaxFieldFormatNumber) return false;
  }
  value = v;
  return true;
}

void AppendNumber(std::string& out, double value, int32_t decimals) {
  // The shared formatter stops at 30 decimals; a double has no more
  // significant digits than that anyway, so the rest of the pattern is zeros.
  constexpr int32_t kFormatterLimit = 30;
  if (decimals <= kFormatterLimit) {
    AppendFixed(out, value, decimals);
    return;
  }
  const size_t before = out.size();
  AppendFixed(out, value, kFormatterLimit);
  if (out.find('.', before) != std::string::npos)  // not for "NAN" / "INF"
    out.append(static_cast<size_t>(decimals - kFormatterLimit), '0');
}

}  // namespace

TFieldFormat ParseFieldFormat(std::string_view format) {
  TFieldFormat f;
  if (format.empty()) return f;
  std::string_view rest = format;
  bool flagged = false;
  while (!rest.empty() && (rest.back() == ',' || rest.back() == 'q')) {
    bool& flag = rest.back() == ',' ? f.DecimalComma : f.CsvQuoted;
    if (flag) return TFieldFormat{};  // a flag given twice is a typing error
    flag = true;
    flagged = true;
    rest.remove_suffix(1);
  }
  if (rest.empty()) {
    f.Valid = flagged;
    return f;
  }
  if (rest.front() == '-') {
    f.LeftAlign = true;
    rest.remove_prefix(1);
  }
  const size_t dot = rest.find('.');
  const std::string_view width = rest.substr(0, dot);
  if (!width.empty() && !ParseFormatNumber(width, f.Width)) return TFieldFormat{};
  if (dot != std::string_view::npos && !ParseFormatNumber(rest.substr(dot + 1), f.Decimals)) return TFieldFormat{};
  f.Valid = true;
  return f;
}

std::string CsvCell(std::string_view text) {
  std::string cell;
  // TAB and CR first are on the list because some spreadsheets skip them and
  // then read what follows as a formula. A lone sign ("-" for no value) is no
  // formula anywhere and stays as it is.
  constexpr std::string_view kFormulaStarts = "=+-@\t\r";
  if (!text.empty() && kFormulaStarts.find(text.front()) != std::string_view::npos && text != "-" && text != "+") {
    double number = 0;
    if (!TryParseFloat(text, number)) cell = "'";
  }
  cell.append(text);
  if (cell.find_first_of(";,\"\r\n") == std::string::npos) return cell;
  std::string quoted = "\"";
  for (char c : cell) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string StripTemplateComments(std::string_view text) {
  std::string out;
  size_t pos = 0;
  while (true) {
    const size_t open = text.find("{{!", pos);
    if (open == std::string_view::npos) break;
    const size_t close = text.find("}}", open + 3);
    if (close == std::string_view::npos) break;  // an unclosed comment stays, like any unclosed tag
    out.append(text.substr(pos, open - pos));
    pos = close + 2;
    if (text.substr(pos, 2) == "\r\n")
      pos += 2;
    else if (text.substr(pos, 1) == "\n")
      pos += 1;
  }
  out.append(text.substr(pos));
  return out;
}

void AppendHtmlEscaped(std::string& out, std::string_view text) {
  // One pass gives the same text as replacing "&" first and then "<", ">" and
  // the double quote, because no replacement introduces one of the later ones.
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char* rep = nullptr;
    switch (text[i]) {
      case '&':
        rep = "&amp;";
        break;
      case '<':
        rep = "&lt;";
        break;
      case '>':
        rep = "&gt;";
        break;
      case '"':
        rep = "&quot;";
        break;
      default:
        continue;
    }
    out.append(text.substr(run, i - run));
    out.append(rep);
    run = i + 1;
  }
  out.append(text.substr(run));
}

std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendHtmlEscaped(out, text);
  return out;
}

TOutputFormat OutputFormatOfExtension(std::string_view extension) {
  if (EqualsNoCase(extension, "html") || EqualsNoCase(extension, "htm")) return TOutputFormat::Html;
  if (EqualsNoCase(extension, "md") || EqualsNoCase(extension, "markdown")) return TOutputFormat::Markdown;
  if (EqualsNoCase(extension, "csv")) return TOutputFormat::Csv;
  return TOutputFormat::Text;
}

namespace {

// Printable ASCII only: nothing to clean, the common case of a point name.
bool IsPrintableAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) return false;
  return true;
}

// Replaces what cannot be printed by U+FFFD; with `oneLine`, every line break
// (CR LF counting as one) becomes a single space.
void AppendCleanText(std::string& out, std::string_view text, bool oneLine) {
  bool afterCr = false;
  ForEachTextChar(text, [&](std::string_view bytes, TTextCharKind kind) {
    const bool lineBreak = kind == TTextCharKind::Space && bytes.front() != '\t';
    const bool lfOfCrLf = afterCr && bytes.front() == '\n';
    afterCr = kind == TTextCharKind::Space && bytes.front() == '\r';
    switch (kind) {
      case TTextCharKind::Printable:
        out.append(bytes);
        return;
      case TTextCharKind::Space:
        if (!oneLine || !lineBreak)
          out.append(bytes);
        else if (!lfOfCrLf)
          out += ' ';
        return;
      case TTextCharKind::Control:
      case TTextCharKind::Broken:
        out.append(kReplacementCharacter);
        return;
    }
  });
}

// A backslash before what would end a table cell ("|") and before a
// backslash, which would otherwise escape the character after it (a "|" of the
// value or of the template); both then render as themselves.
void AppendMarkdownEscaped(std::string& out, std::string_view text) {
  size_t run = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' && text[i] != '|') continue;
    out.append(text.substr(run, i - run));
    out += '\\';
    run = i;
  }
  out.append(text.substr(run));
}

}  // namespace

void AppendDocumentText(std::string& out, std::string_view text, TOutputFormat format, bool csvCell) {
  csvCell = format == TOutputFormat::Csv || (csvCell && format != TOutputFormat::Html);
  const bool oneLine = format == TOutputFormat::Markdown;
  std::string cleaned;
  std::string_view value = text;
  if (!IsPrintableAscii(text)) {
    cleaned.reserve(text.size());
    AppendCleanText(cleaned, text, oneLine);
    value = cleaned;
  }
  std::string cell;
  if (csvCell) {
    cell = CsvCell(value);
    value = cell;
  }
  switch (format) {
    case TOutputFormat::Html:
      AppendHtmlEscaped(out, value);
      break;
    case TOutputFormat::Markdown:
      AppendMarkdownEscaped(out, value);
      break;
    case TOutputFormat::Text:
    case TOutputFormat::Csv:
      out.append(value);
      break;
  }
}

void AppendFieldValue(std::string& out, const TFieldEntry& entry, const TFieldFormat& format, TOutputFormat output) {
  if (entry.Kind == TFieldKind::Markup) {
    out.append(entry.Text);
    return;
  }
  const bool html = output == TOutputFormat::Html;
  if (!format.Valid) {
    // A number's own text is made here of digits, sign and point: only text
    // values can bring in something a document cannot hold.
    if (entry.Kind == TFieldKind::Text)
      AppendDocumentText(out, entry.Text, output);
    else if (html)
      AppendHtmlEscaped(out, entry.Text);
    else
      out.append(entry.Text);
    return;
  }
  const size_t start = out.size();
  switch (entry.Kind) {
    case TFieldKind::Integer: {
      char buf[24];
      auto res = std::to_chars(buf, buf + sizeof buf, entry.IntValue);
      out.append(buf, res.ptr);
      break;
    }
    case TFieldKind::Float:
      AppendNumber(out, entry.FloatValue, format.Decimals >= 0 ? format.Decimals : entry.Decimals);
      if (format.DecimalComma) {
        const size_t dot = out.find('.', start);
        if (dot != std::string::npos) out[dot] = ',';
      }
      break;
    case TFieldKind::Text:
    default:
      AppendDocumentText(out, entry.Text, output, format.CsvQuoted);
      break;
  }
  // Numbers never contain a character that needs escaping; HTML ignores widths.
  if (html) return;
  if (format.Width > 0) {
    const size_t length = Utf8Length(std::string_view(out).substr(start));
    const size_t width = static_cast<size_t>(format.Width);
    if (length < width) {
      if (format.LeftAlign)
        out.append(width - length, ' ');
      else
        out.insert(start, width - length, ' ');
    }
  }
}

void AppendFieldValue(std::string& out, const TFieldEntry& entry, const TFieldFormat& format, bool html) {
  AppendFieldValue(out, entry, format, OutputFormatOf(html));
}

std::string FormatFieldValue(const TFieldEntry& entry, std::string_view format, TOutputFormat output) {
  std::string out;
  AppendFieldValue(out, entry, ParseFieldFormat(format), output);
  return out;
}

std::string FormatFieldValue(const TFieldEntry& entry, std::string_view format, bool html) {
  return FormatFieldValue(entry, format, OutputFormatOf(html));
}

// ---------------------------------------------------------------- expansion

std::string ExpandFields(std::string_view text, const TFieldMap& fields, bool html) {
  return ExpandFields(text, fields, OutputFormatOf(html));
}

std::string ExpandFields(std::string_view text, const TFieldMap& fields, TOutputFormat output) {
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  ScanTemplate(
      text, [&](std::string_view literal) { out.append(literal); },
      [&](std::string_view tag, std::string_view name, std::string_view format) {
        if (const TFieldEntry* entry = fields.Find(name)) {
          AppendFieldValue(out, *entry, ParseFieldFormat(format), output);
        } else {
          out.append("{{");
          out.append(tag);
          out.append("}}");
        }
      });
  return out;
}

// ---------------------------------------------------------------- sections

namespace {

size_t LineBreakAt(std::string_view text, size_t pos) {
  if (pos < text.size() && text[pos] == '\n') return 1;
  if (pos + 1 < text.size() && text[pos] == '\r' && text[pos + 1] == '\n') return 2;
  return 0;
}

}  // namespace

TSectionSplit SplitSection(std::string_view text, std::string_view name) {
  TSectionSplit result;
  std::string open = "{{#";
  open.append(name);
  open.append("}}");
  std::string close = "{{/";
  close.append(name);
  close.append("}}");

  const size_t openAt = text.find(open);
  if (openAt == std::string_view::npos) return result;
  const size_t openEnd = openAt + open.size();
  const size_t closeAt = text.find(close, openEnd);
  if (closeAt == std::string_view::npos) return result;
  const size_t closeEnd = closeAt + close.size();

  // A line break after the opening tag cannot overlap the closing tag: the
  // closing tag starts with "{".
  const size_t innerStart = openEnd + LineBreakAt(text, openEnd);
  const size_t afterStart = closeEnd + LineBreakAt(text, closeEnd);
  result.Found = true;
  result.Before = text.substr(0, openAt);
  result.Inner = text.substr(innerStart, closeAt - innerStart);
  result.After = text.substr(afterStart);
  return result;
}

bool SplitSection(std::string_view text, std::string_view name, std::string& before, std::string& inner,
                  std::string& after) {
  const TSectionSplit s = SplitSection(text, name);
  before.assign(s.Before);
  inner.assign(s.Inner);
  after.assign(s.After);
  return s.Found;
}

std::string ApplyConditionalSection(std::string_view text, std::string_view name, bool keep) {
  const TSectionSplit s = SplitSection(text, name);
  if (!s.Found) return std::string(text);
  std::string out;
  out.reserve(text.size());
  out.append(s.Before);
  if (keep) out.append(s.Inner);
  out.append(s.After);
  return out;
}

}  // namespace velmaro
