#include "sources/shell_item.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "common/errors.hpp"
#include "support/fake_shell_item.hpp"
#include "support/temp_dir.hpp"
#include "sources/phone_layout.hpp"

namespace velmaro {
namespace {

namespace fs = std::filesystem;
using test::FakeFile;
using test::FakeFolder;
using test::ItemAt;
using test::ReadTestFile;
using test::WriteTestFile;

std::vector<std::string> SortedNames(const TShellNodeArray& nodes) {
  std::vector<std::string> names;
  for (const TShellNode& node : nodes) names.push_back(node.Name + (node.IsFolder ? "/" : ""));
  std::sort(names.begin(), names.end());
  return names;
}

// Names of the files left in a folder (a failed or finished copy leaves no
// temporary file behind).
std::vector<std::string> FolderEntries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Bytes that differ at every position, so a misplaced piece shows.
std::string PatternBytes(size_t size) {
  std::string bytes(size, '\0');
  uint32_t x = 2463534242u;
  for (char& c : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x & 0xFF);
  }
  return bytes;
}

class ShellFolderTest : public ::testing::Test {
 protected:
  test::TempDir temp_;
  fs::path phone_ = temp_.path() / "phone";
};

TEST_F(ShellFolderTest, ItemsOfLocalFoldersAnswerThroughGio) {
  WriteTestFile(phone_ / "Internal storage" / "SingularPad" / "Project" / "site1" / "Data" / "a.raw", "x");
  WriteTestFile(phone_ / "Internal storage" / "notes.txt", "n");
  fs::create_directories(phone_ / "SD card");

  const TShellItemRef device = ItemAt(phone_);
  ASSERT_TRUE(device);
  EXPECT_EQ(GetItemDisplayName(device), "phone");
  EXPECT_EQ(SortedNames(ListShellChildren(device)), (std::vector<std::string>{"Internal storage/", "SD card/"}));

  const std::optional<TShellNode> storage = FindShellChild(device, "INTERNAL STORAGE");
  ASSERT_TRUE(storage);
  EXPECT_EQ(storage->Name, "Internal storage");
  EXPECT_TRUE(storage->IsFolder);
  EXPECT_EQ(SortedNames(ListShellChildren(storage->Item)), (std::vector<std::string>{"SingularPad/", "notes.txt"}));
  EXPECT_FALSE(FindShellChild(device, "Internal"));

  const std::optional<TShellNode> notes = FindShellChild(storage->Item, "Notes.TXT");
  ASSERT_TRUE(notes);
  EXPECT_FALSE(notes->IsFolder);
  EXPECT_TRUE(ListShellChildren(notes->Item).empty());

  EXPECT_EQ(GetItemFileSysPath(storage->Item), (phone_ / "Internal storage").string());
  const TShellItemRef parent = GetParentItem(storage->Item);
  ASSERT_TRUE(parent);
  EXPECT_EQ(GetItemDisplayName(parent), "phone");
  EXPECT_EQ(parent->Uri(), device->Uri());
}

TEST_F(ShellFolderTest, MissingPlacesAndNullItemsAreAbsorbed) {
  EXPECT_FALSE(ItemAt(phone_ / "nothing"));
  EXPECT_FALSE(ShellItemFromUri("not a uri"));
  EXPECT_FALSE(ShellItemFromUri((phone_ / "nothing").string()));  // a path is not a URI
  EXPECT_FALSE(ShellItemFromLocalPath((phone_ / "nothing").string()));
  EXPECT_FALSE(ShellItemFromLocalPath(""));
  EXPECT_TRUE(IsShellUri("mtp://Pixel_7/Internal%20storage"));
  EXPECT_TRUE(IsShellUri("file:///tmp"));
  EXPECT_FALSE(IsShellUri("/tmp/SingularPad"));
  EXPECT_FALSE(IsShellUri("SingularPad/Project"));
  EXPECT_FALSE(IsShellUri(""));

  const TShellItemRef none;
  EXPECT_TRUE(ListShellChildren(none).empty());
  EXPECT_FALSE(FindShellChild(none, "x"));
  EXPECT_EQ(GetItemDisplayName(none), "");
  EXPECT_FALSE(GetItemFileSysPath(none));
  EXPECT_FALSE(GetParentItem(none));
  EXPECT_FALSE(GetShellItemTime(none));
  EXPECT_FALSE(CopyShellItemToFile(none, (temp_.path() / "out").string()));

  // An item whose place vanished after it was found.
  WriteTestFile(phone_ / "gone" / "a.raw", "x");
  const TShellItemRef folder = ItemAt(phone_ / "gone");
  ASSERT_TRUE(folder);
  fs::remove_all(phone_ / "gone");
  EXPECT_TRUE(ListShellChildren(folder).empty());
  EXPECT_EQ(GetItemDisplayName(folder), "");
}

TEST_F(ShellFolderTest, TopOfTheTreeHasNoParent) {
  const TShellItemRef root = ShellItemFromUri("file:///");
  ASSERT_TRUE(root);
  EXPECT_FALSE(GetParentItem(root));
}

TEST_F(ShellFolderTest, FileTimeIsLocalTimeWithMilliseconds) {
  WriteTestFile(phone_ / "a.raw", "x");
  test::SetTestMtime(phone_ / "a.raw", 1718000000, 250000000);
  fs::create_directories(phone_ / "dir");

  const std::optional<TDateTime> time = GetShellItemTime(ItemAt(phone_ / "a.raw"));
  ASSERT_TRUE(time);
  EXPECT_NEAR(*time, DateTimeFromUnixLocal(1718000000) + 0.25 / 86400.0, 1e-9);
  // A folder has no stream and so no time.
  EXPECT_FALSE(GetShellItemTime(ItemAt(phone_ / "dir")));
}

TEST_F(ShellFolderTest, CopyStreamsTheWholeFileAndKeepsItsTime) {
  // Several 64 KiB reads and a short last piece.
  const std::string bytes = PatternBytes(3 * 65536 + 123);
  WriteTestFile(phone_ / "Data" / "big.raw", bytes);
  test::SetTestMtime(phone_ / "Data" / "big.raw", 1700000000, 123000000);
  const fs::path target = temp_.path() / "work" / "deep" / "er" / "big.raw";

  ASSERT_TRUE(CopyShellItemToFile(ItemAt(phone_ / "Data" / "big.raw"), target.string()));
  EXPECT_EQ(ReadTestFile(target), bytes);
  const struct timespec mtime = test::TestMtime(target);
  EXPECT_EQ(mtime.tv_sec, 1700000000);
  EXPECT_EQ(mtime.tv_nsec, 123000000);
  EXPECT_EQ(FolderEntries(target.parent_path()), std::vector<std::string>{"big.raw"});

  // A later copy replaces the file; an empty item gives an empty file.
  WriteTestFile(phone_ / "empty.raw");
  ASSERT_TRUE(CopyShellItemToFile(ItemAt(phone_ / "empty.raw"), target.string()));
  EXPECT_EQ(ReadTestFile(target), "");
}

TEST_F(ShellFolderTest, CopyOfSomethingUnreadableCreatesNothing) {
  fs::create_directories(phone_ / "folder");
  const fs::path target = temp_.path() / "work" / "x.raw";
  EXPECT_FALSE(CopyShellItemToFile(ItemAt(phone_ / "folder"), target.string()));
  EXPECT_FALSE(fs::exists(target.parent_path()));

  const test::TFakeRef locked = FakeFile("locked.raw", "data");
  locked->Unreadable = true;
  EXPECT_FALSE(CopyShellItemToFile(locked, target.string()));
  EXPECT_FALSE(fs::exists(target));
}

// A read that fails half-way must not pass for a complete file: the result is
// false and whatever was at the target stays as it was.
TEST_F(ShellFolderTest, ReadFailingHalfWayLeavesNoShortFile) {
  const fs::path folder = temp_.path() / "work";
  const test::TFakeRef item = FakeFile("a.raw", PatternBytes(200000), TShellTime{1700000000, 0});
  item->FailReadAfter = 70000;

  EXPECT_FALSE(CopyShellItemToFile(item, (folder / "new.raw").string()));
  EXPECT_TRUE(FolderEntries(folder).empty());

  WriteTestFile(folder / "old.raw", "earlier copy");
  EXPECT_FALSE(CopyShellItemToFile(item, (folder / "old.raw").string()));
  EXPECT_EQ(ReadTestFile(folder / "old.raw"), "earlier copy");
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"old.raw"});
}

TEST_F(ShellFolderTest, LocalFailuresReachTheCaller) {
  WriteTestFile(phone_ / "a.raw", "x");
  WriteTestFile(temp_.path() / "file", "in the way");
  EXPECT_THROW(CopyShellItemToFile(ItemAt(phone_ / "a.raw"), (temp_.path() / "file" / "a.raw").string()),
               TFileError);
  fs::create_directories(temp_.path() / "dir" / "a.raw");
  EXPECT_THROW(CopyShellItemToFile(ItemAt(phone_ / "a.raw"), (temp_.path() / "dir" / "a.raw").string()), TFileError);
  EXPECT_TRUE(fs::is_empty(temp_.path() / "dir" / "a.raw"));
  EXPECT_EQ(FolderEntries(temp_.path() / "dir"), std::vector<std::string>{"a.raw"});
}

TEST_F(ShellFolderTest, HandleIsUsedUpByItsFirstUnmarshal) {
  fs::create_directories(phone_ / "SingularPad");
  TShellItemStream stream;
  std::thread scan([&] { stream = MarshalShellItem(ItemAt(phone_ / "SingularPad")); });
  scan.join();
  ASSERT_TRUE(stream);

  const TShellItemRef item = UnmarshalShellItem(std::move(stream));
  EXPECT_FALSE(stream);  // NOLINT(bugprone-use-after-move): the handle is meant to be empty now
  ASSERT_TRUE(item);
  EXPECT_EQ(GetItemDisplayName(item), "SingularPad");
  EXPECT_FALSE(UnmarshalShellItem(std::move(stream)));

  EXPECT_FALSE(MarshalShellItem(nullptr));
  EXPECT_FALSE(UnmarshalShellItem(TShellItemStream()));
}

TEST_F(ShellFolderTest, HandleOfAVanishedFolderGivesNoItem) {
  fs::create_directories(phone_ / "SingularPad");
  TShellItemStream stream = MarshalShellItem(ItemAt(phone_ / "SingularPad"));
  fs::remove_all(phone_);
  EXPECT_FALSE(UnmarshalShellItem(std::move(stream)));

  const test::TFakeRef fake = FakeFolder("NAVTRON");
  TShellItemStream fakeStream = MarshalShellItem(fake);
  fake->Gone->store(true);
  EXPECT_FALSE(UnmarshalShellItem(std::move(fakeStream)));
}

TEST(LocalFileNameOfTest, NamesFromADeviceStayOneLocalName) {
  const struct {
    const char* Name;
    const char* Expected;
  } cases[] = {
      {"a.raw", "a.raw"},       {"", "_"},          {".", "_"},
      {"..", "_"},              {"../x", ".._x"},   {"a/b", "a_b"},
      {"..\\..\\x", ".._.._x"}, {"...", "..."},     {"Fotó 1.jpg", "Fotó 1.jpg"},
      {"/", "_"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(LocalFileNameOf(c.Name), c.Expected);
  }
}

TEST(ListPortableDevicesTest, OnlyDevicesWithoutLocalPathsAreListed) {
  // Whatever is mounted where the tests run, a plain disk never counts.
  for (const TShellNode& device : ListPortableDevices()) {
    SCOPED_TRACE(device.Name);
    EXPECT_TRUE(device.IsFolder);
    EXPECT_FALSE(GetItemFileSysPath(device.Item));
  }
}

}  // namespace
}  // namespace velmaro
