// The window rules every front-end shares: placement, the preview cut and the
// VITEL grid's row deletion.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "reference/config.hpp"
#include "ui/preview_text.hpp"
#include "ui/vitel_rows.hpp"
#include "ui/window_placement.hpp"

namespace velmaro {
namespace {

// The stored rectangle is used only if it is at least 200 by 150 and its top edge can be grabbed.
// Here the screen runs from -1920 to 1920 across and from 0 to 1080 down. The left edge must stay
// more than 50 px short of the right end: 1920 - 1870 = 50 fails and 1869 passes. The right edge
// must reach more than 50 px in: -2670 + 800 = -1870 fails. The top must be above 1060 and below
// -40.
TEST(StoredWindowPlacement, UsedOnlyWhenTheTitleBarStaysOnTheVirtualScreen) {
  // Two monitors side by side, the left one at negative coordinates.
  const TScreenRect screen{-1920, 0, 3840, 1080};
  // Each row pairs a stored rectangle with whether it is accepted; the last row's left + width
  // would pass the 32-bit limit, and it is still rejected.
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
    // Set so that an accepted placement must carry the maximised flag through unchanged.
    config.WindowMaximized = true;
    const auto placement = StoredWindowPlacement(config, screen);
    // ASSERT ends the case here, so an empty optional is never dereferenced below.
    ASSERT_EQ(placement.has_value(), c.used);
    if (c.used) {
      EXPECT_EQ(*placement, (TWindowPlacement{c.stored, true}));
    }
  }
}

// Normal and maximised both overwrite the bounds with the current ones and set the flag to match
// the state; minimised leaves both the bounds and the flag as they were.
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
    // Starting from true lets Normal show the flag being cleared and Minimized show it being kept.
    config.WindowMaximized = true;
    RecordWindowPlacement(config, c.state, now);
    EXPECT_EQ((TScreenRect{config.WindowLeft, config.WindowTop, config.WindowWidth, config.WindowHeight}), c.stored);
    EXPECT_EQ(config.WindowMaximized, c.maximized);
  }
}

TEST(CentredInWorkArea, CentresTheFrameAndKeepsItsCornerInside) {
  const TScreenRect workArea{0, 30, 1920, 1050};
  // (1920 - 1100) / 2 = 410, and 30 + (1050 - 700) / 2 = 205. The oversized frame would land at
  // -240, -45, and is clamped to the work area's corner 0, 30.
  EXPECT_EQ(CentredInWorkArea(1100, 700, workArea), (TScreenPoint{410, 205}));
  // Larger than the work area: the title bar stays reachable.
  EXPECT_EQ(CentredInWorkArea(2400, 1200, workArea), (TScreenPoint{0, 30}));
}

// Margins are left, top, right and bottom. For the thin borders, the frame is 104 - 4 = 100 and
// 110 - 30 = 80, and its size is 1086 + 4 + 4 by 650 + 30 + 4. The round trip must give back the
// client exactly.
TEST(FrameFromClient, AddsTheFrameAndClientFromFrameTakesItAway) {
  const struct {
    const char* what;
    TScreenRect client;
    TFrameMargins margins;
    TScreenRect frame;
  } cases[] = {
      {"no frame", {100, 80, 1086, 650}, {}, {100, 80, 1086, 650}},
      {"title bar and thin borders", {104, 110, 1086, 650}, {4, 30, 4, 4}, {100, 80, 1094, 684}},
      {"left of the primary monitor", {-1500, 30, 900, 560}, {1, 24, 1, 1}, {-1501, 6, 902, 585}},
      // The sums are taken in 64 bits: an edited file cannot make them overflow.
      {"numbers near the integer limit", {2147483600, 0, 40, 40}, {0, 0, 100, 0}, {2147483600, 0, 140, 40}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(FrameFromClient(c.client, c.margins), c.frame);
    EXPECT_EQ(ClientFromFrame(c.frame, c.margins), c.client);
  }
}

// The workspace rectangle is moved by the work area's offset from its monitor's corner. A bar at
// the top adds 40 to Top, and a bar on the right moves nothing. On the monitor left of the
// primary, -1230 - (-1280) adds 50 to Left.
TEST(ScreenFromWorkspace, ShiftsByWhereTheWorkAreaStartsOnItsMonitor) {
  const struct {
    const char* what;
    TScreenRect monitor;
    TScreenRect workArea;
    TScreenRect workspace;
    TScreenRect screen;
  } cases[] = {
      {"task bar at the bottom", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, {100, 50, 1100, 690}, {100, 50, 1100, 690}},
      {"task bar at the top", {0, 0, 1920, 1080}, {0, 40, 1920, 1040}, {100, 50, 1100, 690}, {100, 90, 1100, 690}},
      {"task bar on the left", {0, 0, 1920, 1080}, {62, 0, 1858, 1080}, {100, 50, 1100, 690}, {162, 50, 1100, 690}},
      {"task bar on the right", {0, 0, 1920, 1080}, {0, 0, 1858, 1080}, {100, 50, 1100, 690}, {100, 50, 1100, 690}},
      {"second monitor, task bar at its top",
       {1920, 0, 2560, 1440},
       {1920, 48, 2560, 1392},
       {2000, 10, 1100, 690},
       {2000, 58, 1100, 690}},
      {"monitor left of the primary, bar on its left",
       {-1280, -200, 1280, 1024},
       {-1230, -200, 1230, 1024},
       {-1200, -150, 900, 600},
       {-1150, -150, 900, 600}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ScreenFromWorkspace(c.workspace, c.monitor, c.workArea), c.screen);
  }
}

// Only the offset from the monitor's corner and the size are multiplied. At 125 %, -2460 is 100
// from -2560, which becomes 125, giving -2435. At 150 %, the size 1094 by 684 becomes 1641 by
// 1026. A ratio of 0 or NaN leaves the rectangle unscaled.
TEST(DevicePixels, ScaledFromTheMonitorsCornerWhichStaysWhereTheDeviceHasIt) {
  const struct {
    const char* what;
    TScaledScreen screen;
    TScreenRect scaled;
    TScreenRect device;
  } cases[] = {
      {"unscaled", {{0, 0, 1920, 1080}, 1.0}, {100, 50, 1094, 684}, {100, 50, 1094, 684}},
      {"150 % on the primary", {{0, 0, 1707, 960}, 1.5}, {100, 50, 1094, 684}, {150, 75, 1641, 1026}},
      {"200 % on a monitor right of the primary",
       {{1920, 0, 1280, 720}, 2.0},
       {2020, 30, 1000, 600},
       {2120, 60, 2000, 1200}},
      {"125 % on a monitor above-left of the primary",
       {{-2560, -1440, 2048, 1152}, 1.25},
       {-2460, -1340, 1000, 600},
       {-2435, -1315, 1250, 750}},
      {"a ratio of 0 counts as 1", {{0, 0, 1920, 1080}, 0.0}, {100, 50, 1094, 684}, {100, 50, 1094, 684}},
      {"a ratio that is not a number counts as 1",
       {{0, 0, 1920, 1080}, std::nan("")},
       {100, 50, 1094, 684},
       {100, 50, 1094, 684}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ToDevicePixels(c.scaled, c.screen), c.device);
    // The reverse conversion must restore the scaled rectangle exactly for every case.
    EXPECT_EQ(FromDevicePixels(c.device, c.screen), c.scaled);
  }
}

TEST(DevicePixels, VirtualScreenAndTheMonitorHoldingAWindow) {
  // A 150 % laptop panel as the primary and an unscaled monitor to its right,
  // which starts where the panel ends in device pixels.
  const std::vector<TScaledScreen> screens{{{0, 0, 1280, 720}, 1.5}, {{1920, 0, 2560, 1440}, 1.0}};
  // 1280 by 720 at 1.5 covers 1920 by 1080 device pixels, so the second monitor begins exactly at
  // its right edge.
  EXPECT_EQ(DeviceBounds(screens[0]), (TScreenRect{0, 0, 1920, 1080}));
  // The union reaches 1920 + 2560 = 4480 across and the taller 1440 down; an empty list gives a
  // default rectangle.
  EXPECT_EQ(DeviceVirtualScreen(screens), (TScreenRect{0, 0, 4480, 1440}));
  EXPECT_EQ(DeviceVirtualScreen({}), TScreenRect{});
  // A window belongs to the screen it overlaps most. From 1800 to 2800 it has 120 px on the panel
  // and 880 px on the monitor, so it belongs to the monitor. A window overlapping neither falls
  // back to index 0.
  const struct {
    const char* what;
    TScreenRect device;
    size_t screen;
  } cases[] = {
      {"on the panel", {100, 100, 1000, 600}, 0},
      {"mostly on the monitor", {1800, 100, 1000, 600}, 1},
      {"mostly on the panel", {1000, 100, 1000, 600}, 0},
      {"on neither", {5000, 100, 1000, 600}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ScreenHolding(c.device, screens), c.screen);
  }
}

// One maximised window closed on Windows, with the task bar at the top, and
// opened on Linux with the same monitor: both front-ends' conversions meet in
// the same stored frame, and the other way round.
TEST(WindowPlacementBetweenSystems, TheStoredFrameMeansTheSameOnBothFrontEnds) {
  const TScreenRect monitor{0, 0, 1920, 1080};
  const TScreenRect workArea{0, 40, 1920, 1040};
  // What GetWindowPlacement reports for a window whose frame was at 200,140.
  const TScreenRect rcNormalPosition{200, 100, 1102, 689};
  TReportConfig config;
  // rcNormalPosition is relative to the work area, whose top is 40 below the monitor's, so the
  // stored top becomes 100 + 40 = 140.
  RecordWindowPlacement(config, TWindowShowState::Maximized, ScreenFromWorkspace(rcNormalPosition, monitor, workArea));

  // Qt at 100 %, a 30-pixel title bar and 1-pixel borders.
  const TFrameMargins qtFrame{1, 30, 1, 1};
  const std::vector<TScaledScreen> linux{{monitor, 1.0}};
  // The Linux virtual screen is the single monitor here, so the stored frame passes the title-bar
  // check.
  const auto stored = StoredWindowPlacement(config, DeviceVirtualScreen(linux));
  ASSERT_TRUE(stored.has_value());
  EXPECT_TRUE(stored->Maximized);
  const TScreenRect frame = FromDevicePixels(stored->Bounds, linux[ScreenHolding(stored->Bounds, linux)]);
  EXPECT_EQ(frame, (TScreenRect{200, 140, 1102, 689}));
  const TScreenRect client = ClientFromFrame(frame, qtFrame);
  // The client is the frame less the margins: 200 + 1 = 201, 140 + 30 = 170, 1102 - 2 = 1100 and
  // 689 - 31 = 658.
  EXPECT_EQ(client, (TScreenRect{201, 170, 1100, 658}));

  // Closed there in its normal state: the frame is stored, which is what
  // GetWindowRect gives on Windows for the same window and SetWindowPos takes.
  RecordWindowPlacement(config, TWindowShowState::Normal,
                        ToDevicePixels(FrameFromClient(client, qtFrame), linux.front()));
  // Adding the margins back and scaling at 1.0 restores the frame recorded from Windows.
  EXPECT_EQ((TScreenRect{config.WindowLeft, config.WindowTop, config.WindowWidth, config.WindowHeight}),
            (TScreenRect{200, 140, 1102, 689}));
  EXPECT_FALSE(config.WindowMaximized);
}

// The text is kept whole when it fits the byte limit. Otherwise it is cut after the last line end
// within the limit and a note with the count of lines shown is added. With a limit of 9,
// "one\ntwo\n" (8 bytes) stays and "three\n" goes.
TEST(PreviewText, ShortTextsAreWholeLongOnesEndOnALineWithANote) {
  EXPECT_EQ(PreviewText("a\nb\n", 4), "a\nb\n");
  const std::string cut = PreviewText("one\ntwo\nthree\n", 9);
  EXPECT_EQ(cut.substr(0, 8), "one\ntwo\n");
  EXPECT_NE(cut.find("első 2 sorát mutatja"), std::string::npos) << cut;
  // Windows line ends: the cut keeps each shown line's "\r\n" together.
  const std::string crlf = PreviewText("one\r\ntwo\r\nthree\r\n", 11);
  // The ten kept bytes end in "\r\n", and a lone "\n" then separates the note.
  EXPECT_EQ(crlf.substr(0, 11), "one\r\ntwo\r\n\n");
  EXPECT_NE(crlf.find("első 2 sorát mutatja"), std::string::npos) << crlf;
}

TEST(PreviewText, WithoutALineBreakTheCutKeepsWholeCharacters) {
  // "ő" is two bytes; a limit in its middle must not split it.
  const std::string text = "aaő" + std::string(10, 'b');
  // The limit 3 falls on the second byte of "ő", so the cut moves back to "aa". Without a line
  // break, a different note follows "\n\n".
  const std::string cut = PreviewText(text, 3);
  EXPECT_EQ(cut.substr(0, 4), "aa\n\n");
  EXPECT_NE(cut.find("a szöveg elejét mutatja"), std::string::npos) << cut;
}

// The window keeps only the beginning of a big document; what it shows must
// be what the whole document would show.
TEST(PreviewText, AnyBeginningLongerThanTheLimitShowsWhatTheWholeTextShows) {
  // For each text, every limit is tried against every longer prefix.
  const std::string texts[] = {"one\r\ntwo\r\nthree\r\nfour\r\n", "aaő" + std::string(10, 'b') + "\r\nc\r\n",
                               "a\nbb\nccc\ndddd\n"};
  for (const std::string& text : texts) {
    for (size_t limit = 0; limit < text.size(); ++limit) {
      const std::string whole = PreviewText(text, limit);
      for (size_t kept = limit + 1; kept <= text.size(); ++kept) {
        SCOPED_TRACE(testing::Message() << "limit " << limit << ", kept " << kept);
        // A prefix longer than the limit must give the same preview as the whole text. ASSERT
        // stops the loops at the first mismatch.
        ASSERT_EQ(PreviewText(text.substr(0, kept), limit), whole);
      }
    }
  }
}

// The first argument is the row count and the second the current row. A current row of -1 or past
// the end, or an empty grid, gives None. A single row is emptied rather than removed, and any
// other row is removed.
TEST(VitelRowDeletion, TheOnlyRowIsEmptiedOthersRemovedNoneWithoutACurrentRow) {
  EXPECT_EQ(VitelRowDeletion(3, -1), TVitelRowDeletion::None);
  EXPECT_EQ(VitelRowDeletion(3, 3), TVitelRowDeletion::None);
  EXPECT_EQ(VitelRowDeletion(0, 0), TVitelRowDeletion::None);
  EXPECT_EQ(VitelRowDeletion(1, 0), TVitelRowDeletion::EmptyRow);
  EXPECT_EQ(VitelRowDeletion(2, 1), TVitelRowDeletion::RemoveRow);
}

}  // namespace
}  // namespace velmaro
