/*
 * Checks how supported software is recognised and located. Folder names are matched against a
 * table without regard to case. Device scans look at the device item and its storages. Scans turn
 * into rows carrying marshalled folder handles. A chosen path or item is walked up to a software
 * folder that is either the item itself or one of its seven nearest ancestors. Trees are built on
 * local disk and reached through test::ItemAt, and fake folders cover device items that have no
 * file path.
 */
#include "sources/software_detection.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "support/fake_shell_item.hpp"
#include "support/temp_dir.hpp"
#include "sources/phone_layout.hpp"

// Over folders reached through GIO; the Shell items of Windows have their own
// cases in shell_item_test.cpp.
#ifndef _WIN32
namespace velmaro {
namespace {

namespace fs = std::filesystem;
using test::ItemAt;

// Only the exact folder name in any letter case matches. Inner or trailing spaces, other
// spellings, an accented letter and the empty string give None.
TEST(SoftwareNamesTest, FolderNamesAreMatchedWithoutCase) {
  const struct {
    const char* Folder;
    TSupportedSoftware Expected;
  } cases[] = {
      {"SingularPad", TSupportedSoftware::SingularPad}, {"singularpad", TSupportedSoftware::SingularPad},
      {"DiMapPro", TSupportedSoftware::DiMapPro},       {"MERIDIANGNSS", TSupportedSoftware::MeridianGNSS},
      {"forgeo", TSupportedSoftware::MeRTeK},           {"NAVTRON", TSupportedSoftware::Navtron},
      {"Navtron", TSupportedSoftware::Navtron},         {"DiMap Pro", TSupportedSoftware::None},
      {"M-Survey", TSupportedSoftware::None},           {"", TSupportedSoftware::None},
      {"SingularPad ", TSupportedSoftware::None},       {"FORGEÓ", TSupportedSoftware::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Folder);
    EXPECT_EQ(SoftwareByFolderName(c.Folder), c.Expected);
  }
}

TEST(SoftwareNamesTest, TableOfNames) {
  EXPECT_EQ(SupportedSoftwareList(), "SingularPad, DiMap Pro, M-Survey, MéRTéK, Navtron Flow");
  // An entry's folder name and its display name can differ.
  EXPECT_EQ(SoftwareFolderName(TSupportedSoftware::MeRTeK), "FORGEO");
  EXPECT_EQ(SoftwareDisplayName(TSupportedSoftware::MeRTeK), "MéRTéK");
  EXPECT_EQ(SoftwareFolderName(TSupportedSoftware::MeridianGNSS), "MeridianGNSS");
  EXPECT_EQ(SoftwareDisplayName(TSupportedSoftware::MeridianGNSS), "M-Survey");
  EXPECT_EQ(SoftwareFolderName(TSupportedSoftware::None), "");
  EXPECT_EQ(SoftwareDisplayName(TSupportedSoftware::None), "");
  // A value outside the enum's named members gives an empty name rather than failing.
  EXPECT_EQ(SoftwareDisplayName(static_cast<TSupportedSoftware>(200)), "");
}

class DeviceDetectionTest : public ::testing::Test {
 protected:
  test::TempDir temp_;
  fs::path phone_ = temp_.path() / "Phone";
};

// The scan looks at folders directly inside each storage. A duplicate found in a later storage is
// dropped, so each software appears once.
TEST_F(DeviceDetectionTest, EachSoftwareOnceWhereItIsSeenFirst) {
  fs::create_directories(phone_ / "Internal storage" / "FORGEO");
  fs::create_directories(phone_ / "Internal storage" / "SingularPad");
  fs::create_directories(phone_ / "SD card" / "singularpad");
  fs::create_directories(phone_ / "SD card" / "Documents" / "NAVTRON");  // too deep for a device scan
  fs::create_directories(phone_ / "SD card" / "DiMapPro");

  const TShellItemRef device = ItemAt(phone_);
  const TDetectedSoftwareEntryArray entries = DetectSoftwareOnDevice(device);

  // The storage enumerated first supplies SingularPad.
  std::string firstStorage;
  // Storages are not enumerated in a fixed order, so the test finds out which storage came first.
  for (const TShellNode& node : ListShellChildren(device))
    if (node.IsFolder && firstStorage.empty()) firstStorage = node.Name;
  const bool internalFirst = firstStorage == "Internal storage";

  std::vector<TSupportedSoftware> found;
  for (const TDetectedSoftwareEntry& entry : entries) {
    found.push_back(entry.Software);
    ASSERT_TRUE(entry.Folder);
  }
  // Within one place the table order holds.
  const std::vector<TSupportedSoftware> expected =
      internalFirst ? std::vector<TSupportedSoftware>{TSupportedSoftware::SingularPad, TSupportedSoftware::MeRTeK,
                                                      TSupportedSoftware::DiMapPro}
                    : std::vector<TSupportedSoftware>{TSupportedSoftware::SingularPad, TSupportedSoftware::DiMapPro,
                                                      TSupportedSoftware::MeRTeK};
  EXPECT_EQ(found, expected);
  // The kept duplicate is the one from the first storage.
  EXPECT_EQ(GetItemDisplayName(GetParentItem(entries[0].Folder)), firstStorage);
}

TEST_F(DeviceDetectionTest, SoftwareInTheDeviceItemItselfComesFirst) {
  fs::create_directories(phone_ / "NAVTRON");
  fs::create_directories(phone_ / "Internal storage" / "SingularPad");
  fs::create_directories(phone_ / "Internal storage" / "NAVTRON");
  // Folders directly in the device item are checked before any storage, and the NAVTRON folder
  // inside the storage is then dropped as a duplicate.
  const TDetectedSoftwareEntryArray entries = DetectSoftwareOnDevice(ItemAt(phone_));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].Software, TSupportedSoftware::Navtron);
  EXPECT_EQ(GetItemFileSysPath(entries[0].Folder), (phone_ / "NAVTRON").string());
  EXPECT_EQ(entries[1].Software, TSupportedSoftware::SingularPad);
}

TEST_F(DeviceDetectionTest, ScanGivesARowPerSoftwareAndOneForAnUnsupportedDevice) {
  fs::create_directories(phone_ / "Internal storage" / "SingularPad");
  fs::create_directories(phone_ / "Internal storage" / "MeridianGNSS");
  const fs::path camera = temp_.path() / "Camera";
  fs::create_directories(camera / "DCIM");

  // The provider returns the device nodes; each node's name becomes the row name.
  const TDeviceProvider provider = [&] {
    return TShellNodeArray{{ItemAt(phone_), "Pixel 7", true}, {ItemAt(camera), "Camera", true}};
  };
  // There is one row per software found on a device, plus a single row with None and no handle for
  // a device where nothing is found.
  TDetectedDeviceArray rows = ScanDevices(provider);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].Name, "Pixel 7");
  EXPECT_EQ(rows[0].Software, TSupportedSoftware::SingularPad);
  EXPECT_EQ(rows[1].Name, "Pixel 7");
  EXPECT_EQ(rows[1].Software, TSupportedSoftware::MeridianGNSS);
  EXPECT_EQ(rows[2].Name, "Camera");
  EXPECT_EQ(rows[2].Software, TSupportedSoftware::None);
  EXPECT_FALSE(rows[2].FolderStream);

  // The row's handle is redeemed once and is empty afterwards.
  const TShellItemRef folder = UnmarshalShellItem(std::move(rows[1].FolderStream));
  ASSERT_TRUE(folder);
  EXPECT_EQ(GetItemDisplayName(folder), "MeridianGNSS");
  EXPECT_FALSE(rows[1].FolderStream);  // NOLINT(bugprone-use-after-move)
}

TEST_F(DeviceDetectionTest, NoDeviceGivesNoRows) {
  EXPECT_TRUE(ScanDevices([] { return TShellNodeArray{}; }).empty());
  // A default-constructed provider gives no rows instead of throwing.
  EXPECT_TRUE(ScanDevices(TDeviceProvider()).empty());
  // An item that no longer answers is a device without software.
  const TDetectedDeviceArray rows = ScanDevices([] { return TShellNodeArray{{nullptr, "Gone", true}}; });
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].Software, TSupportedSoftware::None);
}

TEST(DetectSoftwareFromPathTest, TheFolderOrOneOfSevenAncestors) {
  const struct {
    const char* Path;
    TSupportedSoftware Software;
    const char* Root;
  } cases[] = {
      {"/home/u/SingularPad/Project/site1", TSupportedSoftware::SingularPad, "/home/u/SingularPad"},
      {"/home/u/SingularPad/", TSupportedSoftware::SingularPad, "/home/u/SingularPad"},
      {"/media/x/forgeo/Project", TSupportedSoftware::MeRTeK, "/media/x/forgeo"},
      {"/d/NAVTRON/1/2/3/4/5/6/7", TSupportedSoftware::Navtron, "/d/NAVTRON"},
      {"/d/NAVTRON/1/2/3/4/5/6/7/8", TSupportedSoftware::None, ""},
      {"/d/DiMapPro/a//b", TSupportedSoftware::DiMapPro, "/d/DiMapPro"},
      {"DiMapPro/Project", TSupportedSoftware::DiMapPro, "DiMapPro"},
      {"/home/u/Documents", TSupportedSoftware::None, ""},
      {"/", TSupportedSoftware::None, ""},
      {"", TSupportedSoftware::None, ""},
      {"/SingularPad", TSupportedSoftware::SingularPad, "/SingularPad"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Path);
    // RootPath is empty whenever no software is found, and a trailing separator is not kept in it.
    const TPathDetection detection = DetectSoftwareFromPath(c.Path);
    EXPECT_EQ(detection.Software, c.Software);
    EXPECT_EQ(detection.RootPath, c.Root);
  }
}

TEST(DetectSoftwareFromItemTest, WalksUpThroughParents) {
  test::TempDir temp;
  const fs::path root = temp.path() / "Phone" / "Internal storage" / "FORGEO";
  fs::create_directories(root / "Project" / "a" / "b" / "c" / "d" / "e" / "f");
  // The deepest folder is eight levels below the root, one past the reach of the walk.
  fs::create_directories(root / "Project" / "a" / "b" / "c" / "d" / "e" / "f" / "g");

  const TItemDetection near = DetectSoftwareFromItem(ItemAt(root / "Project" / "a"));
  EXPECT_EQ(near.Software, TSupportedSoftware::MeRTeK);
  EXPECT_EQ(GetItemFileSysPath(near.RootItem), root.string());

  // Project/a/.../f is seven levels below the root, .../g eight.
  EXPECT_EQ(DetectSoftwareFromItem(ItemAt(root / "Project" / "a" / "b" / "c" / "d" / "e" / "f")).Software,
            TSupportedSoftware::MeRTeK);
  const TItemDetection far = DetectSoftwareFromItem(ItemAt(root / "Project" / "a" / "b" / "c" / "d" / "e" / "f" / "g"));
  EXPECT_EQ(far.Software, TSupportedSoftware::None);
  EXPECT_FALSE(far.RootItem);

  EXPECT_EQ(DetectSoftwareFromItem(ItemAt(temp.path())).Software, TSupportedSoftware::None);
  // A null item gives None rather than throwing.
  EXPECT_EQ(DetectSoftwareFromItem(nullptr).Software, TSupportedSoftware::None);

  // Device items without paths walk up the same way.
  const test::TFakeRef device = test::FakeFolder("Phone");
  // test::Add links each fake under its parent, so GetParentItem can walk these items that have no
  // path.
  const test::TFakeRef storage = test::Add(device, test::FakeFolder("Internal storage"));
  const test::TFakeRef app = test::Add(storage, test::FakeFolder("SingularPad"));
  const test::TFakeRef project = test::Add(test::Add(app, test::FakeFolder("Project")), test::FakeFolder("site1"));
  const TItemDetection onDevice = DetectSoftwareFromItem(project);
  EXPECT_EQ(onDevice.Software, TSupportedSoftware::SingularPad);
  // The root is the very fake object, compared by pointer.
  EXPECT_EQ(onDevice.RootItem.get(), app.get());
}

TEST(ShellSourceFromItemTest, ChosenDeviceFolderBecomesASourceAtItsRoot) {
  test::TempDir temp;
  const fs::path root = temp.path() / "Internal storage" / "DiMapPro";
  fs::create_directories(root / "Project" / "site1");

  TFileSource source;
  // An empty string means success; the source then points at the software folder, not at the
  // chosen subfolder.
  EXPECT_EQ(ShellSourceFromItem(ItemAt(root / "Project" / "site1"), source), "");
  EXPECT_EQ(source.Kind, TFileSourceKind::Shell);
  // The display name is the folder name, " / ", then the table's display name.
  EXPECT_EQ(source.DisplayName, "DiMapPro / DiMap Pro");
  EXPECT_EQ(GetItemFileSysPath(source.ShellRoot), root.string());

  TFileSource untouched = MakeLocalSource("/keep");
  // On failure the message is returned, it names the software from SupportedSoftwareList, and the
  // source is left as it was.
  EXPECT_EQ(ShellSourceFromItem(ItemAt(temp.path()), untouched),
            "A kiválasztott mappa nem SingularPad, DiMap Pro, M-Survey, MéRTéK, Navtron Flow mappa (sem azon "
            "belüli), ezért nem használható ezzel a programmal.");
  EXPECT_EQ(untouched.Kind, TFileSourceKind::Local);
  EXPECT_EQ(ShellSourceFromItem(nullptr, untouched), UnsupportedFolderMessage());
}

}  // namespace
}  // namespace velmaro
#endif
