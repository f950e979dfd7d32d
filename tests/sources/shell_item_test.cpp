/*
 * Exercises the layer that reaches device storage as shell items. Tests build folder trees on
 * local disk shaped like a phone, reach them through ItemAt, and check several behaviours:
 * listing, case-insensitive child lookup, parents, file times, streamed copies to local files, and
 * one-shot handles that carry an item from one thread to another. Outside Windows the items answer
 * through GIO; on Windows they answer through the Shell namespace, with separate cases. Fake items
 * from the support code give failures a disk cannot, such as unreadable streams or reads that fail
 * part-way. Helpers sort names so that no result depends on enumeration order.
 */
#include "sources/shell_item.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "common/errors.hpp"
#include "platform/thread_init.hpp"
#include "sources/phone_layout.hpp"
#include "sources/shell_tree_copy.hpp"
#include "sources/software_detection.hpp"
#include "support/fake_shell_item.hpp"
#include "support/temp_dir.hpp"

#ifdef _WIN32
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>
#endif

namespace velmaro {
namespace {

namespace fs = std::filesystem;
using test::FakeFile;
using test::FakeFolder;
using test::ItemAt;
using test::ReadTestFile;
using test::WriteTestFile;

// Folders get a trailing slash so a folder and a file of the same name stay distinct. Sorting is
// by byte value, so a file "notes.txt" and a folder "SingularPad" give {"SingularPad/",
// "notes.txt"}, because 'S' sorts before 'n'.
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
  // The directory_iterator overload without an error_code throws if the folder is missing, so a
  // call here also asserts that the folder exists.
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Bytes that differ at every position, so a misplaced piece shows.
std::string PatternBytes(size_t size) {
  std::string bytes(size, '\0');
  // A fixed starting state makes the bytes depend only on the size.
  uint32_t x = 2463534242u;
  for (char& c : bytes) {
    // Three shift-and-xor steps advance the 32-bit state, and only its low byte is stored.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x & 0xFF);
  }
  return bytes;
}

class ShellFolderTest : public ::testing::Test {
 protected:
  const TThreadComInit com_;  // outlives every item of the test
  test::TempDir temp_;
  // This works only because temp_ is declared above and so is built first. Each test creates the
  // folders it needs below this path.
  fs::path phone_ = temp_.path() / "phone";
};

#ifndef _WIN32
TEST_F(ShellFolderTest, ItemsOfLocalFoldersAnswerThroughGio) {
  WriteTestFile(phone_ / "Internal storage" / "SingularPad" / "Project" / "site1" / "Data" / "a.raw", "x");
  WriteTestFile(phone_ / "Internal storage" / "notes.txt", "n");
  fs::create_directories(phone_ / "SD card");

  const TShellItemRef device = ItemAt(phone_);
  ASSERT_TRUE(device);
  EXPECT_EQ(GetItemDisplayName(device), "phone");
  EXPECT_EQ(SortedNames(ListShellChildren(device)), (std::vector<std::string>{"Internal storage/", "SD card/"}));

  // Lookup ignores case but returns the name as stored, so "INTERNAL STORAGE" yields "Internal
  // storage".
  const std::optional<TShellNode> storage = FindShellChild(device, "INTERNAL STORAGE");
  ASSERT_TRUE(storage);
  EXPECT_EQ(storage->Name, "Internal storage");
  EXPECT_TRUE(storage->IsFolder);
  EXPECT_EQ(SortedNames(ListShellChildren(storage->Item)), (std::vector<std::string>{"SingularPad/", "notes.txt"}));
  // A prefix of a name is not a match.
  EXPECT_FALSE(FindShellChild(device, "Internal"));

  const std::optional<TShellNode> notes = FindShellChild(storage->Item, "Notes.TXT");
  ASSERT_TRUE(notes);
  EXPECT_FALSE(notes->IsFolder);
  // Listing a file gives an empty list rather than a failure.
  EXPECT_TRUE(ListShellChildren(notes->Item).empty());

  EXPECT_EQ(GetItemFileSysPath(storage->Item), (phone_ / "Internal storage").string());
  // The parent is a new item object, so it is compared with the device item by Uri rather than by
  // pointer.
  const TShellItemRef parent = GetParentItem(storage->Item);
  ASSERT_TRUE(parent);
  EXPECT_EQ(GetItemDisplayName(parent), "phone");
  EXPECT_EQ(parent->Uri(), device->Uri());
}

// Each lookup on a missing place or a null reference returns an empty or false value; a throw
// anywhere here would fail the test.
TEST_F(ShellFolderTest, MissingPlacesAndNullItemsAreAbsorbed) {
  EXPECT_FALSE(ItemAt(phone_ / "nothing"));
  EXPECT_FALSE(ShellItemFromUri("not a uri"));
  EXPECT_FALSE(ShellItemFromUri((phone_ / "nothing").string()));  // a path is not a URI
  EXPECT_FALSE(ShellItemFromLocalPath((phone_ / "nothing").string()));
  EXPECT_FALSE(ShellItemFromLocalPath(""));
  // A scheme followed by a colon counts as a URI; absolute paths, relative paths and the empty
  // string do not.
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
  // The item object survives the removal, but it now lists no children and has an empty display
  // name.
  fs::remove_all(phone_ / "gone");
  EXPECT_TRUE(ListShellChildren(folder).empty());
  EXPECT_EQ(GetItemDisplayName(folder), "");
}

TEST_F(ShellFolderTest, TopOfTheTreeHasNoParent) {
  const TShellItemRef root = ShellItemFromUri("file:///");
  ASSERT_TRUE(root);
  // Walking up from the filesystem root ends here with a null parent.
  EXPECT_FALSE(GetParentItem(root));
}

TEST_F(ShellFolderTest, FileTimeIsLocalTimeWithMilliseconds) {
  WriteTestFile(phone_ / "a.raw", "x");
  // The arguments are seconds and nanoseconds, so the file time is 1718000000.25 s.
  test::SetTestMtime(phone_ / "a.raw", 1718000000, 250000000);
  fs::create_directories(phone_ / "dir");

  const std::optional<TDateTime> time = GetShellItemTime(ItemAt(phone_ / "a.raw"));
  ASSERT_TRUE(time);
  // TDateTime counts days, so 0.25 s adds 0.25/86400 ≈ 2.9e-6. The 1e-9 tolerance is below one
  // millisecond (≈1.16e-8 days), so losing the fraction would fail.
  EXPECT_NEAR(*time, DateTimeFromUnixLocal(1718000000) + 0.25 / 86400.0, 1e-9);
  // A folder has no stream and so no time.
  EXPECT_FALSE(GetShellItemTime(ItemAt(phone_ / "dir")));
}

TEST_F(ShellFolderTest, CopyStreamsTheWholeFileAndKeepsItsTime) {
  // Several 64 KiB reads and a short last piece.
  const std::string bytes = PatternBytes(3 * 65536 + 123);
  WriteTestFile(phone_ / "Data" / "big.raw", bytes);
  test::SetTestMtime(phone_ / "Data" / "big.raw", 1700000000, 123000000);
  // None of the three folders above the target exist yet, so the copy must create them.
  const fs::path target = temp_.path() / "work" / "deep" / "er" / "big.raw";

  ASSERT_TRUE(CopyShellItemToFile(ItemAt(phone_ / "Data" / "big.raw"), target.string()));
  EXPECT_EQ(ReadTestFile(target), bytes);
  const struct timespec mtime = test::TestMtime(target);
  // The copy carries the source's modification time down to the nanosecond.
  EXPECT_EQ(mtime.tv_sec, 1700000000);
  EXPECT_EQ(mtime.tv_nsec, 123000000);
  EXPECT_EQ(FolderEntries(target.parent_path()), std::vector<std::string>{"big.raw"});

  // A later copy replaces the file; an empty item gives an empty file.
  WriteTestFile(phone_ / "empty.raw");
  ASSERT_TRUE(CopyShellItemToFile(ItemAt(phone_ / "empty.raw"), target.string()));
  EXPECT_EQ(ReadTestFile(target), "");
}
#endif

TEST_F(ShellFolderTest, CopyOfSomethingUnreadableCreatesNothing) {
  fs::create_directories(phone_ / "folder");
  const fs::path target = temp_.path() / "work" / "x.raw";
  // Copying a folder fails before any write, so even the target's parent folder is not created.
  EXPECT_FALSE(CopyShellItemToFile(ItemAt(phone_ / "folder"), target.string()));
  EXPECT_FALSE(fs::exists(target.parent_path()));

  const test::TFakeRef locked = FakeFile("locked.raw", "data");
  // The fake refuses to open a stream, and no target file may appear.
  locked->Unreadable = true;
  EXPECT_FALSE(CopyShellItemToFile(locked, target.string()));
  EXPECT_FALSE(fs::exists(target));
}

// A read that fails half-way must not pass for a complete file: the result is
// false and whatever was at the target stays as it was.
TEST_F(ShellFolderTest, ReadFailingHalfWayLeavesNoShortFile) {
  const fs::path folder = temp_.path() / "work";
  const test::TFakeRef item = FakeFile("a.raw", PatternBytes(200000), TShellTime{1700000000, 0});
  // The fake's read fails after 70000 bytes, which is past the first 65536-byte read, so data has
  // already arrived when the error comes.
  item->FailReadAfter = 70000;

  EXPECT_FALSE(CopyShellItemToFile(item, (folder / "new.raw").string()));
  // The folder exists, since FolderEntries would throw otherwise, but it holds nothing.
  EXPECT_TRUE(FolderEntries(folder).empty());

  WriteTestFile(folder / "old.raw", "earlier copy");
  // An existing target is replaced only when the whole read succeeds.
  EXPECT_FALSE(CopyShellItemToFile(item, (folder / "old.raw").string()));
  EXPECT_EQ(ReadTestFile(folder / "old.raw"), "earlier copy");
  EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"old.raw"});
}

#ifndef _WIN32
// Failures on the local side throw TFileError, unlike device-side failures, which return false.
TEST_F(ShellFolderTest, LocalFailuresReachTheCaller) {
  WriteTestFile(phone_ / "a.raw", "x");
  WriteTestFile(temp_.path() / "file", "in the way");
  // Here a regular file sits where the target's parent folder should be.
  EXPECT_THROW(CopyShellItemToFile(ItemAt(phone_ / "a.raw"), (temp_.path() / "file" / "a.raw").string()), TFileError);
  fs::create_directories(temp_.path() / "dir" / "a.raw");
  // Here the target name is taken by a folder, which must be left empty and untouched with nothing
  // beside it.
  EXPECT_THROW(CopyShellItemToFile(ItemAt(phone_ / "a.raw"), (temp_.path() / "dir" / "a.raw").string()), TFileError);
  EXPECT_TRUE(fs::is_empty(temp_.path() / "dir" / "a.raw"));
  EXPECT_EQ(FolderEntries(temp_.path() / "dir"), std::vector<std::string>{"a.raw"});
}
#endif

TEST_F(ShellFolderTest, HandleIsUsedUpByItsFirstUnmarshal) {
  fs::create_directories(phone_ / "SingularPad");
  TShellItemStream stream;
  std::thread scan([&] {
    const TThreadComInit com;
    // The worker sets up its own thread init before making items, because it ends before the
    // handle is used.
    stream = MarshalShellItem(ItemAt(phone_ / "SingularPad"));
  });
  scan.join();
  ASSERT_TRUE(stream);

  // Unmarshalling moves the handle's content out, so the handle cannot be redeemed twice.
  const TShellItemRef item = UnmarshalShellItem(std::move(stream));
  EXPECT_FALSE(stream);  // NOLINT(bugprone-use-after-move): the handle is meant to be empty now
  ASSERT_TRUE(item);
  EXPECT_EQ(GetItemDisplayName(item), "SingularPad");
  EXPECT_FALSE(UnmarshalShellItem(std::move(stream)));

  // A null item gives an empty handle, and an empty handle gives a null item.
  EXPECT_FALSE(MarshalShellItem(nullptr));
  EXPECT_FALSE(UnmarshalShellItem(TShellItemStream()));
}

TEST_F(ShellFolderTest, HandleOfAVanishedFolderGivesNoItem) {
  fs::create_directories(phone_ / "SingularPad");
  TShellItemStream stream = MarshalShellItem(ItemAt(phone_ / "SingularPad"));
  // The handle remains, but the folder behind it is gone by the time it is redeemed.
  fs::remove_all(phone_);
  EXPECT_FALSE(UnmarshalShellItem(std::move(stream)));

  const test::TFakeRef fake = FakeFolder("NAVTRON");
  TShellItemStream fakeStream = MarshalShellItem(fake);
  // The flag is set after marshalling, so it is the unmarshal step that has to notice the item no
  // longer answers.
  fake->Gone->store(true);
  EXPECT_FALSE(UnmarshalShellItem(std::move(fakeStream)));
}

#ifdef _WIN32
// The Shell namespace over folders of the local disk laid out like a phone:
// the same items, children, streams and times as a portable device gives,
// through whichever route the Shell serves.

// The same file or folder, however the two paths spell it.
bool SamePlace(const std::optional<std::string>& shellPath, const fs::path& path) {
  // An item without a file system path never matches.
  if (!shellPath) return false;
  std::error_code ec;
  // The string is read as UTF-8 through u8string so non-ASCII names convert correctly. The
  // error_code overload makes a missing path compare false instead of throwing.
  return fs::equivalent(fs::path(std::u8string(shellPath->begin(), shellPath->end())), path, ec);
}

TEST_F(ShellFolderTest, ItemsOfLocalFoldersAnswerThroughTheShell) {
  WriteTestFile(phone_ / "Internal storage" / "SingularPad" / "Project" / "site1" / "Data" / "a.raw", "x");
  WriteTestFile(phone_ / "Internal storage" / "notes.txt", "n");
  // A non-ASCII name checks that names survive the round trip through the Shell as UTF-8.
  WriteTestFile(phone_ / "Internal storage" / u8"Mérés 1.raw", "m");
  fs::create_directories(phone_ / "SD card");

  const TShellItemRef device = ItemAt(phone_);
  ASSERT_TRUE(device);
  EXPECT_EQ(GetItemDisplayName(device), "phone");
  EXPECT_EQ(SortedNames(ListShellChildren(device)), (std::vector<std::string>{"Internal storage/", "SD card/"}));

  const std::optional<TShellNode> storage = FindShellChild(device, "INTERNAL STORAGE");
  ASSERT_TRUE(storage);
  EXPECT_EQ(storage->Name, "Internal storage");
  EXPECT_TRUE(storage->IsFolder);
  // Ordinary folders and files are never flagged IsOther.
  EXPECT_FALSE(storage->IsOther);
  // A known extension (".txt") is part of the name, as on the device.
  EXPECT_EQ(SortedNames(ListShellChildren(storage->Item)),
            (std::vector<std::string>{"Mérés 1.raw", "SingularPad/", "notes.txt"}));
  EXPECT_FALSE(FindShellChild(device, "Internal"));

  const std::optional<TShellNode> notes = FindShellChild(storage->Item, "Notes.TXT");
  ASSERT_TRUE(notes);
  EXPECT_FALSE(notes->IsFolder);
  EXPECT_FALSE(notes->IsOther);
  EXPECT_TRUE(ListShellChildren(notes->Item).empty());
  EXPECT_EQ(GetItemDisplayName(notes->Item), "notes.txt");

  EXPECT_TRUE(SamePlace(GetItemFileSysPath(storage->Item), phone_ / "Internal storage"));
  const TShellItemRef parent = GetParentItem(storage->Item);
  ASSERT_TRUE(parent);
  EXPECT_EQ(GetItemDisplayName(parent), "phone");
  EXPECT_EQ(parent->Uri(), device->Uri());

  // Detection over Shell items finds the one software folder, two levels below the device item.
  const TDetectedSoftwareEntryArray found = DetectSoftwareOnDevice(device);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].Software, TSupportedSoftware::SingularPad);
  EXPECT_EQ(GetItemDisplayName(found[0].Folder), "SingularPad");
}

// Parsing names that start with "::" or "shell:", and file URIs, count as URIs. Drive paths, a
// bare drive, UNC paths and relative paths do not.
TEST_F(ShellFolderTest, ParsingNamesAndMissingPlaces) {
  const struct {
    const char* Text;
    bool IsUri;
  } cases[] = {
      {"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}", true},
      {"::{20D04FE0-3AEA-1069-A2D8-08002B30309D}\\\\?\\usb#vid_04e8&pid_6860#{6ac27878}\\SID-{10001}", true},
      {"shell:MyComputerFolder", true},
      {"file:///C:/x", true},
      {"C:\\Users\\x", false},
      {"c:", false},
      {"\\\\server\\share", false},
      {"SingularPad\\Project", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(IsShellUri(c.Text), c.IsUri);
  }

  EXPECT_FALSE(ItemAt(phone_ / "nothing"));
  EXPECT_FALSE(ShellItemFromUri(test::Utf8Path(temp_.path())));  // a path is not a parsing name here
  EXPECT_FALSE(ShellItemFromUri("::{00000000-0000-0000-0000-000000000000}"));
  EXPECT_FALSE(ShellItemFromLocalPath(""));
  EXPECT_TRUE(ShellItemFromUri("::{20D04FE0-3AEA-1069-A2D8-08002B30309D}"));

  // An item whose place vanished after it was found.
  WriteTestFile(phone_ / "gone" / "a.raw", "x");
  const TShellItemRef folder = ItemAt(phone_ / "gone");
  ASSERT_TRUE(folder);
  fs::remove_all(phone_ / "gone");
  EXPECT_TRUE(ListShellChildren(folder).empty());
  EXPECT_EQ(GetItemDisplayName(folder), "");
}

TEST_F(ShellFolderTest, TimesAndCopiesThroughTheShell) {
  const std::string bytes = PatternBytes(3 * 65536 + 123);
  WriteTestFile(phone_ / "Data" / "big.raw", bytes);
  // The file time is 1700000000 s plus 123456700 ns.
  test::SetTestMtime(phone_ / "Data" / "big.raw", 1700000000, 123456700);
  const fs::path target = temp_.path() / "work" / "deep" / "big.raw";

  const TShellItemRef item = ItemAt(phone_ / "Data" / "big.raw");
  const std::optional<TDateTime> time = GetShellItemTime(item);
  ASSERT_TRUE(time);
  // The returned time keeps whole milliseconds, 0.123 s. Keeping the extra 0.4567 ms (≈5.3e-9
  // days) would exceed the 1e-9 tolerance.
  EXPECT_NEAR(*time, DateTimeFromUnixLocal(1700000000) + 0.123 / 86400.0, 1e-9);
  EXPECT_FALSE(GetShellItemTime(ItemAt(phone_ / "Data")));  // a folder has no stream

  ASSERT_TRUE(CopyShellItemToFile(item, test::Utf8Path(target)));
  EXPECT_EQ(ReadTestFile(target), bytes);
  // The copied file's time keeps the full 123456700 ns, which is a whole number of 100 ns units.
  EXPECT_EQ(test::TestMtime(target), (std::pair<int64_t, int32_t>{1700000000, 123456700}));
  EXPECT_EQ(FolderEntries(target.parent_path()), std::vector<std::string>{"big.raw"});

  // As with the GIO items, a folder gives no stream, so no target file is created.
  EXPECT_FALSE(CopyShellItemToFile(ItemAt(phone_ / "Data"), test::Utf8Path(temp_.path() / "work" / "x.raw")));
  EXPECT_FALSE(fs::exists(temp_.path() / "work" / "x.raw"));
}

// A project folder copied whole, as for the images export: every name and
// file time arrives, and the newest time is the folder's.
TEST_F(ShellFolderTest, TreeCopyThroughTheShellKeepsNamesAndTimes) {
  const fs::path project = phone_ / "SingularPad" / "Project" / "site1";
  WriteTestFile(project / "Data" / "a.raw", "raw");
  WriteTestFile(project / "Images" / u8"kép 1.jpg", "jpg");
  WriteTestFile(project / "surveydata.db", "db");
  test::SetTestMtime(project / "Data" / "a.raw", 1700000000);
  test::SetTestMtime(project / "Images" / u8"kép 1.jpg", 1710000000, 500000000);
  test::SetTestMtime(project / "surveydata.db", 1705000000);
  const fs::path target = temp_.path() / "copy";

  // The result is the newest time among the copied files: 1710000000.5 s, from the image.
  const TDateTime newest = CopyShellTree(ItemAt(project), test::Utf8Path(target));
  EXPECT_NEAR(newest, DateTimeFromUnixLocal(1710000000) + 0.5 / 86400.0, 1e-9);
  EXPECT_EQ(ReadTestFile(target / "Data" / "a.raw"), "raw");
  EXPECT_EQ(ReadTestFile(target / "Images" / u8"kép 1.jpg"), "jpg");
  EXPECT_EQ(ReadTestFile(target / "surveydata.db"), "db");
  EXPECT_EQ(test::TestMtime(target / "Images" / u8"kép 1.jpg"), (std::pair<int64_t, int32_t>{1710000000, 500000000}));
  // A copied folder gets the time of its newest file; Data holds only a.raw, so its time is
  // 1700000000.
  EXPECT_EQ(test::TestMtime(target / "Data").first, 1700000000);
}

// The routes a phone's Shell extension serves. Where this Shell cannot take
// them (wine 8 binds neither), the items above came through the parent's
// IShellFolder and the file's path instead, which is what these cases say.
TEST_F(ShellFolderTest, ItemsBindToEnumeratorsAndStreams) {
  WriteTestFile(phone_ / "a.raw", "abc");
  fs::create_directories(phone_ / "sub");
  IShellItem* folder = nullptr;
  const std::wstring folderName = phone_.wstring();
  ASSERT_GE(
      ::SHCreateItemFromParsingName(folderName.c_str(), nullptr, IID_IShellItem, reinterpret_cast<void**>(&folder)), 0);
  IEnumShellItems* children = nullptr;
  const HRESULT enumResult =
      folder->BindToHandler(nullptr, BHID_EnumItems, IID_IEnumShellItems, reinterpret_cast<void**>(&children));
  IShellItem* file = nullptr;
  const std::wstring fileName = (phone_ / "a.raw").wstring();
  ::SHCreateItemFromParsingName(fileName.c_str(), nullptr, IID_IShellItem, reinterpret_cast<void**>(&file));
  IStream* stream = nullptr;
  const HRESULT streamResult =
      file != nullptr ? file->BindToHandler(nullptr, BHID_Stream, IID_IStream, reinterpret_cast<void**>(&stream))
                      : E_FAIL;
  // Every interface is released before the possible skip, because GTEST_SKIP returns from the test
  // body.
  if (children != nullptr) children->Release();
  if (stream != nullptr) stream->Release();
  if (file != nullptr) file->Release();
  folder->Release();
  if (enumResult < 0 || streamResult < 0)
    GTEST_SKIP() << "this Shell cannot bind an item to BHID_EnumItems (" << std::hex << enumResult
                 << ") or BHID_Stream (" << streamResult
                 << "); children and data came through IShellFolder::EnumObjects and the file's path";
  EXPECT_EQ(SortedNames(ListShellChildren(ItemAt(phone_))), (std::vector<std::string>{"a.raw", "sub/"}));
  std::unique_ptr<TShellReadStream> read = ItemAt(phone_ / "a.raw")->OpenRead();
  ASSERT_TRUE(read);
  char buffer[8] = {};
  // Read returns the count of bytes actually read, 3, even though the buffer holds 8.
  EXPECT_EQ(read->Read(buffer, sizeof buffer), 3);
  EXPECT_EQ(std::string(buffer, 3), "abc");
}

// The device scan marshals on its own thread and ends; the window redeems.
TEST_F(ShellFolderTest, HandleFromAnEndedThreadReachesTheFolder) {
  WriteTestFile(phone_ / "SingularPad" / "Project" / "p" / "Data" / "a.raw", "x");
  TShellItemStream handle;
  TShellItemStream unused;
  std::thread scan([&] {
    const TThreadComInit com;
    handle = MarshalShellItem(ItemAt(phone_ / "SingularPad"));
    // A second handle, made on the same ended thread, is left unredeemed until the end of the
    // test.
    unused = MarshalShellItem(ItemAt(phone_ / "SingularPad" / "Project"));
  });
  scan.join();
  ASSERT_TRUE(handle);
  // The handle is redeemed after the thread that made it has joined.
  const TShellItemRef folder = UnmarshalShellItem(std::move(handle));
  ASSERT_TRUE(folder);
  EXPECT_EQ(GetItemDisplayName(folder), "SingularPad");
  EXPECT_TRUE(SamePlace(GetItemFileSysPath(folder), phone_ / "SingularPad"));
  EXPECT_EQ(SortedNames(ListShellChildren(folder)), std::vector<std::string>{"Project/"});
  unused = TShellItemStream();  // a handle nobody redeems is let go
}
#endif

// Each device name becomes exactly one local name. Empty, ".", ".." and all-dot names become
// underscores. Separators and the characters ':', '?', '*', CR and LF each become '_'. A trailing
// dot or space is replaced. Reserved device names, in any case, get a leading '_'. In "../x" only
// the separator changes, giving ".._x".
TEST(LocalFileNameOfTest, NamesFromADeviceStayOneLocalName) {
  const struct {
    const char* Name;
    const char* Expected;
  } cases[] = {
      {"a.raw", "a.raw"},
      {"", "_"},
      {".", "_"},
      {"..", "_"},
      {"../x", ".._x"},
      {"a/b", "a_b"},
      {"..\\..\\x", ".._.._x"},
      {"...", "___"},
      {"Fotó 1.jpg", "Fotó 1.jpg"},
      {"/", "_"},
      {"a:b", "a_b"},
      {"k?p*.jpg", "k_p_.jpg"},
      {"x.raw.", "x.raw_"},
      {"x ", "x_"},
      {"NUL.raw", "_NUL.raw"},
      {"lpt1", "_lpt1"},
      {"\r\n", "__"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(LocalFileNameOf(c.Name), c.Expected);
  }
}

}  // namespace
}  // namespace velmaro
