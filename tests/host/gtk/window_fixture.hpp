// The real window and web view, built by the same code as the application, for tests
// that drive it with script inside the page. Needs a display: run under Xvfb.
#pragma once

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/config.hpp"
#include "core/embedded.hpp"
#include "core/private_origin.hpp"
#include "platform/gtk/main_window.hpp"
#include "script_runner.hpp"

namespace nimbra::testing {

namespace fs = std::filesystem;
using nlohmann::json;

inline bool g_display_ready = false;

// Everything the web engine writes (profile, caches, Mesa's shader cache) goes to a
// folder of the test run's own, removed at the end.
class IsolatedHome : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "nimbra-window-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    home_ = pattern;
    const fs::path runtime = home_ / "run";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home_ / "cache").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home_ / "state").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    install_fake_browser();
    g_display_ready = gtk_init_check(nullptr, nullptr);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }

  // What the default browser of the test's desktop was asked to open, one URI a line.
  static fs::path browser_log() { return fs::path(::getenv("HOME")) / "browser.log"; }

 private:
  // The system's default handler for http and https, for this test run only: a program
  // that notes each URI it is given. It must exist before GIO first reads the desktop.
  void install_fake_browser() {
    const fs::path program = home_ / "fake-browser";
    std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << browser_log().string() << "'\n";
    fs::permissions(program, fs::perms::owner_all);
    fs::create_directories(home_ / "data/applications");
    std::ofstream(home_ / "data/applications/nimbra-test-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" << program.string() << " %u\n"
        << "MimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n";
    fs::create_directories(home_ / "config");
    std::ofstream(home_ / "config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/http=nimbra-test-browser.desktop\n"
        << "x-scheme-handler/https=nimbra-test-browser.desktop\n";
  }

  fs::path home_;
};

class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_display_ready) << "these tests need a display: run them under Xvfb with DISPLAY set, "
                                    "or leave them out with `ctest -LE display`";
    auto opened = gtk::MainWindow::open(config(), {
                                                        .closed = [this] { closed_ = true; },
                                                        .failed = [this](Failure f) { failure_ = f.description; },
                                                        .page_shown = [this] { shown_ = true; },
                                                    },
                                        assets());
    ASSERT_TRUE(opened) << opened.error();
    window_ = std::move(opened).value();
    ASSERT_TRUE(wait_until([&] { return shown_ || failure_.has_value(); }, 30s)) << "the page did not load in 30 s";
    ASSERT_FALSE(failure_) << *failure_;
  }

  void TearDown() override {
    window_.reset();
    run_loop_for(20ms);
  }

  // What the private origin serves: the embedded assets, as in the application.
  virtual std::span<const Asset> assets() const { return embedded::page_assets(); }
  virtual AppConfig config() const { return kAppConfig; }

  WebKitWebView* web_view() const { return window_->web_view(); }

  // Runs script in the page and parses the JSON text it returns.
  json page_json(std::string_view body, const char* world = nullptr, std::chrono::milliseconds timeout = 10s) {
    const ScriptOutcome outcome = run_script(web_view(), body, world, timeout);
    EXPECT_TRUE(outcome.ok) << outcome.text;
    if (!outcome.ok) return json();
    return json::parse(outcome.text, nullptr, false);
  }

  std::string start_uri() const { return origin_uri(kAppConfig.origin, kAppConfig.start_path); }

  std::unique_ptr<gtk::MainWindow> window_;
  bool shown_ = false;
  bool closed_ = false;
  std::optional<std::string> failure_;
};

}  // namespace nimbra::testing
