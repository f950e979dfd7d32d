#include "common/text_sink.hpp"

namespace velmaro {

namespace {
constexpr size_t kFlushBytes = size_t{1} << 16;
}

void TCrLfLineSink::Write(std::string_view text) {
  if (text.empty()) return;
  size_t pos = 0;
  if (pendingCr_) {
    // A CR at the end of the last piece was written as CR LF already; its LF
    // partner at the start of this one is part of that break.
    pendingCr_ = false;
    if (text.front() == '\n') pos = 1;
  }
  const size_t n = text.size();
  while (pos < n) {
    size_t end = pos;
    while (end < n && text[end] != '\r' && text[end] != '\n') ++end;
    buffer_.append(text.data() + pos, end - pos);
    if (end == n) {
      endsWithBreak_ = false;
      break;
    }
    buffer_.append("\r\n");
    endsWithBreak_ = true;
    if (text[end] == '\r') {
      if (end + 1 == n) {
        pendingCr_ = true;
        pos = n;
        break;
      }
      if (text[end + 1] == '\n') ++end;
    }
    pos = end + 1;
  }
  if (buffer_.size() >= kFlushBytes) Flush();
}

void TCrLfLineSink::Finish() {
  if (!endsWithBreak_) buffer_.append("\r\n");
  endsWithBreak_ = true;
  pendingCr_ = false;
  Flush();
}

void TCrLfLineSink::Flush() {
  if (buffer_.empty()) return;
  next_.Write(buffer_);
  buffer_.clear();
}

}  // namespace velmaro
