#pragma once
// In-memory device items for tests: a tree of folders and files with fixed
// enumeration order, names a real file system would refuse, reads that fail
// part-way and devices that go away.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sources/shell_item.hpp"

namespace velmaro::test {

class TFakeShellItem;
using TFakeRef = std::shared_ptr<TFakeShellItem>;

class TFakeShellItem final : public TShellItem {
 public:
  std::string Name;
  bool Folder = false;
  std::string Data;
  std::optional<TShellTime> Time;
  bool Unreadable = false;     // OpenRead fails
  int64_t FailReadAfter = -1;  // a read after this many bytes fails
  std::vector<TFakeRef> Kids;
  std::weak_ptr<TFakeShellItem> Up;
  // Set to true (on any item of a device built with Add) when the device "goes
  // away": handles made before no longer reach its items.
  std::shared_ptr<std::atomic<bool>> Gone = std::make_shared<std::atomic<bool>>(false);

  std::string DisplayName() const override { return Name; }

  TShellNodeArray Children() const override {
    TShellNodeArray nodes;
    for (const TFakeRef& kid : Kids) nodes.push_back({kid, kid->Name, kid->Folder});
    return nodes;
  }

  std::unique_ptr<TShellReadStream> OpenRead() const override {
    if (Folder || Unreadable) return nullptr;
    return std::make_unique<TStream>(Data, FailReadAfter, Time);
  }

  std::optional<TShellTime> ModifiedTime() const override { return Folder ? std::nullopt : Time; }
  TShellItemRef Parent() const override { return Up.lock(); }
  std::optional<std::string> FileSysPath() const override { return std::nullopt; }
  std::string Uri() const override { return "fake:///" + Name; }

  std::unique_ptr<TShellItemTicket> MakeTicket() const override {
    return std::make_unique<TTicket>(std::const_pointer_cast<TFakeShellItem>(Self()), Gone);
  }

 private:
  class TStream final : public TShellReadStream {
   public:
    TStream(std::string data, int64_t failAfter, std::optional<TShellTime> time)
        : data_(std::move(data)), failAfter_(failAfter), time_(time) {}
    int64_t Read(char* buffer, size_t size) override {
      if (failAfter_ >= 0 && static_cast<int64_t>(pos_) >= failAfter_) return -1;
      size_t n = std::min(size, data_.size() - pos_);
      if (failAfter_ >= 0) n = std::min(n, static_cast<size_t>(failAfter_) - pos_);
      std::memcpy(buffer, data_.data() + pos_, n);
      pos_ += n;
      return static_cast<int64_t>(n);
    }
    std::optional<TShellTime> ModifiedTime() override { return time_; }

   private:
    std::string data_;
    size_t pos_ = 0;
    int64_t failAfter_;
    std::optional<TShellTime> time_;
  };

  class TTicket final : public TShellItemTicket {
   public:
    TTicket(TFakeRef item, std::shared_ptr<std::atomic<bool>> gone) : item_(std::move(item)), gone_(std::move(gone)) {}
    TShellItemRef Redeem() override {
      TFakeRef item = std::exchange(item_, nullptr);
      return gone_->load() ? nullptr : item;
    }

   private:
    TFakeRef item_;
    std::shared_ptr<std::atomic<bool>> gone_;
  };

  std::shared_ptr<const TFakeShellItem> Self() const { return self_.lock(); }

 public:
  std::weak_ptr<TFakeShellItem> self_;
};

inline TFakeRef FakeFolder(std::string name) {
  auto item = std::make_shared<TFakeShellItem>();
  item->Name = std::move(name);
  item->Folder = true;
  item->self_ = item;
  return item;
}

inline TFakeRef FakeFile(std::string name, std::string data = std::string(),
                         std::optional<TShellTime> time = std::nullopt) {
  auto item = std::make_shared<TFakeShellItem>();
  item->Name = std::move(name);
  item->Data = std::move(data);
  item->Time = time;
  item->self_ = item;
  return item;
}

// Appends `child` to `parent` and gives the child back. Build a device from the
// top down: every item added shares the device's one "gone" flag.
inline TFakeRef Add(const TFakeRef& parent, TFakeRef child) {
  child->Up = parent;
  child->Gone = parent->Gone;
  parent->Kids.push_back(child);
  return child;
}

}  // namespace velmaro::test
