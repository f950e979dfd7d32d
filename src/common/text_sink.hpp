#pragma once
// Where rendered text goes: a string (the previews, the tests) or a file being
// written (an export), so that a document of any size is written as it is
// made instead of being held whole in memory first.
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace velmaro {

class ITextSink {
 public:
  virtual void Write(std::string_view text) = 0;
  // True once the sink wants nothing more; a writer may stop early then.
  virtual bool Full() const { return false; }

 protected:
  ~ITextSink() = default;
};

// Appends to a string. With a limit, it reports itself full once the string
// has grown beyond that many bytes; what comes later is still appended.
class TStringSink final : public ITextSink {
 public:
  explicit TStringSink(std::string& out, size_t limit = std::numeric_limits<size_t>::max())
      : out_(out), limit_(limit) {}
  void Write(std::string_view text) override { out_.append(text); }
  bool Full() const override { return out_.size() > limit_; }

 private:
  std::string& out_;
  size_t limit_;
};

// Passes text on with every line break (CR LF, a lone LF or a lone CR) written
// as CR LF, and, at Finish, a final CR LF after a last line that has none: the
// same text as splitting the whole into lines and ending each with CR LF, also
// when a CR LF pair arrives split between two writes.
class TCrLfLineSink final : public ITextSink {
 public:
  explicit TCrLfLineSink(ITextSink& next) : next_(next) {}
  void Write(std::string_view text) override;
  bool Full() const override { return next_.Full(); }
  // Ends the text; call once, after the last Write.
  void Finish();

 private:
  void Flush();

  ITextSink& next_;
  std::string buffer_;
  bool pendingCr_ = false;     // the last character written was a CR
  bool endsWithBreak_ = true;  // nothing written yet, or a line break last
};

}  // namespace velmaro
