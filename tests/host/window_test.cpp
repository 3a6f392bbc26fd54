// The real window and web view, built by the same code as the application, driven by
// script inside the page. Needs a display: run under Xvfb (CTest label "display").
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <stdlib.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/config.hpp"
#include "core/private_origin.hpp"
#include "platform/gtk/bridge.hpp"
#include "platform/gtk/main_window.hpp"
#include "script_runner.hpp"
#include "test_files.hpp"

namespace nimbra {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace testing;

// IsolatedHome::SetUp sets this before any test runs. Each fixture asserts it, so a run without a
// display fails with an explanation.
bool g_display_ready = false;

// Everything the web engine writes (profile, caches, Mesa's shader cache) goes to a
// folder of the test run's own, removed at the end.
class IsolatedHome : public ::testing::Environment {
 public:
  // Creates a private home under the temp directory and points HOME and every XDG location at it.
  // This happens before gtk_init_check, because GTK and the engine read these at start-up.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "nimbra-window-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern then holds the path of the created folder.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    home_ = pattern;
    const fs::path runtime = home_ / "run";
    fs::create_directory(runtime);
    // The XDG base directory spec requires the runtime directory to be owned by the user with mode
    // 0700, which owner_all gives.
    fs::permissions(runtime, fs::perms::owner_all);
    ::setenv("HOME", home_.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home_ / "cache").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home_ / "state").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    ::setenv("NO_AT_BRIDGE", "1", 1);
    // The browser is installed before gtk_init_check, so GIO finds the scheme handlers on its
    // first read.
    install_fake_browser();
    // This is false without a display. The tests then fail in their fixture rather than here.
    g_display_ready = gtk_init_check(nullptr, nullptr);
  }
  void TearDown() override {
    std::error_code ignored;
    // Errors are ignored, so a failure to remove the folder does not fail the run.
    fs::remove_all(home_, ignored);
  }

  // What the default browser of the test's desktop was asked to open, one URI a line.
  static fs::path browser_log() { return fs::path(::getenv("HOME")) / "browser.log"; }

 private:
  // The system's default handler for http and https, for this test run only: a program
  // that notes each URI it is given. It must exist before GIO first reads the desktop.
  void install_fake_browser() {
    const fs::path program = home_ / "fake-browser";
    // The script appends its first argument to the log, so each URI handed over adds one line.
    std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << browser_log().string() << "'\n";
    fs::permissions(program, fs::perms::owner_all);
    fs::create_directories(home_ / "data/applications");
    // A hidden desktop entry that handles http and https; %u passes the single URI to the script.
    std::ofstream(home_ / "data/applications/nimbra-test-browser.desktop")
        << "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" << program.string() << " %u\n"
        << "MimeType=x-scheme-handler/http;x-scheme-handler/https;\nNoDisplay=true\n";
    fs::create_directories(home_ / "config");
    // mimeapps.list in XDG_CONFIG_HOME makes that entry the default for both schemes.
    std::ofstream(home_ / "config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/http=nimbra-test-browser.desktop\n"
        << "x-scheme-handler/https=nimbra-test-browser.desktop\n";
  }

  fs::path home_;
};

// Hex SHA-256 of the bytes, comparable with the digests the page computes with crypto.subtle.
// CharPtr frees GLib's string.
std::string sha256_hex(const std::string& bytes) {
  gtk::CharPtr digest{
      g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()), bytes.size())};
  return digest.get();
}

class MainWindowTest : public ::testing::Test {
 protected:
  // Opens the real main window, then turns the loop until page_shown or a failure callback fires.
  // Each test therefore starts with the start page loaded, or stops with the failure text.
  void SetUp() override {
    ASSERT_TRUE(g_display_ready) << "these tests need a display: run them under Xvfb with DISPLAY set, "
                                    "or leave them out with `ctest -LE display`";
    auto opened = gtk::MainWindow::open(kAppConfig, {
                                                        .closed = [this] { closed_ = true; },
                                                        .start_failed = [this](std::string d) { failure_ = d; },
                                                        .run_failed = [this](std::string d) { failure_ = d; },
                                                        .page_shown = [this] { shown_ = true; },
                                                    });
    ASSERT_TRUE(opened) << opened.error();
    window_ = std::move(opened).value();
    // The callbacks only run while wait_until turns the GTK loop, and the page gets at most 30 s
    // to load.
    ASSERT_TRUE(wait_until([&] { return shown_ || failure_.has_value(); }, 30s)) << "the page did not load in 30 s";
    ASSERT_FALSE(failure_) << *failure_;
  }

  void TearDown() override {
    // The window is destroyed first, and the loop turns for 20 ms so work queued by the
    // destruction runs while the fixture, which the callbacks capture, still exists.
    window_.reset();
    run_loop_for(20ms);
  }

  WebKitWebView* web_view() const { return window_->web_view(); }

  // Runs script in the page and parses the JSON text it returns.
  json page_json(std::string_view body, const char* world = nullptr) {
    // On a script failure the expectation fails and a null json is returned, so the test's lookups
    // then give nulls instead of values.
    const ScriptOutcome outcome = run_script(web_view(), body, world);
    EXPECT_TRUE(outcome.ok) << outcome.text;
    if (!outcome.ok) return json();
    return json::parse(outcome.text, nullptr, false);
  }

  // The address the main frame must show: the configured origin joined with the start path.
  std::string start_uri() const { return origin_uri(kAppConfig.origin, kAppConfig.start_path); }

  std::unique_ptr<gtk::MainWindow> window_;
  bool shown_ = false;
  bool closed_ = false;
  std::optional<std::string> failure_;
};

TEST_F(MainWindowTest, WindowHasItsTitleSizeIconAndNoDropTargetInTheWebView) {
  GtkWindow* window = window_->window();
  EXPECT_STREQ(gtk_window_get_title(window), "nimbra");
  EXPECT_STREQ(gtk_window_get_role(window), "main");
  int width = 0;
  int height = 0;
  gtk_window_get_default_size(window, &width, &height);
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 600);
  // The size is only allocated after the window is shown, so the width is polled for up to 5 s.
  EXPECT_TRUE(wait_until([&] { return gtk_widget_get_allocated_width(GTK_WIDGET(web_view())) == 800; }, 5s))
      << "the web view fills the window";
  EXPECT_EQ(gtk_widget_get_allocated_height(GTK_WIDGET(web_view())), 600);

  GdkPixbuf* icon = gtk_window_get_icon(window);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(icon), 16);
  EXPECT_EQ(gdk_pixbuf_get_height(icon), 16);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon));

  // The web view has no drop target of its own, while the window accepts uri-list drops.
  EXPECT_EQ(gtk_drag_dest_get_target_list(GTK_WIDGET(web_view())), nullptr) << "drops must not reach the page";
  GtkTargetList* window_targets = gtk_drag_dest_get_target_list(GTK_WIDGET(window));
  ASSERT_NE(window_targets, nullptr);
  EXPECT_TRUE(gtk_target_list_find(window_targets, gdk_atom_intern_static_string("text/uri-list"), nullptr));
}

TEST_F(MainWindowTest, PageComesFromThePrivateOriginAsASecureContext) {
  EXPECT_EQ(webkit_web_view_get_uri(web_view()), start_uri());
  // This script runs in the page's own world, so it sees the document as the page does.
  const json page = page_json(R"(
    return JSON.stringify({href: location.href, secure: isSecureContext, type: document.contentType,
                           title: document.title});
  )");
  EXPECT_EQ(page["href"], start_uri());
  EXPECT_EQ(page["secure"], true);
  EXPECT_EQ(page["type"], "text/html");
  EXPECT_FALSE(page["title"].get<std::string>().empty());
}

TEST_F(MainWindowTest, PageShowsTheResultsOfItsSample) {
  const json page = page_json(R"(
    const hidden = (id) => document.getElementById(id).hidden;
    return JSON.stringify({placeholder: hidden('placeholder'), msfs: hidden('msfs-section'),
                           info: hidden('info-section'), metar: document.getElementById('metarInput').value,
                           cards: document.querySelectorAll('#msfs-grid .result-card').length});
  )");
  EXPECT_EQ(page["placeholder"], true);
  EXPECT_EQ(page["msfs"], false);
  EXPECT_EQ(page["info"], false);
  EXPECT_FALSE(page["metar"].get<std::string>().empty());
  EXPECT_GT(page["cards"].get<int>(), 0);
}

// Fetches each path from inside the page. For each one it compares the status, the content type,
// the absence of a CSP header and a SHA-256 of the body with the matching source file.
TEST_F(MainWindowTest, AssetsAreServedByteForByteWithTheirTypesAndNoPolicyHeader) {
  const json served = page_json(R"(
    const hex = (buffer) => [...new Uint8Array(buffer)].map((b) => b.toString(16).padStart(2, '0')).join('');
    const paths = ['/index.html', '/', '/styles.css', '/main.js?v=1', '/assets/nimbra.svg',
                   '/assets/korvath.svg#x', '/no/such/deep/path.css?q=1'];
    const out = {};
    for (const path of paths) {
      const response = await fetch(path);
      const bytes = await response.arrayBuffer();
      out[path] = {status: response.status, type: response.headers.get('content-type'),
                   csp: response.headers.get('content-security-policy'),
                   sha: hex(await crypto.subtle.digest('SHA-256', bytes))};
    }
    return JSON.stringify(out);
  )");
  struct Expected {
    const char* path;
    const char* file;
    const char* type;
  };
  // A query string is ignored and a fragment is never sent, so "/main.js?v=1" is main.js. "/" and
  // any unknown path are answered with index.html and status 200.
  for (const Expected& e : {Expected{"/index.html", "src/index.html", "text/html"},
                            Expected{"/", "src/index.html", "text/html"},
                            Expected{"/styles.css", "src/styles.css", "text/css"},
                            Expected{"/main.js?v=1", "src/main.js", "text/javascript"},
                            Expected{"/assets/nimbra.svg", "src/assets/nimbra.svg", "image/svg+xml"},
                            Expected{"/assets/korvath.svg#x", "src/assets/korvath.svg", "image/svg+xml"},
                            Expected{"/no/such/deep/path.css?q=1", "src/index.html", "text/html"}}) {
    SCOPED_TRACE(e.path);
    const json& response = served[e.path];
    EXPECT_EQ(response["status"], 200);
    EXPECT_EQ(response["type"], e.type);
    EXPECT_TRUE(response["csp"].is_null());
    // The digests are compared rather than the text, so any byte change, including in the SVGs,
    // fails.
    EXPECT_EQ(response["sha"], sha256_hex(read_source_file(e.file)));
  }
}

TEST_F(MainWindowTest, GreetAnswersThroughTheBridge) {
  const ScriptOutcome reply = run_script(web_view(), "return await window.__nimbra.invoke('greet', {name: 'Ada'});");
  ASSERT_TRUE(reply.ok) << reply.text;
  EXPECT_NE(reply.text.find("Ada"), std::string::npos) << reply.text;
}

// Five calls the bridge must refuse: an unknown command, a wrong argument type, missing arguments,
// a cyclic object and a 2 MiB name. Each must reject with a message, and a normal call afterwards
// must still be answered.
TEST_F(MainWindowTest, BridgeRefusesWhatItCannotAnswerAndKeepsServing) {
  const json replies = page_json(R"(
    const attempt = async (call) => {
      try { return {ok: true, value: await call()}; } catch (error) { return {ok: false, error: error.message}; }
    };
    const cyclic = {};
    cyclic.self = cyclic;
    return JSON.stringify({
      unknown: await attempt(() => window.__nimbra.invoke('launch', {})),
      wrongType: await attempt(() => window.__nimbra.invoke('greet', {name: 42})),
      missing: await attempt(() => window.__nimbra.invoke('greet')),
      unserializable: await attempt(() => window.__nimbra.invoke('greet', cyclic)),
      huge: await attempt(() => window.__nimbra.invoke('greet', {name: 'x'.repeat(2 * 1024 * 1024)})),
      after: await attempt(() => window.__nimbra.invoke('greet', {name: 'still here'})),
    });
  )");
  for (const char* refused : {"unknown", "wrongType", "missing", "unserializable", "huge"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(replies[refused]["ok"], false);
    EXPECT_FALSE(replies[refused]["error"].get<std::string>().empty());
  }
  // Only the unknown command is checked for specific wording; the others need only a non-empty
  // message.
  EXPECT_NE(replies["unknown"]["error"].get<std::string>().find("unknown command"), std::string::npos);
  EXPECT_EQ(replies["after"]["ok"], true);
  EXPECT_NE(replies["after"]["value"].get<std::string>().find("still here"), std::string::npos);
}

// Runs in the bridge's own script world, where the raw handler is present, and posts malformed
// messages straight to it. Each refusal text must name its cause.
TEST_F(MainWindowTest, HandlerRefusesMalformedMessagesFromItsOwnWorld) {
  const json replies = page_json(R"(
    const post = async (message) => {
      try { return 'answered ' + await window.webkit.messageHandlers.nimbra.postMessage(message); }
      catch (error) { return error.message; }
    };
    return JSON.stringify({malformed: await post('{not json'), notText: await post({cmd: 'greet'}),
                           array: await post('[]')});
  )", gtk::kBridgeWorld);
  EXPECT_NE(replies["malformed"].get<std::string>().find("not valid JSON"), std::string::npos) << replies;
  EXPECT_NE(replies["notText"].get<std::string>().find("must be JSON text"), std::string::npos) << replies;
  EXPECT_NE(replies["array"].get<std::string>().find("must be a JSON object"), std::string::npos) << replies;
}

// In the page's world the raw handler must be absent, while the bridge object is present.
TEST_F(MainWindowTest, PageWorldHasNoDirectLineToTheHost) {
  const json page = page_json(R"(
    return JSON.stringify({handler: typeof (window.webkit && window.webkit.messageHandlers &&
                                            window.webkit.messageHandlers.nimbra),
                           bridge: typeof window.__nimbra});
  )");
  EXPECT_EQ(page["handler"], "undefined");
  EXPECT_EQ(page["bridge"], "object");
}

// Sends the main frame to other hosts and schemes, pausing 400 ms after each attempt. The flag set
// on window survives only if the document was never replaced, and window.open must return null.
TEST_F(MainWindowTest, MainFrameNeverLeavesThePrivateOrigin) {
  const json page = page_json(R"(
    window.stillTheSamePage = true;
    const pause = () => new Promise((resolve) => setTimeout(resolve, 400));
    const targets = ['https://example.com/', 'http://127.0.0.1:9/', 'about:blank', 'file:///etc/passwd',
                     'data:text/html,<p>elsewhere</p>', 'nimbra://app.example.com/index.html'];
    for (const target of targets) {
      location.href = target;
      await pause();
    }
    const opened = window.open('/index.html');
    return JSON.stringify({href: location.href, same: window.stillTheSamePage === true, opened: opened === null});
  )");
  EXPECT_EQ(page["href"], start_uri());
  EXPECT_EQ(page["same"], true) << "the document was replaced";
  EXPECT_EQ(page["opened"], true) << "script opened a window";
  EXPECT_EQ(webkit_web_view_get_uri(web_view()), start_uri());
}

// Of the four clicks, only the web link with target _blank may reach the default browser. The
// in-place link, the mailto link and the file link must not.
TEST_F(MainWindowTest, ClickedWebLinkForANewWindowGoesToTheDefaultBrowser) {
  const fs::path log = IsolatedHome::browser_log();
  // The log is cleared first, so only this test's hand-offs are counted.
  fs::remove(log);
  const json page = page_json(R"(
    const click = (href, target) => {
      const link = document.createElement('a');
      link.href = href;
      if (target) link.target = target;
      document.body.append(link);
      link.click();
      link.remove();
    };
    window.stillTheSamePage = true;
    click('https://example.com/in-place');              // the window itself never leaves
    click('mailto:someone@example.com', '_blank');      // only web links are handed over
    click('file:///etc/passwd', '_blank');
    click('https://example.com/new-window', '_blank');
    await new Promise((resolve) => setTimeout(resolve, 500));
    return JSON.stringify({href: location.href, same: window.stillTheSamePage === true});
  )");
  EXPECT_EQ(page["href"], start_uri());
  EXPECT_EQ(page["same"], true);
  const auto opened = [&] { return fs::exists(log) ? read_file(log) : std::string(); };
  // The browser script runs as a separate process, so the log is polled for up to 10 s.
  EXPECT_TRUE(wait_until([&] { return !opened().empty(); }, 10s)) << "the default browser was not asked";
  run_loop_for(500ms);  // room for a wrongly handed link to arrive as well
  // Exactly one line must be logged, holding only the new-window link.
  EXPECT_EQ(opened(), "https://example.com/new-window\n");
}

// A srcdoc, sandboxed or data frame whose script ran would post a message. No message may arrive,
// and the web frame must still show its initial about:blank.
TEST_F(MainWindowTest, DocumentsOfOtherOriginsNeverLoadInFrames) {
  const json frames = page_json(R"(
    let probeRan = false;
    window.addEventListener('message', () => { probeRan = true; });
    const probe = '<script>parent.postMessage("probe ran", "*")<\/script>';
    const web = document.createElement('iframe');
    web.src = 'https://example.com/';
    const inline = document.createElement('iframe');
    inline.srcdoc = probe;
    const sandboxed = document.createElement('iframe');
    sandboxed.sandbox = 'allow-scripts';
    sandboxed.srcdoc = probe;
    const data = document.createElement('iframe');
    data.src = 'data:text/html,' + encodeURIComponent(probe);
    document.body.append(web, inline, sandboxed, data);
    await new Promise((resolve) => setTimeout(resolve, 1500));
    // A refused frame keeps its first, empty document of our own origin.
    return JSON.stringify({probeRan, web: web.contentWindow.location.href});
  )");
  // probeRan stays false only if none of the three probe frames ran its script.
  EXPECT_EQ(frames["probeRan"], false);
  EXPECT_EQ(frames["web"], "about:blank");
}

// Both an empty frame and a frame loading the page itself must lack the bridge and the handler.
// Each check runs through the frame's eval, which is possible because both frames share the page's
// origin.
TEST_F(MainWindowTest, FramesOfThePageHaveNoBridge) {
  const json frames = page_json(R"(
    const reach = (frame) => frame.contentWindow.eval(`JSON.stringify({
      bridge: typeof window.__nimbra,
      handler: typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.nimbra),
      href: location.href})`);
    const empty = document.createElement('iframe');
    const page = document.createElement('iframe');
    const loaded = new Promise((resolve) => page.addEventListener('load', resolve, {once: true}));
    page.src = '/index.html';
    document.body.append(empty, page);
    await loaded;
    return JSON.stringify({empty: JSON.parse(reach(empty)), page: JSON.parse(reach(page))});
  )");
  // The page's own address is allowed to load in a frame, but it gets no bridge there.
  EXPECT_EQ(frames["page"]["href"], start_uri()) << "the page itself loads in a frame";
  for (const char* frame : {"empty", "page"}) {
    SCOPED_TRACE(frame);
    EXPECT_EQ(frames[frame]["bridge"], "undefined");
    EXPECT_EQ(frames[frame]["handler"], "undefined");
  }
}

}  // namespace
}  // namespace nimbra

// The environment is registered before RUN_ALL_TESTS, so the isolated home and GTK set-up exist
// before any fixture runs.
int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new nimbra::IsolatedHome);  // GoogleTest owns it
  return RUN_ALL_TESTS();
}
