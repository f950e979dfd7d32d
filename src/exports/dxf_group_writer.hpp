#pragma once
// The lowest layer of the DXF output: groups of two lines, the group code and
// the value, each line ended by CR LF, already in Windows-1250. Whatever a value
// holds, a group stays exactly two lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace velmaro {

class TAtomicFileStream;

class TDxfGroupWriter {
 public:
  // The groups collect in memory (Bytes, TakeBytes).
  TDxfGroupWriter() = default;
  // The groups go on to `sink` in pieces of about a megabyte; Flush hands
  // over the rest.
  explicit TDxfGroupWriter(TAtomicFileStream& sink);

  // A text value, given as UTF-8. Line breaks inside it (CR, LF, CR LF, also
  // ones that a malformed UTF-8 sequence decodes to) become single blanks.
  void Text(int code, std::string_view utf8Value);
  // A fixed value of the program's own, ASCII only without line breaks
  // ("0.0", "SECTION"); written as is.
  void Fixed(int code, std::string_view asciiValue);
  // A real in the "0.000" pattern; a value that is not finite is written as
  // 0.000 so the file stays readable.
  void Real(int code, double value);
  void Int(int code, int64_t value);

  // The collected bytes; with a sink, those not handed over yet.
  std::string_view Bytes() const { return {buffer_.data(), used_}; }
  std::string TakeBytes();
  void Flush();

 private:
  static constexpr size_t kPieceBytes = size_t{1} << 20;
  // Room for `count` more bytes at buffer_[used_]; with a sink, a full piece
  // is handed over first.
  char* Room(size_t count) { return used_ + count <= buffer_.size() ? buffer_.data() + used_ : MakeRoom(count); }
  char* MakeRoom(size_t count);
  void Code(int code);
  void GroupEnd(char* end);

  // Written up to used_; the rest is room.
  std::string buffer_;
  size_t used_ = 0;
  TAtomicFileStream* sink_ = nullptr;
};

}  // namespace velmaro
