/*
 * Builds the two GeoEasy text files for a point list in memory, then writes them. BuildGeoEasy
 * keeps the points that have an exchange position and makes their names unique together. It then
 * emits one coordinate line for each kept point and one field-book line for each measured one.
 * Each line is a run of {code value} Tcl list elements separated by blanks and ended by CR LF.
 * AppendTclListElement chooses the lightest quoting that keeps a value intact.
 */
#include "exports/geoeasy_writer.hpp"

#include <cmath>
#include <vector>

#include "common/file_io.hpp"
#include "common/number_format.hpp"
#include "exports/exchange_points.hpp"

namespace velmaro {

namespace {

// The GeoEasy codes written (reference guide, "GeoEasy data format").
constexpr int kPointCode = 4;
constexpr int kPointId = 5;
constexpr int kSignalHeight = 6;
constexpr int kNorth = 37;
constexpr int kEast = 38;
constexpr int kElevation = 39;

constexpr std::string_view kLineEnd = "\r\n";

// Characters with a meaning in Tcl lists and scripts; a value holding one is
// quoted.
bool IsTclSpecial(char c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\r':
    case '\v':
    case '\f':
    case '{':
    case '}':
    case '[':
    case ']':
    case '$':
    case ';':
    case '"':
    case '\\':
      return true;
    default:
      return false;
  }
}

void AppendPair(std::string& line, int code, std::string_view value) {
  if (!line.empty()) line += ' ';
  line += '{';
  line += IntToStr(code);
  line += ' ';
  AppendTclListElement(line, value);
  line += '}';
}

void AppendNumberPair(std::string& line, int code, double value) { AppendPair(line, code, FormatFixed(value, 3)); }

}  // namespace

void AppendTclListElement(std::string& out, std::string_view text) {
  if (text.empty()) {
    out += "{}";
    return;
  }
  // In Tcl a '#' matters only at the start of an element, so only a leading one makes the text
  // special.
  bool special = text.front() == '#';  // a comment sign where a list begins
  bool braceable = true;
  for (char c : text) {
    if (IsTclSpecial(c)) special = true;
    // A brace or backslash inside braces would change where a braced element ends, so any of them
    // forces backslash escaping instead.
    if (c == '{' || c == '}' || c == '\\') braceable = false;
  }
  if (!special) {
    out += text;
  } else if (braceable) {
    // Inside braces nothing is substituted: the text stands as it is.
    out += '{';
    out += text;
    out += '}';
  } else {
    for (size_t i = 0; i < text.size(); ++i) {
      const char c = text[i];
      switch (c) {
        case '\t':
          out += "\\t";
          break;
        case '\n':
          out += "\\n";
          break;
        case '\r':
          out += "\\r";
          break;
        case '\v':
          out += "\\v";
          break;
        case '\f':
          out += "\\f";
          break;
        default:
          if (IsTclSpecial(c) || (c == '#' && i == 0)) out += '\\';
          out += c;
      }
    }
  }
}

TGeoEasyFiles BuildGeoEasy(const TSurveyPointArray& points) {
  TGeoEasyFiles files;
  std::vector<const TSurveyPoint*> placed;
  std::vector<std::string_view> names;
  for (const TSurveyPoint& p : points) {
    // A point without a position is left out of both files and only counted.
    if (!HasExchangePosition(p)) {
      ++files.OmittedPoints;
      continue;
    }
    placed.push_back(&p);
    names.push_back(p.PName);
  }
  // Names are collected only for the kept points, so unique.Names[i] belongs to placed[i].
  const TExchangeNames unique = UniqueExchangeNames(names);
  files.RenamedPoints = unique.Renamed;
  files.WrittenPoints = static_cast<int32_t>(placed.size());

  std::string line;
  for (size_t i = 0; i < placed.size(); ++i) {
    const TSurveyPoint& p = *placed[i];
    const std::string code = ExchangePointCode(p);
    line.clear();
    AppendPair(line, kPointId, unique.Names[i]);
    if (!code.empty()) AppendPair(line, kPointCode, code);
    AppendNumberPair(line, kNorth, p.North);
    AppendNumberPair(line, kEast, p.East);
    if (HasExchangeHeight(p)) AppendNumberPair(line, kElevation, p.Elev);
    files.Coo += line;
    files.Coo += kLineEnd;

    // A database-only point was not measured, so it has no field-book record.
    if (p.DatabaseOnly) continue;
    line.clear();
    AppendPair(line, kPointId, unique.Names[i]);
    if (!code.empty()) AppendPair(line, kPointCode, code);
    // A non-finite pole height leaves out the signal height pair (code 6) rather than writing a
    // number.
    if (std::isfinite(p.PoleHeight)) AppendNumberPair(line, kSignalHeight, p.PoleHeight);
    files.Geo += line;
    files.Geo += kLineEnd;
  }
  return files;
}

TGeoEasyFiles WriteGeoEasyFiles(const std::filesystem::path& cooFile, const std::filesystem::path& geoFile,
                                const TSurveyPointArray& points) {
  TGeoEasyFiles files = BuildGeoEasy(points);
  // These are two separate atomic writes: each file is replaced on its own, the coordinate list
  // first.
  WriteFileAtomic(cooFile, files.Coo);
  WriteFileAtomic(geoFile, files.Geo);
  return files;
}

}  // namespace velmaro
