#pragma once
// One plain HTTP/1.1 GET on a fresh libcurl handle: no connection reuse, no
// redirects, no proxy, only the http scheme, a connect time-out, a read
// time-out (the longest silence allowed once the connection stands) and an
// overall deadline that grows with the reply's size (THttpTimeouts). The body
// goes either into memory, capped, or into an open file descriptor.
#include <cstdint>
#include <string>

#include "sources/companion_client.hpp"

namespace velmaro::http {

struct TGetResult {
  bool Ok = false;     // the transfer completed and the status was 200
  long Status = 0;     // the status received, 0 when none
  bool TimedOut = false;  // the read time-out or the overall deadline passed
  bool TooLarge = false;  // the body passed the cap and was cut off
  int WriteErrno = 0;     // non-zero: writing the local file failed with this errno
  std::string Body;       // GetText only
  bool HaveHeader = false;
  std::string HeaderValue;  // the wanted header's value as received (untrimmed)
};

// The body in memory; more than `maxBytes` fails with TooLarge.
TGetResult GetText(const std::string& url, THttpTimeouts timeouts, size_t maxBytes);

// The body written to `fd` as it arrives; nothing is written unless the status
// is 200. `headerName` (ASCII case ignored) is captured when present.
TGetResult GetToFd(const std::string& url, THttpTimeouts timeouts, int fd, uint64_t maxBytes,
                   const std::string& headerName);

}  // namespace velmaro::http
