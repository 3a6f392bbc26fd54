/*
 * Checks decide_web_process_failure, which turns a failure kind and the window's state (page shown
 * or not, closing or not) into an action, with a ReloadLimit that counts reloads over time. The
 * first test runs a table of cases, each against a fresh limit. The second feeds one limit a timed
 * sequence of failures to show how reloads fill and free a one-minute window.
 */
#include "core/web_process.hpp"

#include <gtest/gtest.h>

namespace nimbra {
namespace {

using namespace std::chrono_literals;
using Failure = WebProcessFailure;
using Action = WebProcessAction;

TEST(WebProcessFailure, WhatEachFailureLeadsTo) {
  struct Case {
    Failure failure;
    WebProcessState state;
    Action action;
  };
  const Case cases[] = {
      {Failure::renderer_exited, {.page_shown = true, .closing = false}, Action::reload},
      {Failure::renderer_exited, {.page_shown = false, .closing = false}, Action::fail_start},
      // Busy is not dead: a reload would throw away what the pilot typed.
      {Failure::renderer_unresponsive, {.page_shown = true, .closing = false}, Action::none},
      {Failure::renderer_unresponsive, {.page_shown = false, .closing = false}, Action::none},
      {Failure::browser_exited, {.page_shown = true, .closing = false}, Action::fail_run},
      {Failure::browser_exited, {.page_shown = false, .closing = false}, Action::fail_start},
      {Failure::helper_failed, {.page_shown = true, .closing = false}, Action::none},
      {Failure::helper_failed, {.page_shown = false, .closing = false}, Action::none},
      // Closing takes the processes down with the window.
      {Failure::renderer_exited, {.page_shown = true, .closing = true}, Action::none},
      {Failure::browser_exited, {.page_shown = true, .closing = true}, Action::none},
  };
  for (const Case& c : cases) {
    // Packs the case into one number: the failure's enum value times 100, plus 10 when the page is
    // shown, plus 1 when closing. For example, enum value 1 with the page shown and not closing
    // traces as 110.
    SCOPED_TRACE(static_cast<int>(c.failure) * 100 + c.state.page_shown * 10 + c.state.closing);
    // Each case gets a fresh limit, so reloads from earlier cases cannot count against this one.
    ReloadLimit reloads;
    EXPECT_EQ(decide_web_process_failure(c.failure, c.state, reloads, std::chrono::steady_clock::now()), c.action);
  }
}

TEST(WebProcessFailure, TheFourthLostRendererInAMinuteEndsTheRunAndUnresponsiveOnesCountForNothing) {
  ReloadLimit reloads;
  const WebProcessState shown{.page_shown = true, .closing = false};
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 20; ++i) {
    // Twenty unresponsive reports in 20 s leave the limit untouched, which the three reloads that
    // follow at 20, 21 and 22 s show.
    EXPECT_EQ(decide_web_process_failure(Failure::renderer_unresponsive, shown, reloads, start + i * 1s), Action::none);
  }
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(decide_web_process_failure(Failure::renderer_exited, shown, reloads, start + 20s + i * 1s),
              Action::reload);
  }
  // At 30 s the reloads at 20, 21 and 22 s all lie within the last minute, so a fourth loss ends
  // the run instead.
  EXPECT_EQ(decide_web_process_failure(Failure::renderer_exited, shown, reloads, start + 30s), Action::fail_run);
  // 81 s is 61 s after the reload at 20 s, so that reload has left the window and a new one fits.
  EXPECT_EQ(decide_web_process_failure(Failure::renderer_exited, shown, reloads, start + 81s), Action::reload)
      << "a minute after the first reload, there is room again";
}

}  // namespace
}  // namespace nimbra
