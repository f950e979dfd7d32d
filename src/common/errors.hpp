#pragma once
// The one exception type of the program. Its message is shown to the user as is,
// so it is Hungarian and names what failed (file, value).
#include <stdexcept>
#include <string>

namespace velmaro {

class TAppError : public std::runtime_error {
 public:
  explicit TAppError(const std::string& message) : std::runtime_error(message) {}
};

// A file could not be opened, read or written; the message names the file.
class TFileError : public TAppError {
 public:
  explicit TFileError(const std::string& message) : TAppError(message) {}
};

}  // namespace velmaro
