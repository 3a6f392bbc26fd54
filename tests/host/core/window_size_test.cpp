#include "core/window_size.hpp"

#include <gtest/gtest.h>

#include <array>

#include "core/config.hpp"

namespace nimbra {
namespace {

TEST(WindowSize, MainWindowScalesWithTheMonitorDensity) {
  const PixelSize logical{kAppConfig.main_window.width, kAppConfig.main_window.height};
  struct Case {
    unsigned dpi;
    PixelSize device;
  };
  const std::array<Case, 6> cases{{
      {96, {800, 600}},    // 100 %
      {120, {1000, 750}},  // 125 %
      {144, {1200, 900}},  // 150 %
      {192, {1600, 1200}}, // 200 %
      {0, {800, 600}},     // unknown: the base density
      {72, {600, 450}},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dpi);
    EXPECT_EQ(scale_for_dpi(logical, c.dpi), c.device);
  }
}

TEST(WindowSize, RoundsHalvesAwayFromZero) {
  // 1 and 3 logical pixels at 144 dpi are 1.5 and 4.5 device pixels.
  EXPECT_EQ(scale_for_dpi({1, 3}, 144), (PixelSize{2, 5}));
  EXPECT_EQ(scale_for_dpi({-1, -3}, 144), (PixelSize{-2, -5}));
  EXPECT_EQ(scale_for_dpi({5, 7}, 107), (PixelSize{6, 8}));  // 5.57 and 7.80
  EXPECT_EQ(scale_for_dpi({5, 1}, 105), (PixelSize{5, 1}));  // 5.47 and 1.09
}

TEST(WindowSize, LargeValuesDoNotOverflow) {
  EXPECT_EQ(scale_for_dpi({1 << 24, 1}, 960), (PixelSize{(1 << 24) * 10, 10}));
}

}  // namespace
}  // namespace nimbra

namespace nimbra {
namespace {

TEST(WindowSize, AWindowTooLargeForTheWorkAreaIsShrunkAndMovedIntoIt) {
  struct Case {
    PixelRect window;
    PixelRect area;
    PixelRect fitted;
  };
  const Case cases[] = {
      {{100, 100, 900, 700}, {0, 0, 1920, 1160}, {100, 100, 900, 700}},         // fits: left as it is
      {{26, 26, 1642, 1265}, {0, 0, 1920, 1160}, {26, 0, 1642, 1160}},          // 200 %: too tall
      {{1500, 900, 2300, 1500}, {0, 0, 1920, 1160}, {1120, 560, 1920, 1160}},   // off the bottom right
      {{-50, -30, 3000, 2000}, {0, 40, 1366, 728}, {0, 40, 1366, 728}},         // larger both ways
      {{-2000, 10, -1200, 610}, {-1920, 0, 0, 1080}, {-1920, 10, -1120, 610}},  // a monitor left of the main one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window.left * 10000 + c.window.top);
    EXPECT_EQ(fit_within(c.window, c.area), c.fitted);
  }
}

}  // namespace
}  // namespace nimbra
