// The window rules every front-end shares: placement, the preview cut and the
// VITEL grid's row deletion.
#include <gtest/gtest.h>

#include <string>

#include "reference/config.hpp"
#include "ui/preview_text.hpp"
#include "ui/vitel_rows.hpp"
#include "ui/window_placement.hpp"

namespace velmaro {
namespace {

TEST(StoredWindowPlacement, UsedOnlyWhenTheTitleBarStaysOnTheVirtualScreen) {
  // Two monitors side by side, the left one at negative coordinates.
  const TScreenRect screen{-1920, 0, 3840, 1080};
  const struct {
    const char* what;
    TScreenRect stored;
    bool used;
  } cases[] = {
      {"well inside", {100, 100, 800, 600}, true},
      {"on the left monitor", {-1800, 50, 800, 600}, true},
      {"too small to be a stored size", {100, 100, 199, 600}, false},
      {"too low to be a stored size", {100, 100, 800, 149}, false},
      {"left edge 50 px from the right end", {1870, 100, 800, 600}, false},
      {"left edge 51 px from the right end", {1869, 100, 800, 600}, true},
      {"right edge 50 px into the screen", {-2670, 100, 800, 600}, false},
      {"right edge 51 px into the screen", {-2669, 100, 800, 600}, true},
      {"top 20 px above the bottom", {100, 1060, 800, 600}, false},
      {"top 21 px above the bottom", {100, 1059, 800, 600}, true},
      {"title bar 40 px above the top", {100, -40, 800, 600}, false},
      {"title bar 39 px above the top", {100, -39, 800, 600}, true},
      {"edited numbers near the integer limit", {2147483600, 100, 2147483600, 600}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TReportConfig config;
    config.WindowLeft = c.stored.Left;
    config.WindowTop = c.stored.Top;
    config.WindowWidth = c.stored.Width;
    config.WindowHeight = c.stored.Height;
    config.WindowMaximized = true;
    const auto placement = StoredWindowPlacement(config, screen);
    ASSERT_EQ(placement.has_value(), c.used);
    if (c.used) {
      EXPECT_EQ(*placement, (TWindowPlacement{c.stored, true}));
    }
  }
}

TEST(RecordWindowPlacement, NormalAndMaximisedStoreTheNormalBoundsMinimisedNothing) {
  const TScreenRect before{10, 20, 900, 600};
  const TScreenRect now{40, 50, 1200, 700};
  const struct {
    TWindowShowState state;
    TScreenRect stored;
    bool maximized;
  } cases[] = {
      {TWindowShowState::Normal, now, false},
      {TWindowShowState::Maximized, now, true},
      {TWindowShowState::Minimized, before, true},
  };
  for (const auto& c : cases) {
    TReportConfig config;
    config.WindowLeft = before.Left;
    config.WindowTop = before.Top;
    config.WindowWidth = before.Width;
    config.WindowHeight = before.Height;
    config.WindowMaximized = true;
    RecordWindowPlacement(config, c.state, now);
    EXPECT_EQ((TScreenRect{config.WindowLeft, config.WindowTop, config.WindowWidth, config.WindowHeight}), c.stored);
    EXPECT_EQ(config.WindowMaximized, c.maximized);
  }
}

TEST(CentredInWorkArea, CentresTheFrameAndKeepsItsCornerInside) {
  const TScreenRect workArea{0, 30, 1920, 1050};
  EXPECT_EQ(CentredInWorkArea(1100, 700, workArea), (TScreenPoint{410, 205}));
  // Larger than the work area: the title bar stays reachable.
  EXPECT_EQ(CentredInWorkArea(2400, 1200, workArea), (TScreenPoint{0, 30}));
}

TEST(PreviewText, ShortTextsAreWholeLongOnesEndOnALineWithANote) {
  EXPECT_EQ(PreviewText("a\nb\n", 4), "a\nb\n");
  const std::string cut = PreviewText("one\ntwo\nthree\n", 9);
  EXPECT_EQ(cut.substr(0, 8), "one\ntwo\n");
  EXPECT_NE(cut.find("első 2 sorát mutatja"), std::string::npos) << cut;
  // Windows line ends: the cut keeps each shown line's "\r\n" together.
  const std::string crlf = PreviewText("one\r\ntwo\r\nthree\r\n", 11);
  EXPECT_EQ(crlf.substr(0, 11), "one\r\ntwo\r\n\n");
  EXPECT_NE(crlf.find("első 2 sorát mutatja"), std::string::npos) << crlf;
}

TEST(PreviewText, WithoutALineBreakTheCutKeepsWholeCharacters) {
  // "ő" is two bytes; a limit in its middle must not split it.
  const std::string text = "aaő" + std::string(10, 'b');
  const std::string cut = PreviewText(text, 3);
  EXPECT_EQ(cut.substr(0, 4), "aa\n\n");
  EXPECT_NE(cut.find("a szöveg elejét mutatja"), std::string::npos) << cut;
}

// The window keeps only the beginning of a big document; what it shows must
// be what the whole document would show.
TEST(PreviewText, AnyBeginningLongerThanTheLimitShowsWhatTheWholeTextShows) {
  const std::string texts[] = {"one\r\ntwo\r\nthree\r\nfour\r\n", "aaő" + std::string(10, 'b') + "\r\nc\r\n",
                               "a\nbb\nccc\ndddd\n"};
  for (const std::string& text : texts) {
    for (size_t limit = 0; limit < text.size(); ++limit) {
      const std::string whole = PreviewText(text, limit);
      for (size_t kept = limit + 1; kept <= text.size(); ++kept) {
        SCOPED_TRACE(testing::Message() << "limit " << limit << ", kept " << kept);
        ASSERT_EQ(PreviewText(text.substr(0, kept), limit), whole);
      }
    }
  }
}

TEST(VitelRowDeletion, TheOnlyRowIsEmptiedOthersRemovedNoneWithoutACurrentRow) {
  EXPECT_EQ(VitelRowDeletion(3, -1), TVitelRowDeletion::None);
  EXPECT_EQ(VitelRowDeletion(3, 3), TVitelRowDeletion::None);
  EXPECT_EQ(VitelRowDeletion(0, 0), TVitelRowDeletion::None);
  EXPECT_EQ(VitelRowDeletion(1, 0), TVitelRowDeletion::EmptyRow);
  EXPECT_EQ(VitelRowDeletion(2, 1), TVitelRowDeletion::RemoveRow);
}

}  // namespace
}  // namespace velmaro
