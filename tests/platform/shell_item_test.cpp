// The platform's own Shell items: what the desktop's device layer lists.
#include "platform/shell_item.hpp"

#include <gtest/gtest.h>

#include <string>

#include "platform/thread_init.hpp"

namespace velmaro {
namespace {

TEST(ListPortableDevicesTest, OnlyDevicesWithoutLocalPathsAreListed) {
  const TThreadComInit com;
  // Whatever is mounted where the tests run, a plain disk never counts (nor,
  // on Windows, a namespace folder such as the Control Panel).
  for (const TShellNode& device : ListPortableDevices()) {
    SCOPED_TRACE(device.Name);
    EXPECT_TRUE(device.IsFolder);
    EXPECT_FALSE(device.Item && device.Item->FileSysPath());
#ifdef _WIN32
    // Below This PC a device goes by its device path, a namespace folder by
    // a class id ("::{20D04FE0-...}\\::{21EC2020-...}").
    const std::string uri = device.Item->Uri();
    const size_t below = uri.find('\\');
    ASSERT_NE(below, std::string::npos) << uri;
    EXPECT_NE(uri.compare(below + 1, 2, "::"), 0) << uri;
#endif
  }
}

}  // namespace
}  // namespace velmaro
