/*
 * Holds a fixed code library of 35 named feature codes and renders it in three forms: the settings
 * INI that names the binary table, a comma-separated text table, and the binary table itself. Both
 * tables walk kCodes in the same order, and the binary form is built with the big-endian PutU32
 * from the encoding helpers.
 */
#include "sample/sample_codes.hpp"

#include <array>

#include "common/number_format.hpp"
#include "common/text.hpp"
#include "sample/sample_encoding.hpp"
#include "sample/sample_workspace.hpp"

namespace velmaro::sample {
namespace {

struct TCodeEntry {
  const char* Name;
  int Code;
};

// Each entry is a name and a numeric code. The array order is the record order of both tables, and
// the array size is the count written into the binary header.
constexpr std::array<TCodeEntry, 35> kCodes = {{
    {"Alappont", 1},
    {"Sokszögpont", 2},
    {"Földmérési jel", 3},
    {"Határpont", 10},
    {"Telekhatár töréspont", 11},
    {"Épület sarok", 101},
    {"Épület homlokzat", 102},
    {"Kerítés", 110},
    {"Kerítés oszlop", 111},
    {"Kapu", 112},
    {"Járda széle", 201},
    {"Útszegély", 202},
    {"Útburkolat széle", 203},
    {"Padka", 204},
    {"Árok fenék", 210},
    {"Árok tető", 211},
    {"Csatorna, esővíz akna", 301},
    {"Szennyvíz akna", 302},
    {"Víznyelő", 303},
    {"Tűzcsap", 310},
    {"Vízóra akna", 311},
    {"Gázcsap", 320},
    {"Villanyoszlop", 330},
    {"Telefonoszlop", 331},
    {"Lámpaoszlop", 332},
    {"Fa", 401},
    {"Bokor", 402},
    {"Sövény", 403},
    {"Terepi pont", 501},
    {"Magassági pont", 502},
    {"Rézsű teteje", 503},
    {"Rézsű alja", 504},
    {"Kitűzött pont", 601},
    {"Tervezett pont", 602},
    {"ellenorzes", kSampleCheckCode},
}};

}  // namespace

// Lines end in CRLF; the single library entry points at the .cdb file named by kCodeTableStem
// under "@/Import/".
std::string CodeLibraryIni() {
  std::string out;
  out += "[CodeLibraryCount]=1\r\n";
  out += "[CodeLibraryName1]=Lumetra kódtábla v33\r\n";
  out += "[CodeLibraryPath1]=@/Import/";
  out += kCodeTableStem;
  out += ".cdb\r\n";
  return out;
}

}  // namespace velmaro::sample

namespace velmaro {

using namespace sample;

// Writes one "name,code" line per entry with CRLF endings. A name is quoted only when it contains
// a comma, with any inner quotes doubled, so the entry "Csatorna, esővíz akna" is written in
// quotes followed by ",301".
std::string SampleCodeTableText() {
  std::string out;
  for (const TCodeEntry& c : kCodes) {
    const std::string_view name = c.Name;
    if (name.find(',') != std::string_view::npos) {
      out += '"';
      out += ReplaceAll(name, "\"", "\"\"");
      out += '"';
    } else {
      out += name;
    }
    out += ',';
    AppendInt(out, c.Code);
    out += "\r\n";
  }
  return out;
}

std::string SampleCodeTableBinary() {
  // The header is the magic text zero-filled to 32 bytes, then the table version and the entry
  // count as big-endian 32-bit values, zero-filled to 128 bytes, where the first record begins.
  std::string out = "LUMETRA CODE LIBRARY";
  out.resize(32, '\0');
  PutU32(out, 33);  // table version
  PutU32(out, static_cast<uint32_t>(kCodes.size()));
  out.resize(128, '\0');
  for (const TCodeEntry& c : kCodes) {
    const std::string_view name = c.Name;
    const std::string code = IntToStr(c.Code);
    // Behind the code: the symbol number and the drawing colour of the feature.
    const uint32_t rest = 8;
    // Each record starts with its own length, which does not count this length field: for "Fa"
    // with code 401 it is 4 + 2 + 4 + 3 + 8 = 21. Names are measured in UTF-8 bytes, not letters.
    PutU32(out, static_cast<uint32_t>(4 + name.size() + 4 + code.size() + rest));
    PutU32(out, static_cast<uint32_t>(name.size()));
    out.append(name);
    PutU32(out, static_cast<uint32_t>(code.size()));
    out.append(code);
    // The symbol number is the code modulo 64, e.g. 401 gives 17.
    PutU32(out, static_cast<uint32_t>(c.Code % 64));
    PutU32(out, 0xFF000000u);
  }
  // A zero length after the last record ends the table.
  PutU32(out, 0);
  return out;
}

}  // namespace velmaro
