// A source given in words: read, then opened.
#include "job/source_address.hpp"

#include <gtest/gtest.h>

#include <string>

#include "common/file_io.hpp"
#include "sample/companion_sim.hpp"
#include "support/temp_dir.hpp"

namespace velmaro {
namespace {

using TKind = TSourceAddress::TKind;

// Each row gives a text and what ParseSourceAddress must make of it: an http address in any letter
// case is a companion, the platform's device form is a device, and a plain path is a local folder.
// A failing row must leave Address empty but still carry its Problem text and Unreachable flag, so
// a device that cannot be reached is told apart from a malformed address.
TEST(SourceAddress, TextIsReadAsCompanionDeviceOrFolder) {
  test::TempDir dir;
  const std::string folder = PathToUtf8(dir.path());
  const std::string missing = PathToUtf8(dir.path() / "nincs");
#ifdef _WIN32
  const std::string device = "::{20D04FE0-3AEA-1069-A2D8-08002B30309D}";  // This PC
  const std::string gone = "::{00000000-0000-0000-0000-000000000000}";
#else
  const std::string device = "file:///";
  const std::string gone = "file:///velmaro-no-such-folder/below";
#endif
  const struct Case {
    std::string text;
    bool ok;
    TKind kind;
    std::string problem;
    bool unreachable;
  } cases[] = {
      {"http://192.168.1.20:8080", true, TKind::Companion, "", false},
      {"HTTP://phone", true, TKind::Companion, "", false},
      {"http://", false, TKind::Companion, "Érvénytelen cím: http:// (helyesen: http://HOST[:PORT])", false},
      {device, true, TKind::Device, "", false},
      {gone, false, TKind::Device, "A megadott cím nem érhető el: " + gone, true},
      {folder, true, TKind::LocalFolder, "", false},
      {missing, false, TKind::LocalFolder, "A forrás mappa nem található: " + missing, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TSourceAddressResult result = ParseSourceAddress(c.text);
    // ASSERT ends the test on a mismatch, because the lines below dereference Address, and prints
    // Problem to show why parsing went the other way.
    ASSERT_EQ(result.Address.has_value(), c.ok) << result.Problem;
    EXPECT_EQ(result.Problem, c.problem);
    EXPECT_EQ(result.Unreachable, c.unreachable);
    // Failing rows stop here; Kind, Text and Item are read only from a parsed address.
    if (!c.ok) continue;
    EXPECT_EQ(result.Address->Kind, c.kind);
    EXPECT_EQ(result.Address->Text, c.text);
    // Only a device address carries an Item; companion and folder addresses leave it empty.
    EXPECT_EQ(static_cast<bool>(result.Address->Item), c.kind == TKind::Device);
  }
  const TSourceAddressResult companion = ParseSourceAddress("http://192.168.1.20:8080");
  EXPECT_EQ(companion.Address->Endpoint.Host, "192.168.1.20");
  EXPECT_EQ(companion.Address->Endpoint.Port, 8080);
}

TEST(SourceAddress, OpensALocalFolderAndTheCompanionApp) {
  test::TempDir dir;
  const std::string folder = PathToUtf8(dir.path());
  const TOpenedSource local = OpenSourceAddress(*ParseSourceAddress(folder).Address);
  ASSERT_TRUE(local.Source);
  EXPECT_EQ(local.Source->Kind, TFileSourceKind::Local);
  EXPECT_EQ(local.Source->LocalPath, MakeLocalSource(folder).LocalPath);

  TCompanionSimOptions options;
  options.Folder = dir.path();
  // With port 0 the real port is known only after Start, so the test reads it back through BaseUrl
  // and Port.
  options.Port = 0;
  TCompanionSim sim(options);
  ASSERT_TRUE(sim.Start());
  const TSourceAddress address = *ParseSourceAddress(sim.BaseUrl()).Address;
  const TOpenedSource phone = OpenSourceAddress(address);
  ASSERT_TRUE(phone.Source) << phone.Message;
  EXPECT_EQ(phone.Source->Kind, TFileSourceKind::Network);
  EXPECT_EQ(phone.Source->Endpoint.Port, sim.Port());
  EXPECT_TRUE(phone.Message.empty());
  sim.Stop();
  // Gone again: no source, and the message says why.
  const TOpenedSource unreachable = OpenSourceAddress(address);
  EXPECT_FALSE(unreachable.Source);
  EXPECT_NE(unreachable.Message.find("Nem sikerült elérni"), std::string::npos) << unreachable.Message;
}

}  // namespace
}  // namespace velmaro
