// Shell items handed from one thread to another, and the bounded wait for a
// device that may not answer.
#include <gtest/gtest.h>

#include <windows.h>
// After windows.h, which they build on.
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/thread_init.hpp"
#include "platform/win32/shell_item_com.hpp"
#include "support/same_place_win32.hpp"

namespace velmaro::win32 {
namespace {

namespace fs = std::filesystem;

using test::SamePlace;

IShellItem* ItemOf(const fs::path& path) {
  IShellItem* item = nullptr;
  if (FAILED(::SHCreateItemFromParsingName(path.wstring().c_str(), nullptr, IID_PPV_ARGS(&item)))) return nullptr;
  return item;
}

IStream* Marshalled(IShellItem* item) {
  IStream* stream = nullptr;
  if (FAILED(::CoMarshalInterThreadInterfaceInStream(IID_IShellItem, item, &stream))) return nullptr;
  return stream;
}

// A device whose items do not rebuild from their ID list is still reached
// through the item the scan handed over.
TEST(ShellHandover, TheHandedOverItemServesWhenTheIdListDoesNot) {
  const TThreadComInit com;
  const fs::path folder = fs::temp_directory_path();
  IShellItem* item = ItemOf(folder);
  ASSERT_NE(item, nullptr);

  const TShellItemRef handedOver = RedeemHandedOverItem(Marshalled(item), {});
  ASSERT_TRUE(handedOver);
  ASSERT_TRUE(handedOver->FileSysPath());
  EXPECT_TRUE(SamePlace(fs::u8path(*handedOver->FileSysPath()), folder));

  EXPECT_FALSE(RedeemHandedOverItem(nullptr, {})) << "nothing handed over";
  const TShellItemRef wrapped = ShellItemOfComItem(item);
  ASSERT_TRUE(wrapped);
  EXPECT_TRUE(wrapped->FileSysPath());
  EXPECT_FALSE(ShellItemOfComItem(nullptr));
  item->Release();
}

// A handed-over folder of a local disk that is gone by the time it arrives
// gives no item, whether or not its ID list came along.
TEST(ShellHandover, AVanishedLocalFolderGivesNoItem) {
  const TThreadComInit com;
  const fs::path folder = fs::temp_directory_path() / "velmaro-handover-vanished";
  for (const bool withIdList : {false, true}) {
    SCOPED_TRACE(withIdList ? "with its ID list" : "without an ID list");
    fs::create_directories(folder);
    IShellItem* item = ItemOf(folder);
    ASSERT_NE(item, nullptr);
    std::vector<BYTE> idList;
    if (withIdList) {
      PIDLIST_ABSOLUTE list = nullptr;
      ASSERT_TRUE(SUCCEEDED(::SHGetIDListFromObject(item, &list)));
      const BYTE* bytes = reinterpret_cast<const BYTE*>(list);
      idList.assign(bytes, bytes + ::ILGetSize(list));
      ::CoTaskMemFree(list);
    }
    IStream* stream = Marshalled(item);
    item->Release();
    fs::remove_all(folder);
    EXPECT_FALSE(RedeemHandedOverItem(stream, idList));
  }
}

TEST(ShellHandover, AnswersAreWaitedForOnlySoLong) {
  using namespace std::chrono_literals;
  const struct {
    const char* name;
    std::function<bool()> question;
    bool answer;
  } cases[] = {
      {"yes", [] { return true; }, true},
      {"no", [] { return false; }, false},
      {"an error", []() -> bool { throw std::runtime_error("device gone"); }, false},
      {"too late",
       [] {
         std::this_thread::sleep_for(20s);
         return true;
       },
       false},
  };
  // A prompt answer gets a limit that a loaded machine still meets in time
  // (starting the asking thread is part of it); one that never comes in time
  // is given up on after that same limit, long before the answer.
  constexpr auto kLimit = 3s;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(AnswerWithin(c.question, kLimit), c.answer);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kLimit + 5s);
  }
}

}  // namespace
}  // namespace velmaro::win32
