#include "exports/dxf_group_writer.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "common/file_io.hpp"
#include "common/number_format.hpp"
#include "exports/cp1250.hpp"

namespace velmaro {

namespace {
// A group code with its line end: at most 11 digits and a sign, CR LF.
constexpr size_t kCodeRoom = 14;
constexpr size_t kIntRoom = 22;
}  // namespace

TDxfGroupWriter::TDxfGroupWriter(TAtomicFileStream& sink) : buffer_(kPieceBytes + kFixedTextMax, '\0'), sink_(&sink) {}

char* TDxfGroupWriter::MakeRoom(size_t count) {
  if (sink_ != nullptr) Flush();
  if (used_ + count > buffer_.size()) buffer_.resize(std::max(used_ + count, 2 * buffer_.size() + 4096));
  return buffer_.data() + used_;
}

void TDxfGroupWriter::Flush() {
  if (sink_ == nullptr || used_ == 0) return;
  sink_->Write(Bytes());
  used_ = 0;
}

std::string TDxfGroupWriter::TakeBytes() {
  buffer_.resize(used_);
  used_ = 0;
  return std::move(buffer_);
}

void TDxfGroupWriter::Code(int code) {
  char* p = Room(kCodeRoom);
  p = std::to_chars(p, p + 12, code).ptr;
  *p++ = '\r';
  *p++ = '\n';
  used_ = static_cast<size_t>(p - buffer_.data());
}

void TDxfGroupWriter::GroupEnd(char* end) {
  *end++ = '\r';
  *end++ = '\n';
  used_ = static_cast<size_t>(end - buffer_.data());
  if (sink_ != nullptr && used_ >= kPieceBytes) Flush();
}

void TDxfGroupWriter::Text(int code, std::string_view utf8Value) {
  Code(code);
  // Each value is converted on its own: a multi-byte sequence cut short at the
  // end of one value must not swallow the line end that follows it. The code
  // page never needs more bytes than the UTF-8.
  char* const start = Room(utf8Value.size() + 2);
  char* const end = Utf8ToCp1250To(start, utf8Value);
  char* from = std::find_if(start, end, [](char c) { return c == '\r' || c == '\n'; });
  char* to = from;
  for (; from != end; ++from) {
    const char c = *from;
    if (c == '\r' || c == '\n') {
      *to++ = ' ';
      if (c == '\r' && from + 1 != end && from[1] == '\n') ++from;
    } else {
      *to++ = c;
    }
  }
  GroupEnd(to);
}

void TDxfGroupWriter::Fixed(int code, std::string_view asciiValue) {
  Code(code);
  char* const start = Room(asciiValue.size() + 2);
  GroupEnd(std::copy(asciiValue.begin(), asciiValue.end(), start));
}

void TDxfGroupWriter::Real(int code, double value) {
  Code(code);
  char* const start = Room(kFixedTextMax + 2);
  GroupEnd(FormatFixedTo(start, std::isfinite(value) ? value : 0.0, 3));
}

void TDxfGroupWriter::Int(int code, int64_t value) {
  Code(code);
  char* const start = Room(kIntRoom);
  GroupEnd(std::to_chars(start, start + 20, value).ptr);
}

}  // namespace velmaro
