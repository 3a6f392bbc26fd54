#include "core/reload_limit.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace nimbra {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Seconds after an arbitrary start, and whether a reload then is allowed.
struct Step {
  double at_s;
  bool allowed;
};

void run(ReloadLimit& limit, const std::vector<Step>& steps) {
  const Clock::time_point start = Clock::now();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.at_s);
    const auto at = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(step.at_s));
    EXPECT_EQ(limit.allow(at), step.allowed);
  }
}

TEST(ReloadLimit, ThreeReloadsInAnyMinute) {
  ReloadLimit limit;
  run(limit, {
                 {0, true}, {1, true}, {2, true},
                 {3, false},     // a fourth within the minute of the first
                 {59.9, false},  // refusals are not counted, but the first is still inside
                 {60, true},     // the first has left the window
                 {60.5, false},  // 1, 2 and 60 are inside
                 {61, true},     // 1 has left
                 {200, true}, {200, true}, {200, true}, {200, false},  // the same instant counts each time
             });
}

TEST(ReloadLimit, SpreadOutCrashesAreAlwaysSurvived) {
  ReloadLimit limit;
  std::vector<Step> steps;
  for (int i = 0; i < 100; ++i) steps.push_back({i * 21.0, true});
  run(limit, steps);
}

TEST(ReloadLimit, OtherLimitsAndNone) {
  ReloadLimit one(1, 10s);
  run(one, {{0, true}, {9, false}, {10, true}, {11, false}});
  ReloadLimit none(0);
  run(none, {{0, false}, {1000, false}});
}

}  // namespace
}  // namespace nimbra
