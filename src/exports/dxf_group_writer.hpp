#pragma once
// The lowest layer of the DXF output: groups of two lines, the group code and
// the value, each line ended by CR LF, already in Windows-1250. Whatever a value
// holds, a group stays exactly two lines.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace velmaro {

class TDxfGroupWriter {
 public:
  // A text value, given as UTF-8. Line breaks inside it (CR, LF, CR LF, also
  // ones that a malformed UTF-8 sequence decodes to) become single blanks.
  void Text(int code, std::string_view utf8Value);
  // A fixed value made of ASCII only ("0.0", "SECTION"); written as is.
  void Fixed(int code, std::string_view asciiValue);
  // A real in the "0.000" pattern; a value that is not finite is written as
  // 0.000 so the file stays readable.
  void Real(int code, double value);
  void Int(int code, int64_t value);

  const std::string& Bytes() const { return out_; }
  std::string TakeBytes() { return std::move(out_); }

 private:
  void Code(int code);
  std::string out_;
};

}  // namespace velmaro
