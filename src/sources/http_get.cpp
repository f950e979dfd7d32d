/*
 * Runs one GET through a libcurl multi handle, so that its own loop can enforce a read time-out
 * and a size-dependent deadline alongside libcurl's connect time-out. Perform shares a TTransfer
 * with three callbacks: OnConnected marks when the connection stands, OnHeader captures one wanted
 * header, and OnBody checks the status, enforces the byte cap and stores or forwards the body.
 * Each callback refreshes LastActivity, which the loop compares against ReadMs.
 */
#include "sources/http_get.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <string_view>

#include "common/text.hpp"

namespace velmaro::http {

namespace {

using Clock = std::chrono::steady_clock;

// curl_global_init is not thread-safe and must run before any handle is made; call_once makes
// concurrent first requests wait for it.
void GlobalInitOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// What one transfer knows while it runs.
struct TTransfer {
  CURL* Handle = nullptr;
  TGetResult* Result = nullptr;
  bool ToMemory = true;  // else the body goes to Sink
  const TBodySink* Sink = nullptr;
  uint64_t MaxBytes = 0;
  uint64_t Received = 0;
  bool StatusChecked = false;
  bool StatusRejected = false;
  std::string HeaderName;
  // The read time-out runs from the moment the connection stands.
  bool Connected = false;
  // Refreshed by every callback; silence is measured from here.
  Clock::time_point LastActivity{};
};

// How long the whole request may take, in milliseconds, once `size` bytes
// are announced or received.
int64_t AllowedMs(const THttpTimeouts& timeouts, uint64_t size) {
  // The deadline is DeadlineBaseMs plus size divided by the rate, capped at a quarter of
  // INT64_MAX; splitting into whole seconds and remainder keeps size*1000 from overflowing.
  // Example: base 10000, rate 1000000 B/s, 2500000 bytes gives 2000 + 500, so 12500 ms.
  constexpr int64_t kLongest = INT64_MAX / 4;
  if (timeouts.DeadlineBytesPerSecond <= 0) return timeouts.DeadlineBaseMs;
  const auto rate = static_cast<uint64_t>(timeouts.DeadlineBytesPerSecond);
  const uint64_t seconds = size / rate;
  if (seconds > static_cast<uint64_t>(kLongest / 1000)) return kLongest;
  const auto ms = static_cast<int64_t>(seconds * 1000 + (size % rate) * 1000 / rate);
  return std::min(kLongest, timeouts.DeadlineBaseMs + ms);
}

// Reads the status on the first body piece, when the final response head is complete, and caches
// the verdict for every later piece.
bool StatusIs200(TTransfer& t) {
  if (!t.StatusChecked) {
    long code = 0;
    curl_easy_getinfo(t.Handle, CURLINFO_RESPONSE_CODE, &code);
    t.StatusChecked = true;
    t.StatusRejected = code != 200;
  }
  return !t.StatusRejected;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<TTransfer*>(user);
  const size_t bytes = size * count;
  t.LastActivity = Clock::now();
  // A reply other than 200 is a failure whatever its body; none of it is kept.
  if (!StatusIs200(t)) return 0;
  // Free room is MaxBytes minus what was received, never below zero, so the test cannot wrap: with
  // MaxBytes 100, Received 90 and a 20-byte piece, 20 exceeds 10. Returning fewer bytes than given
  // makes libcurl abort with a write error.
  if (bytes > t.MaxBytes - std::min(t.MaxBytes, t.Received)) {
    t.Result->TooLarge = true;
    return 0;
  }
  t.Received += bytes;
  if (t.ToMemory) {
    t.Result->Body.append(data, bytes);
    return bytes;
  }
  // A sink error is kept for the caller and aborts the transfer the same way.
  if (const std::error_code error = (*t.Sink)(data, bytes)) {
    t.Result->WriteError = error;
    return 0;
  }
  return bytes;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<TTransfer*>(user);
  const size_t bytes = size * count;
  t.LastActivity = Clock::now();
  const std::string_view line(data, bytes);
  if (line.size() >= 5 && line.substr(0, 5) == "HTTP/") {
    // A new response head (an interim reply came first): forget what was seen.
    t.Result->HaveHeader = false;
    t.Result->HeaderValue.clear();
    return bytes;
  }
  if (t.HeaderName.empty()) return bytes;
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return bytes;
  if (!EqualsNoCase(TrimView(line.substr(0, colon)), t.HeaderName)) return bytes;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.remove_suffix(1);
  // A repeated header overwrites, so the last one in the final head wins; spaces after the colon
  // are kept.
  t.Result->HaveHeader = true;
  t.Result->HeaderValue = std::string(value);
  return bytes;
}

// libcurl calls the pre-request callback once the connection is made, just before the request is
// sent; from then on the read time-out applies.
int OnConnected(void* user, char*, char*, int, int) {
  auto& t = *static_cast<TTransfer*>(user);
  t.Connected = true;
  t.LastActivity = Clock::now();
  return CURL_PREREQFUNC_OK;
}

TGetResult Perform(const std::string& url, THttpTimeouts timeouts, bool toMemory, const TBodySink* sink,
                   uint64_t maxBytes, const std::string& headerName) {
  GlobalInitOnce();
  TGetResult result;
  TTransfer t;
  t.Result = &result;
  t.ToMemory = toMemory;
  t.Sink = sink;
  t.MaxBytes = maxBytes;
  t.HeaderName = headerName;

  CURL* h = curl_easy_init();
  CURLM* multi = curl_multi_init();
  if (h == nullptr || multi == nullptr) {
    if (h != nullptr) curl_easy_cleanup(h);
    if (multi != nullptr) curl_multi_cleanup(multi);
    return result;
  }
  t.Handle = h;

  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.ConnectMs));
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 512L * 1024L);
  // CURLOPT_MAXFILESIZE_LARGE takes a signed curl_off_t, so a larger cap is left to OnBody alone.
  if (maxBytes <= static_cast<uint64_t>(INT64_MAX))
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &OnConnected);
  curl_easy_setopt(h, CURLOPT_PREREQDATA, &t);

  curl_multi_add_handle(multi, h);
  const Clock::time_point start = Clock::now();
  int running = 1;
  bool readTimedOut = false;
  while (true) {
    if (curl_multi_perform(multi, &running) != CURLM_OK || running == 0) break;
    int waitMs = 1000;
    if (timeouts.DeadlineBaseMs > 0) {
      curl_off_t announced = -1;
      if (curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) != CURLE_OK) announced = -1;
      // Uses the larger of the announced Content-Length and the bytes received so far, so the
      // deadline grows as the size becomes known; -1 means not announced.
      const uint64_t size = std::max<uint64_t>(announced > 0 ? static_cast<uint64_t>(announced) : 0, t.Received);
      const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
      const int64_t left = AllowedMs(timeouts, size) - elapsed;
      if (left <= 0) {
        readTimedOut = true;
        break;
      }
      // The poll waits at most one second and never past the deadline, so both time-outs are
      // checked at least that often.
      waitMs = static_cast<int>(std::min<int64_t>(left, waitMs));
    }
    if (t.Connected) {
      const auto silent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t.LastActivity);
      const int64_t left = int64_t{timeouts.ReadMs} - silent.count();
      if (left <= 0) {
        readTimedOut = true;
        break;
      }
      waitMs = std::min(waitMs, static_cast<int>(left));
    }
    // libcurl shortens the wait itself when its own timers (the connect
    // time-out among them) expire sooner.
    if (curl_multi_poll(multi, nullptr, 0, waitMs, nullptr) != CURLM_OK) break;
  }

  CURLcode code = CURLE_OK;
  bool finished = false;
  int queued = 0;
  // Drains every queued message; if the loop ended on its own time-out, no DONE message arrived
  // and finished stays false, so Ok is false.
  while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
    if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) {
      code = msg->data.result;
      finished = true;
    }
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  result.Status = status;
  result.TimedOut = readTimedOut || (finished && code == CURLE_OPERATION_TIMEDOUT);
  result.Ok = finished && !readTimedOut && code == CURLE_OK && status == 200 && !result.WriteError && !result.TooLarge;
  // A libcurl size-cap abort is reported as TooLarge; Ok is already false because the code was not
  // CURLE_OK.
  if (code == CURLE_FILESIZE_EXCEEDED) result.TooLarge = true;

  curl_multi_remove_handle(multi, h);
  curl_easy_cleanup(h);
  curl_multi_cleanup(multi);
  if (!result.Ok) result.Body.clear();
  return result;
}

}  // namespace

TGetResult GetText(const std::string& url, THttpTimeouts timeouts, size_t maxBytes) {
  return Perform(url, timeouts, true, nullptr, maxBytes, std::string());
}

TGetResult GetToSink(const std::string& url, THttpTimeouts timeouts, const TBodySink& sink, uint64_t maxBytes,
                     const std::string& headerName) {
  return Perform(url, timeouts, false, &sink, maxBytes, headerName);
}

}  // namespace velmaro::http
