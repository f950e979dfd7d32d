#include "sample/companion_sim.hpp"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string_view>
#include <system_error>
#include <thread>

#include "common/file_io.hpp"
#include "common/number_format.hpp"
#include "common/text.hpp"
#include "platform/file_status.hpp"
#include "platform/input_file.hpp"

namespace velmaro {

namespace fs = std::filesystem;

namespace {

// Size of each write when an override streams filler bytes instead of a body.
constexpr size_t kChunkBytes = 256u * 1024u;
// Size of the per-thread read buffer for /file replies; one provider call reads at most this much.
constexpr size_t kFileChunkBytes = 1u << 20;

// Milliseconds since the epoch, as sent in "mtime" and X-Mtime; for example, 12 s and 345678901 ns
// give 12000 + 345 = 12345.
int64_t MtimeMs(const TFileTime& time) {
  return time.Seconds * 1000 + static_cast<int64_t>(time.Nanoseconds / 1000000);
}

// True when root's elements are a prefix of path's, compared whole: root "/a/b" holds "/a/b/c" but
// not "/a/bc", because "bc" differs from "b".
bool IsInside(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // the trailing empty element of "dir/"
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

// A folder counts as a root when it has a Project or Config subfolder; a failed check counts as
// no.
bool LooksLikeRoot(const fs::path& folder) {
  std::error_code ec;
  return fs::is_directory(folder / "Project", ec) || fs::is_directory(folder / "Config", ec);
}

}  // namespace

// Start sets Root before the first request arrives. The handlers run on the server's threads, and
// only Log is guarded by its mutex.
struct TCompanionSim::Impl {
  TCompanionSimOptions Options;
  fs::path Root;  // canonical
  TSimOverride Override;
  httplib::Server Server;
  std::thread Thread;
  uint16_t BoundPort = 0;
  bool Running = false;
  mutable std::mutex LogMutex;
  std::vector<std::string> Log;

  // The served file or folder for a request path, or nothing when the path
  // leaves the root ("..", or a symlink pointing out).
  std::optional<fs::path> Resolve(const std::string& relative) const {
    // Segments are split at both "/" and "\", and empty ones are skipped, so "a//b/" gives
    // Root/a/b. A ".", a "..", or a NUL anywhere refuses the whole path.
    fs::path p = Root;
    size_t pos = 0;
    while (pos <= relative.size()) {
      size_t end = relative.find_first_of("/\\", pos);
      if (end == std::string::npos) end = relative.size();
      const std::string segment = relative.substr(pos, end - pos);
      pos = end + 1;
      if (segment.empty()) continue;
      if (segment == "." || segment == ".." || segment.find('\0') != std::string::npos) return std::nullopt;
      p /= PathFromUtf8(segment);  // UTF-8, never the ANSI code page
    }
    // weakly_canonical follows symlinks, so a link pointing out of the root fails IsInside. The
    // uncanonicalised path is what gets returned.
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(p, ec);
    if (ec || !IsInside(canonical, Root)) return std::nullopt;
    return p;
  }

  // Entries look like "/list?sub/dir", and "/info?" for /info, in order of arrival.
  void Record(const std::string& route, const std::string& path) {
    std::lock_guard<std::mutex> lock(LogMutex);
    Log.push_back(route + "?" + path);
  }

  // True when the override gave a reply, which then replaces the normal answer. When FillerBytes
  // is above 0, that many 'x' bytes are streamed and Body is ignored.
  bool Overridden(const std::string& route, const std::string& path, httplib::Response& res) {
    if (!Override) return false;
    std::optional<TSimReply> reply = Override(route, path);
    if (!reply) return false;
    res.status = reply->Status;
    for (const auto& [name, value] : reply->Headers) res.set_header(name, value);
    if (reply->FillerBytes > 0) {
      const uint64_t total = reply->FillerBytes;
      res.set_chunked_content_provider(reply->ContentType, [total](size_t offset, httplib::DataSink& sink) {
        // Built once and shared by every filler reply.
        static const std::string filler(kChunkBytes, 'x');
        if (offset >= total) {
          sink.done();
          return true;
        }
        // For a 600 KiB total, the writes are 256, 256 and 88 KiB, and the next call, at offset
        // 600 KiB, ends the reply.
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kChunkBytes, total - offset));
        return sink.write(filler.data(), n);
      });
    } else {
      res.set_content(reply->Body, reply->ContentType);
    }
    return true;
  }

  void Info(const httplib::Request&, httplib::Response& res) {
    Record("/info", "");
    if (Overridden("/info", "", res)) return;
    // brandFolder defaults to the root folder's name, and brandDisplayName defaults to
    // brandFolder.
    std::string brand = Options.BrandFolder.empty() ? PathToUtf8(Root.filename()) : Options.BrandFolder;
    std::string display = Options.BrandDisplayName.empty() ? brand : Options.BrandDisplayName;
    const nlohmann::json body = {{"brandFolder", brand}, {"brandDisplayName", display}};
    // The replace handler writes names that are not valid UTF-8 with replacement characters
    // instead of throwing.
    res.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
  }

  void List(const httplib::Request& req, httplib::Response& res) {
    const std::string path = req.get_param_value("path");
    Record("/list", path);
    if (Overridden("/list", path, res)) return;
    const std::optional<fs::path> folder = Resolve(path);
    std::error_code ec;
    if (!folder || !fs::is_directory(*folder, ec)) {
      res.status = 404;
      return;
    }
    std::vector<std::string> names;
    // An iteration error ends the listing silently, with the names found so far.
    for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec))
      names.push_back(PathToUtf8(it->path().filename()));
    // Sorted by byte value, so the order does not depend on the file system.
    std::sort(names.begin(), names.end());
    nlohmann::json list = nlohmann::json::array();
    for (const std::string& name : names) {
      TFileStatus st;
      // A true result counts as failure, as with Open in File; such entries are left out of the
      // list.
      if (FollowedStatus(*folder / PathFromUtf8(name), st)) continue;
      const bool isDir = st.Kind == TFileKind::Directory;
      list.push_back({{"name", name},
                      {"isDir", isDir},
                      {"size", isDir ? int64_t{0} : static_cast<int64_t>(st.Size)},
                      {"mtime", MtimeMs(st.ModifiedTime)}});
    }
    res.set_content(list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), "application/json");
  }

  void File(const httplib::Request& req, httplib::Response& res) {
    const std::string path = req.get_param_value("path");
    Record("/file", path);
    if (Overridden("/file", path, res)) return;
    const std::optional<fs::path> file = Resolve(path);
    if (!file) {
      res.status = 404;
      return;
    }
    // The open file lives as long as the reply's provider.
    auto in = std::make_shared<TInputFile>();
    TFileStatus st;
    // A failure to open the file or to read its status both give 404.
    if (in->Open(*file) || FollowedStatus(*file, st)) {
      res.status = 404;
      return;
    }
    res.set_header("X-Mtime", IntToStr(MtimeMs(st.ModifiedTime)));
    // The content length is fixed to the size at open; the provider reads from whatever offset the
    // server asks for.
    res.set_content_provider(static_cast<size_t>(in->SizeAtOpen()), "application/octet-stream",
                             [in](size_t offset, size_t length, httplib::DataSink& sink) {
                               // One buffer per server thread, reused by every file reply on that
                               // thread.
                               thread_local std::vector<char> buffer(kFileChunkBytes);
                               size_t n = 0;
                               if (in->Seek(offset) || in->Read(buffer.data(), std::min(length, buffer.size()), n))
                                 return false;
                               if (n == 0) return false;  // the file shrank: cut the reply short
                               return sink.write(buffer.data(), n);
                             });
  }
};

// Options are only stored here; nothing binds until Start.
TCompanionSim::TCompanionSim(TCompanionSimOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->Options = std::move(options);
}

TCompanionSim::~TCompanionSim() { Stop(); }

void TCompanionSim::SetOverride(TSimOverride override) { impl_->Override = std::move(override); }

// A second call while running returns true without rebinding. The canonical Root is what IsInside
// compares canonical request paths against.
bool TCompanionSim::Start() {
  Impl& d = *impl_;
  if (d.Running) return true;
  std::error_code ec;
  d.Root = fs::canonical(d.Options.Folder, ec);
  if (ec || !fs::is_directory(d.Root, ec)) return false;

  // One request per connection, as the app's clients make them.
  d.Server.set_keep_alive_max_count(1);
  d.Server.Get("/info", [&d](const httplib::Request& req, httplib::Response& res) { d.Info(req, res); });
  d.Server.Get("/list", [&d](const httplib::Request& req, httplib::Response& res) { d.List(req, res); });
  d.Server.Get("/file", [&d](const httplib::Request& req, httplib::Response& res) { d.File(req, res); });

  // Port 0 asks for any free port; BoundPort keeps the port actually bound, which Port and BaseUrl
  // report.
  if (d.Options.Port == 0) {
    const int port = d.Server.bind_to_any_port("127.0.0.1");
    if (port <= 0) return false;
    d.BoundPort = static_cast<uint16_t>(port);
  } else {
    if (!d.Server.bind_to_port("127.0.0.1", d.Options.Port)) return false;
    d.BoundPort = d.Options.Port;
  }
  // The lambda holds a reference to Impl; Stop, called by the destructor too, joins the thread
  // before Impl goes away.
  d.Thread = std::thread([&d] { d.Server.listen_after_bind(); });
  // stop() only works once the accept loop runs.
  while (!d.Server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  // Set only after the loop runs, so Stop never calls stop() too early.
  d.Running = true;
  return true;
}

// Does nothing when not running; otherwise it ends the accept loop and waits for the thread.
void TCompanionSim::Stop() {
  Impl& d = *impl_;
  if (!d.Running) return;
  d.Server.stop();
  if (d.Thread.joinable()) d.Thread.join();
  d.Running = false;
}

uint16_t TCompanionSim::Port() const { return impl_->BoundPort; }

// Holds port 0 until Start has bound one.
std::string TCompanionSim::BaseUrl() const { return "http://127.0.0.1:" + IntToStr(impl_->BoundPort); }

// A copy taken under the lock, so it can be read while requests keep arriving.
std::vector<std::string> TCompanionSim::Requests() const {
  std::lock_guard<std::mutex> lock(impl_->LogMutex);
  return impl_->Log;
}

// The folder itself when it is a root; otherwise its only child folder that is one. With none, or
// with several, the folder is returned unchanged.
fs::path CompanionSimRoot(const fs::path& folder) {
  if (LooksLikeRoot(folder)) return folder;
  std::error_code ec;
  fs::path found;
  int count = 0;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    if (it->is_directory(typeEc) && LooksLikeRoot(it->path())) {
      found = it->path();
      ++count;
    }
  }
  return count == 1 ? found : folder;
}

// Lines end in LF only, for console output.
std::string CompanionSimUsageText() {
  std::string t;
  t += "Használat: velmaro-companion-sim MAPPA [--port N] [--brand-folder X] [--brand-name Y]\n";
  t += "\n";
  t += "A \"Velmaro Mérés Megosztó\" alkalmazás helyett kiszolgálja a MAPPA tartalmát a\n";
  t += "127.0.0.1 címen (/info, /list?path=, /file?path=), így a WiFi-s kapcsolat telefon\n";
  t += "nélkül is kipróbálható. Ha a MAPPA nem egy vezérlő-alkalmazás gyökérmappája, de\n";
  t += "pontosan egy ilyen almappája van, azt szolgálja ki. Leállítás: Ctrl+C.\n";
  t += "\n";
  t += "  --port N          a port (0-65535, alapérték 8765; 0: bármely szabad port)\n";
  t += "  --brand-folder X  a /info válasz \"brandFolder\" értéke (alapérték: a mappa neve)\n";
  t += "  --brand-name Y    a /info válasz \"brandDisplayName\" értéke (alapérték: X)\n";
  t += "  --help            ez a súgó\n";
  return t;
}

// Options on success. Otherwise nullopt with exitCode set: OK after --help (the text goes to out),
// the usage code for bad arguments, and the failure code for a missing folder.
std::optional<TCompanionSimOptions> ParseCompanionSimArgs(const std::vector<std::string>& args, std::ostream& out,
                                                          std::ostream& err, int& exitCode) {
  TCompanionSimOptions options;
  bool haveFolder = false;
  auto usage = [&](const std::string& problem) -> std::optional<TCompanionSimOptions> {
    err << "Hiba: " << problem << "\n\n" << CompanionSimUsageText();
    exitCode = kCompanionSimExitUsage;
    return std::nullopt;
  };
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--help" || arg == "-h") {
      out << CompanionSimUsageText();
      exitCode = kCompanionSimExitOk;
      return std::nullopt;
    }
    if (arg == "--port" || arg == "--brand-folder" || arg == "--brand-name") {
      // The next argument is taken as the value even when it starts with "-".
      if (i + 1 >= args.size()) return usage("hiányzik a(z) " + arg + " értéke.");
      const std::string& value = args[++i];
      if (arg == "--port") {
        int32_t port = 0;
        if (!TryParseInt32(value, port) || port < 0 || port > 65535) return usage("érvénytelen port: " + value);
        options.Port = static_cast<uint16_t>(port);
      } else if (arg == "--brand-folder") {
        options.BrandFolder = value;
      } else {
        options.BrandDisplayName = value;
      }
      continue;
    }
    // A lone "-" is not an option and is taken as the folder.
    if (arg.size() > 1 && arg[0] == '-') return usage("ismeretlen kapcsoló: " + arg);
    if (haveFolder) return usage("csak egy mappa adható meg.");
    options.Folder = PathFromUtf8(arg);
    haveFolder = true;
  }
  if (!haveFolder) return usage("hiányzik a kiszolgálandó mappa.");
  std::error_code ec;
  if (!fs::is_directory(options.Folder, ec)) {
    err << "Hiba: a mappa nem létezik: " << PathToUtf8(options.Folder) << "\n";
    exitCode = kCompanionSimExitFailed;
    return std::nullopt;
  }
  // Root detection runs only once the folder is known to exist.
  options.Folder = CompanionSimRoot(options.Folder);
  exitCode = kCompanionSimExitOk;
  return options;
}

}  // namespace velmaro
