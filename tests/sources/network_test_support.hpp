#pragma once
// Shared pieces of the companion-app tests: a small controller folder, the
// simulator started on a free loopback port, a private work folder, and raw
// loopback servers that misbehave below the HTTP level.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <winsock2.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/file_io.hpp"
#include "platform/file_times.hpp"
#include "sample/companion_sim.hpp"
#include "sources/companion_client.hpp"
#include "sources/file_source.hpp"
#include "support/environment.hpp"
#include "support/temp_dir.hpp"

namespace velmaro::test {

namespace fs = std::filesystem;

inline void WriteTestFile(const fs::path& path, const std::string& bytes = std::string()) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

inline std::string ReadTestFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void SetMtime(const fs::path& path, int64_t unixSeconds) { SetModifiedTime(path, TFileTime{unixSeconds, 0}); }

inline int64_t MtimeOf(const fs::path& path) {
  TFileTime time;
  if (GetModifiedTime(path, time)) return -1;
  return time.Seconds;
}

// Points TEMP at a folder of the test, so the work folder lands there, and
// puts the variables back afterwards. Also empties the code-table cache.
class WorkEnv {
 public:
  explicit WorkEnv(const fs::path& temp) : temp_("TEMP", (fs::create_directories(temp), PathToUtf8(temp))) {
    ClearCodeTableCache();
  }
  ~WorkEnv() { ClearCodeTableCache(); }
  WorkEnv(const WorkEnv&) = delete;
  WorkEnv& operator=(const WorkEnv&) = delete;

 private:
  TScopedEnv temp_;
};

// A controller root:
//   Project/site1/{Data/{site1.raw, site1.rw5, notes.txt}, surveydata.db, Images/{a.png, sub/b.png}}
//   Project/2024/site2/{surveydata.db}           (database only, in a grouping folder)
//   Project/2024/empty/                          (neither project nor with projects)
//   Config/{projectInfo.ini, ConfigCodeLibrary.ini}
//   Import/lumetra_kod_v33.txt
inline constexpr int64_t kSite1RawTime = 1707809357;  // 2024-02-13 07:29:17 UTC
inline constexpr int64_t kSite1DbTime = 1707812000;
inline constexpr int64_t kSite1ImageTime = 1707900000;

inline void MakeControllerRoot(const fs::path& root) {
  const fs::path site1 = root / "Project" / "site1";
  WriteTestFile(site1 / "Data" / "site1.raw", "raw bytes of site1\n");
  WriteTestFile(site1 / "Data" / "site1.rw5", "rw5 bytes of site1\n");
  WriteTestFile(site1 / "Data" / "notes.txt", "not a raw file\n");
  WriteTestFile(site1 / "surveydata.db", std::string("SQLite format 3\0", 16) + "db of site1");
  WriteTestFile(site1 / "Images" / "a.png", std::string(5000, 'a'));
  WriteTestFile(site1 / "Images" / "sub" / "b.png", std::string(3000, 'b'));
  SetMtime(site1 / "Data" / "site1.raw", kSite1RawTime);
  SetMtime(site1 / "Data" / "site1.rw5", kSite1RawTime - 60);
  SetMtime(site1 / "Data" / "notes.txt", kSite1RawTime - 120);
  SetMtime(site1 / "surveydata.db", kSite1DbTime);
  SetMtime(site1 / "Images" / "a.png", kSite1ImageTime);
  SetMtime(site1 / "Images" / "sub" / "b.png", kSite1ImageTime - 10);
  WriteTestFile(root / "Project" / "2024" / "site2" / "surveydata.db", "db of site2");
  fs::create_directories(root / "Project" / "2024" / "empty");
  WriteTestFile(root / "Config" / "projectInfo.ini",
                "site1,EOV,2024-02-13 08:29:17,2024-02-13 07:23:00\r\n"
                "site2,EOV,2024-03-04 09:20:41,2024-03-04 08:06:11\r\n"
                "gone,EOV,2025-01-01 00:00:00,2025-01-01 00:00:00\r\n");
  WriteTestFile(
      root / "Config" / "ConfigCodeLibrary.ini",
      "[CodeLibraryCount]=1\r\n[CodeLibraryName1]=Kódtábla\r\n[CodeLibraryPath1]=@/Import/lumetra_kod_v33.txt\r\n");
  WriteTestFile(root / "Import" / "lumetra_kod_v33.txt", "1,Épület\r\n2,Kerítés\r\n");
}

// A reply for the simulator to give instead of its own.
inline TSimReply Reply(int status, std::string body, std::string type = "application/json",
                       std::vector<std::pair<std::string, std::string>> headers = {}, uint64_t filler = 0) {
  TSimReply r;
  r.Status = status;
  r.Body = std::move(body);
  r.ContentType = std::move(type);
  r.Headers = std::move(headers);
  r.FillerBytes = filler;
  return r;
}

// The simulator on a free loopback port, serving `root`.
class Sim {
 public:
  explicit Sim(const fs::path& root, TSimOverride override = nullptr, std::string brandName = "Teszt Vezérlő") {
    TCompanionSimOptions options;
    options.Folder = root;
    options.Port = 0;
    options.BrandDisplayName = std::move(brandName);
    sim_ = std::make_unique<TCompanionSim>(options);
    if (override) sim_->SetOverride(std::move(override));
    started_ = sim_->Start();
  }
  bool started() const { return started_; }
  TNetworkEndpoint endpoint() const { return {"127.0.0.1", sim_->Port()}; }
  TFileSource source() const { return MakeNetworkSource("sim", endpoint()); }
  TCompanionSim& sim() { return *sim_; }

 private:
  std::unique_ptr<TCompanionSim> sim_;
  bool started_ = false;
};

// A loopback TCP server below HTTP. Each accepted connection is handed to
// `serve` on the server's thread; with no `serve` it listens and never
// accepts, so connections stand and nothing is ever answered.
class RawServer {
 public:
  explicit RawServer(std::function<void(int fd, const std::atomic<bool>& stop)> serve = nullptr)
      : serve_(std::move(serve)) {
#ifdef _WIN32
    WSADATA wsa{};
    WSAStartup(MAKEWORD(2, 2), &wsa);
    fd_ = static_cast<int>(::socket(AF_INET, SOCK_STREAM, 0));
#else
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
#endif
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
#ifdef _WIN32
    int len = sizeof addr;
#else
    socklen_t len = sizeof addr;
#endif
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(fd_, 16);
    if (serve_) thread_ = std::thread([this] { Loop(); });
  }
  ~RawServer() {
    stop_ = true;
#ifdef _WIN32
    ::shutdown(fd_, SD_BOTH);
    ::closesocket(fd_);
#else
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
#endif
    if (thread_.joinable()) thread_.join();
#ifdef _WIN32
    WSACleanup();
#endif
  }
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;
  uint16_t port() const { return port_; }
  TNetworkEndpoint endpoint() const { return {"127.0.0.1", port_}; }
  std::string url(const std::string& route) const { return "http://127.0.0.1:" + std::to_string(port_) + route; }

  // Reads the request head (up to the blank line).
  static void ReadRequest(int fd) {
    std::string head;
    char c = 0;
    while (head.size() < 65536 && ::recv(fd, &c, 1, 0) == 1) {
      head += c;
      if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0) break;
    }
  }
#ifdef _WIN32
  static void Send(int fd, const std::string& bytes) { ::send(fd, bytes.data(), static_cast<int>(bytes.size()), 0); }
#else
  static void Send(int fd, const std::string& bytes) { ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
#endif
  static void WaitForStop(const std::atomic<bool>& stop) {
    while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }

 private:
  void Loop() {
    while (!stop_) {
#ifdef _WIN32
      const SOCKET client = ::accept(fd_, nullptr, nullptr);
      if (client == INVALID_SOCKET) return;
      serve_(static_cast<int>(client), stop_);
      ::closesocket(client);
#else
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      serve_(client, stop_);
      ::close(client);
#endif
    }
  }

  std::function<void(int, const std::atomic<bool>&)> serve_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Every regular file below `folder`, as paths relative to it.
inline std::vector<std::string> FilesBelow(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) {
      const std::u8string relative = it->path().lexically_relative(folder).generic_u8string();
      out.emplace_back(relative.begin(), relative.end());
    }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace velmaro::test
