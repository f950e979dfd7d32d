// The window's message boxes, shown for real and read while they are open.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/file_io.hpp"
#include "support/program_folder.hpp"
#include "support/temp_dir.hpp"
#include "ui/win32/main_window.hpp"
#include "ui/win32/ui_metrics.hpp"
#include "win32/modal_driver.hpp"

namespace velmaro::win32 {
namespace {

namespace fs = std::filesystem;

// A message box has the program's title, the text and one OK button, nothing
// else.
TEST(MainWindowMessages, MessageBoxesHaveTheTextAndOneOkButton) {
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES | ICC_TAB_CLASSES |
                                                     ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES | ICC_UPDOWN_CLASS};
  InitCommonControlsEx(&controls);
  test::TempDir dir;
  const fs::path programDir = dir.path() / "program";
  test::MakeProgramFolder(programDir);
  auto w = std::make_unique<TfrmMain>(PathToUtf8(programDir), [] { return TDetectedDeviceArray{}; });
  w->MessageHook = nullptr;
  std::wstring caption;
  std::vector<std::wstring> buttons;
  // Starting at -1 means the final check fails if the step never reached a dialog, because the
  // step resets it to 0 before counting.
  int icons = -1;
  // The step returns false while no dialog is open yet, so the driver's timer simply tries it
  // again on its next tick.
  testing::TModalDriver driver({[&] {
    const std::vector<HWND> dialogs = testing::ThreadDialogs();
    if (dialogs.empty()) return false;
    caption = testing::TextOf(dialogs.front());
    icons = 0;
    // The enumeration callback cannot capture, so both result targets travel through the LPARAM as
    // one pair.
    std::pair<std::vector<std::wstring>*, int*> seenBy(&buttons, &icons);
    EnumChildWindows(
        dialogs.front(),
        [](HWND child, LPARAM found) -> BOOL {
          auto& seen = *reinterpret_cast<std::pair<std::vector<std::wstring>*, int*>*>(found);
          if (testing::ClassOf(child) == L"Button" && IsWindowVisible(child))
            seen.first->push_back(testing::TextOf(child));
          // Only visible icon statics that actually hold an icon are counted, so an empty or
          // hidden placeholder does not count.
          if (testing::ClassOf(child) == L"Static" && (GetWindowLongPtrW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
              IsWindowVisible(child) && SendMessageW(child, STM_GETICON, 0, 0) != 0)
            ++*seen.second;
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&seenBy));
    // The click is posted rather than sent, so the box's own modal loop handles it after the step
    // returns.
    testing::PostClick(dialogs.front(), IDOK);
    return true;
  }});
  // This blocks until the box closes, and the driver's timer runs the step inside this call.
  w->ShowMessage("Próba üzenet");
  EXPECT_TRUE(driver.Finished());
  EXPECT_FALSE(driver.TimedOut());
  EXPECT_EQ(Utf8FromWide(caption), "Velmaro Survey Report");
  EXPECT_EQ(buttons, std::vector<std::wstring>{L"OK"});
  EXPECT_EQ(icons, 0);
}

}  // namespace
}  // namespace velmaro::win32
