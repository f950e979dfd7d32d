#pragma once
// One plain HTTP/1.1 GET on a fresh libcurl handle: no connection reuse, no
// redirects, no proxy, only the http scheme, a connect time-out, a read
// time-out (the longest silence allowed once the connection stands) and an
// overall deadline that grows with the reply's size (THttpTimeouts). The body
// goes either into memory, capped, or piece by piece to a sink (a file).
#include <cstdint>
#include <functional>
#include <string>
#include <system_error>

#include "sources/companion_client.hpp"

namespace velmaro::http {

struct TGetResult {
  bool Ok = false;             // the transfer completed and the status was 200
  long Status = 0;             // the status received, 0 when none
  bool TimedOut = false;       // the read time-out or the overall deadline passed
  bool TooLarge = false;       // the body passed the cap and was cut off
  std::error_code WriteError;  // set: the sink failed with this error
  std::string Body;            // GetText only
  bool HaveHeader = false;
  std::string HeaderValue;  // the wanted header's value as received (untrimmed)
};

// The body in memory; more than `maxBytes` fails with TooLarge.
TGetResult GetText(const std::string& url, THttpTimeouts timeouts, size_t maxBytes);

// Takes the body piece by piece; an error stops the transfer.
using TBodySink = std::function<std::error_code(const char* data, size_t size)>;

// The body handed to `sink` as it arrives; nothing is handed over unless the
// status is 200. `headerName` (ASCII case ignored) is captured when present.
TGetResult GetToSink(const std::string& url, THttpTimeouts timeouts, const TBodySink& sink, uint64_t maxBytes,
                     const std::string& headerName);

}  // namespace velmaro::http
