#include "exports/dxf_group_writer.hpp"

#include <cmath>

#include "common/number_format.hpp"
#include "common/text.hpp"
#include "exports/cp1250.hpp"

namespace velmaro {

namespace {
constexpr std::string_view kLineEnd = "\r\n";
}  // namespace

void TDxfGroupWriter::Code(int code) {
  out_ += IntToStr(code);
  out_ += kLineEnd;
}

void TDxfGroupWriter::Text(int code, std::string_view utf8Value) {
  Code(code);
  // Each value is converted on its own: a multi-byte sequence cut short at the
  // end of one value must not swallow the line end that follows it.
  const std::string converted = Utf8ToCp1250(utf8Value);
  for (size_t i = 0; i < converted.size(); ++i) {
    const char c = converted[i];
    if (c == '\r' || c == '\n') {
      out_ += ' ';
      if (c == '\r' && i + 1 < converted.size() && converted[i + 1] == '\n') ++i;
    } else {
      out_ += c;
    }
  }
  out_ += kLineEnd;
}

void TDxfGroupWriter::Fixed(int code, std::string_view asciiValue) { Text(code, asciiValue); }

void TDxfGroupWriter::Real(int code, double value) {
  Code(code);
  AppendFixed(out_, std::isfinite(value) ? value : 0.0, 3);
  out_ += kLineEnd;
}

void TDxfGroupWriter::Int(int code, int64_t value) {
  Code(code);
  out_ += IntToStr(value);
  out_ += kLineEnd;
}

}  // namespace velmaro
