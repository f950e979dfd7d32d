// What the file objects do the same way on every system: an object that goes
// away closes (or abandons) its file, and a move hands the file over.
#include <utility>

#include "platform/atomic_file.hpp"
#include "platform/input_file.hpp"

namespace velmaro {

TAtomicFileWriter::~TAtomicFileWriter() { Abandon(); }

TAtomicFileWriter::TAtomicFileWriter(TAtomicFileWriter&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      handle_(std::exchange(other.handle_, -1)) {
  other.temporary_.clear();
}

TAtomicFileWriter& TAtomicFileWriter::operator=(TAtomicFileWriter&& other) noexcept {
  if (this != &other) {
    Abandon();
    target_ = std::move(other.target_);
    temporary_ = std::move(other.temporary_);
    other.temporary_.clear();
    handle_ = std::exchange(other.handle_, -1);
  }
  return *this;
}

TInputFile::~TInputFile() { Close(); }

TInputFile::TInputFile(TInputFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), sizeAtOpen_(other.sizeAtOpen_), permissions_(other.permissions_) {}

TInputFile& TInputFile::operator=(TInputFile&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, -1);
    sizeAtOpen_ = other.sizeAtOpen_;
    permissions_ = other.permissions_;
  }
  return *this;
}

}  // namespace velmaro
