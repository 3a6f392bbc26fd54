// nimbra-bench: the application's main window, built by the same code as the application,
// with a stopwatch. It writes "<event> <epoch ms>" lines on stdout as start-up goes, then
// "shown" once the page is on screen and a line "page {...}" with the page's own timings,
// and stays open until SIGTERM or SIGINT, so that bench/host.mjs can time cold starts
// from exec and read the processes' peak memory. Built in the build tree only and never
// installed: the application itself takes no arguments and has no bench mode.
//
//   nimbra-bench page     the application's page: shown when the sample's results are
//   nimbra-bench file F   the same, with the file F served as the page (compressed here as
//                         the build would) beside the build's other assets: to weigh a change
//                         of the page before building it in
//   nimbra-bench empty    the same window, web view and origin serving an empty page: shown
//                         when that document is complete
//   nimbra-bench bare     a web view with the toolkit's defaults (bar the same software
//                         rendering) showing an empty document: the web view's own floor
//   nimbra-bench sizes    the embedded assets, compressed and not, as JSON
//   nimbra-bench parse F [P]  the application's page (or the file P, as with "file"); once the
//                         sample is shown, runs the Parse cases of the JSON file F in the page
//                         (bench/parse-limit.mjs), writes "parse [...]" with their timings and quits
//   nimbra-bench airports F   the application's page; once the sample is shown, waits for the
//                         airport table, takes it in once more (timed), looks up each code of the
//                         JSON array in F (bench/airports.mjs), writes "airports {...}" and quits
#include <brotli/encode.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/asset_router.hpp"
#include "core/config.hpp"
#include "core/embedded.hpp"
#include "platform/gtk/compat.hpp"
#include "platform/gtk/handles.hpp"
#include "platform/gtk/main_window.hpp"

namespace {

using namespace nimbra;
using gtk::CharPtr;
using gtk::ErrorSlot;
using gtk::ObjectPtr;

void note(const char* event) {
  std::printf("%s %.3f\n", event, static_cast<double>(g_get_real_time()) / 1000.0);
  std::fflush(stdout);
}

// The world the probe runs in, apart from the page's own and the bridge's.
constexpr const char* kProbeWorld = "nimbra-bench";

// Null until the page is shown; then, two frames later (the frame that holds the change
// has been painted), the page's own timings as JSON text.
constexpr const char* kProbe = R"(
  const ready = awaited === 'results'
    ? (() => {
        const placeholder = document.getElementById('placeholder');
        return Boolean(placeholder && placeholder.hidden &&
                       document.querySelector('#msfs-grid .result-card') &&
                       document.querySelector('#info-grid .result-card'));
      })()
    : document.readyState === 'complete';
  if (!ready) return null;
  await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
  const t = performance.timing;
  const paint = {};
  for (const entry of performance.getEntriesByType('paint')) {
    paint[entry.name] = performance.timeOrigin + entry.startTime;
  }
  return JSON.stringify({
    navigationStart: t.navigationStart, responseEnd: t.responseEnd, domInteractive: t.domInteractive,
    domContentLoadedEnd: t.domContentLoadedEventEnd, loadEnd: t.loadEventEnd, paint,
    painted: performance.timeOrigin + performance.now(),
  });
)";

// Runs each case [{name, metar, taf, runs}] `runs` times, as a user would: the sample first
// (so every run replaces cards of ordinary size), then the case's texts in the fields and a
// click on Parse. Times, from just before the click: the click handled (Parse done, cards in
// the DOM), and the first frame drawn after it (an animation frame, then a task queued from
// it, which runs once that frame's style, layout and paint are done).
constexpr const char* kParseProbe = R"(
  const field = (id) => document.getElementById(id);
  const frame = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  const sample = [field('metarInput').value, field('tafInput').value];
  const results = [];
  for (const { name, metar, taf, runs } of JSON.parse(cases)) {
    const handled = [];
    const drawn = [];
    let shown = '';
    for (let run = 0; run < runs; run += 1) {
      [field('metarInput').value, field('tafInput').value] = sample;
      field('parseButton').click();
      await frame();
      field('metarInput').value = metar;
      field('tafInput').value = taf;
      await frame();
      const start = performance.now();
      field('parseButton').click();
      handled.push(performance.now() - start);
      await frame();
      drawn.push(performance.now() - start);
      const placeholder = field('placeholder');
      shown = placeholder.hidden
        ? `${document.querySelectorAll('.result-item').length} rows`
        : `message: ${placeholder.textContent}`;
    }
    results.push({ name, metarLength: metar.length, tafLength: taf.length, handled, drawn, shown });
  }
  return JSON.stringify(results);
)";

// In the page's own world (its functions): once the airport table has arrived, how long
// after "shown" it did; the same script again from a script element, timed to its load
// event, and the look-up's index within it; then every code of `codes` looked up.
constexpr const char* kAirportProbe = R"(
  const shown = performance.now();
  const arrived = await new Promise((resolve) => whenAirportTableLoaded(resolve));
  const arrivedAfterShownMs = performance.now() - shown;
  const original = registerAirportTable;
  let indexMs = null;
  window.registerAirportTable = (text) => {
    const started = performance.now();
    original(text);
    indexMs = performance.now() - started;
  };
  const againMs = await new Promise((resolve) => {
    const started = performance.now();
    const script = document.createElement('script');
    script.src = 'airports-table.js?again';
    script.onload = () => resolve(performance.now() - started);
    script.onerror = () => resolve(null);
    document.head.append(script);
  });
  window.registerAirportTable = original;
  const list = JSON.parse(codes);
  const lookUpAll = (rounds) => {
    const started = performance.now();
    let found = 0;
    for (let round = 0; round < rounds; round += 1) for (const code of list) if (findAirport(code)) found += 1;
    return [((performance.now() - started) * 1000) / (rounds * list.length), found / rounds];
  };
  lookUpAll(1);
  const [lookUpMicroseconds, found] = lookUpAll(5);
  return JSON.stringify({
    arrived, arrivedAfterShownMs, againMs, indexMs, lookUpMicroseconds, found, codes: list.length,
  });
)";

// Notes the load's steps and asks the page, every few milliseconds once the document is
// there, whether it is shown yet. With Parse cases, runs them once it is, then quits.
class Probe {
 public:
  Probe(WebKitWebView* web_view, bool wants_results, std::string parse_cases = {}, std::string airport_codes = {})
      : web_view_(gtk::add_ref(web_view)),
        wants_results_(wants_results),
        parse_cases_(std::move(parse_cases)),
        airport_codes_(std::move(airport_codes)) {
    g_signal_connect(web_view, "load-changed", G_CALLBACK(&Probe::on_load_changed), this);
  }
  ~Probe() {
    if (timer_) g_source_remove(timer_);
    g_signal_handlers_disconnect_by_data(web_view_.get(), this);
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

 private:
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
    auto* probe = static_cast<Probe*>(self);
    switch (event) {
      case WEBKIT_LOAD_STARTED:
        note("load-started");
        return;
      case WEBKIT_LOAD_COMMITTED:
        note("load-committed");
        if (!probe->timer_ && !probe->done_) probe->timer_ = g_timeout_add(5, &Probe::on_tick, probe);
        return;
      case WEBKIT_LOAD_FINISHED:
        note("load-finished");
        return;
      case WEBKIT_LOAD_REDIRECTED:
        return;
    }
  }

  // One question in flight at a time, so that a busy web process is not flooded.
  static gboolean on_tick(gpointer self) {
    auto* probe = static_cast<Probe*>(self);
    if (probe->asking_) return G_SOURCE_CONTINUE;
    probe->asking_ = true;
    // The call consumes the floating argument dictionary.
    GVariant* arguments = g_variant_new_parsed("{'awaited': <%s>}", probe->wants_results_ ? "results" : "document");
    webkit_web_view_call_async_javascript_function(probe->web_view_.get(), kProbe, -1, arguments, kProbeWorld, nullptr,
                                                   nullptr, &Probe::on_answer, probe);
    return G_SOURCE_CONTINUE;
  }

  static void on_answer(GObject* source, GAsyncResult* result, gpointer self) {
    auto* probe = static_cast<Probe*>(self);
    probe->asking_ = false;
    ErrorSlot error;
    ObjectPtr<JSCValue> value{
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, error.out())};
    if (const auto failure = error.take()) {
      std::fprintf(stderr, "nimbra-bench: the probe failed: %s\n", failure->message);
      return;
    }
    if (!value || !jsc_value_is_string(value.get()) || probe->done_) return;
    note("shown");
    CharPtr timings{jsc_value_to_string(value.get())};
    std::printf("page %s\n", timings.get());
    std::fflush(stdout);
    probe->done_ = true;
    g_source_remove(std::exchange(probe->timer_, 0));
    if (!probe->parse_cases_.empty()) probe->run_parse_cases();
    if (!probe->airport_codes_.empty()) probe->run_airport_probe();
  }

  void run_airport_probe() {
    // The call consumes the floating argument dictionary; no world name: the page's own.
    GVariant* arguments = g_variant_new_parsed("{'codes': <%s>}", airport_codes_.c_str());
    webkit_web_view_call_async_javascript_function(web_view_.get(), kAirportProbe, -1, arguments, nullptr, nullptr,
                                                   nullptr, &Probe::on_airport_answer, this);
  }

  static void on_airport_answer(GObject* source, GAsyncResult* result, gpointer) {
    ErrorSlot error;
    ObjectPtr<JSCValue> value{
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, error.out())};
    if (const auto failure = error.take()) {
      std::fprintf(stderr, "nimbra-bench: the airport probe failed: %s\n", failure->message);
    } else if (value && jsc_value_is_string(value.get())) {
      CharPtr figures{jsc_value_to_string(value.get())};
      std::printf("airports %s\n", figures.get());
      std::fflush(stdout);
    }
    gtk_main_quit();
  }

  void run_parse_cases() {
    // The call consumes the floating argument dictionary.
    GVariant* arguments = g_variant_new_parsed("{'cases': <%s>}", parse_cases_.c_str());
    webkit_web_view_call_async_javascript_function(web_view_.get(), kParseProbe, -1, arguments, kProbeWorld, nullptr,
                                                   nullptr, &Probe::on_parse_answer, this);
  }

  static void on_parse_answer(GObject* source, GAsyncResult* result, gpointer) {
    ErrorSlot error;
    ObjectPtr<JSCValue> value{
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, error.out())};
    if (const auto failure = error.take()) {
      std::fprintf(stderr, "nimbra-bench: the Parse cases failed: %s\n", failure->message);
    } else if (value && jsc_value_is_string(value.get())) {
      CharPtr timings{jsc_value_to_string(value.get())};
      std::printf("parse %s\n", timings.get());
      std::fflush(stdout);
    }
    gtk_main_quit();
  }

  ObjectPtr<WebKitWebView> web_view_;  // the probe may outlive the window
  bool wants_results_;
  std::string parse_cases_;
  std::string airport_codes_;
  guint timer_ = 0;
  bool asking_ = false;
  bool done_ = false;
};

// A Brotli stream of no bytes: one empty last meta-block.
constexpr std::array<std::uint8_t, 1> kEmptyBrotli{0x3b};
constexpr std::array<Asset, 1> kEmptyPage{{{"/index.html", kEmptyBrotli, 0}}};

// A page read from disk and compressed as the build compresses the page, served with the
// build's other assets (its scripts, the airport table), so that it runs as the page would.
struct PageFile {
  std::string text;
  std::vector<std::uint8_t> brotli;
  std::vector<Asset> table;
};

std::unique_ptr<PageFile> read_page_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  auto page = std::make_unique<PageFile>();
  page->text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::size_t size = BrotliEncoderMaxCompressedSize(page->text.size());
  page->brotli.resize(size);
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, page->text.size(),
                             reinterpret_cast<const std::uint8_t*>(page->text.data()), &size, page->brotli.data())) {
    return nullptr;
  }
  page->brotli.resize(size);
  page->table = {{"/index.html", page->brotli, page->text.size()}};
  for (const Asset& asset : embedded::page_assets()) {
    if (asset.path != "/index.html") page->table.push_back(asset);
  }
  return page;
}

// What one run shows; the window and the web view it uses.
struct Run {
  std::optional<std::span<const Asset>> assets;  // none: the bare web view
  bool wants_results = false;
  std::string parse_cases;
  std::string airport_codes;
  WindowEvents events;
  std::unique_ptr<gtk::MainWindow> window;
  ObjectPtr<GtkWindow> bare_window;
  std::unique_ptr<Probe> probe;
  bool failed = false;
};

void fail(Run& run, const std::string& description) {
  std::fprintf(stderr, "nimbra-bench: %s\n", description.c_str());
  run.failed = true;
  gtk_main_quit();
}

WebKitWebView* open_bare(Run& run) {
  ObjectPtr<WebKitSettings> settings{webkit_settings_new()};
  gtk::compat::render_without_gpu(settings.get());
  auto* web_view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_settings(settings.get()));
  run.bare_window = gtk::add_ref(GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL)));
  gtk_window_set_default_size(run.bare_window.get(), kAppConfig.main_window.width, kAppConfig.main_window.height);
  gtk_container_add(GTK_CONTAINER(run.bare_window.get()), GTK_WIDGET(web_view));  // the window takes it
  gtk_widget_show_all(GTK_WIDGET(run.bare_window.get()));
  return web_view;
}

// As in the application, the window opens once the loop runs.
gboolean start(gpointer data) {
  auto& run = *static_cast<Run*>(data);
  WebKitWebView* web_view = nullptr;
  if (run.assets) {
    auto opened = gtk::MainWindow::open(kAppConfig, run.events, *run.assets);
    if (!opened) {
      fail(run, "cannot open the window: " + opened.error());
      return G_SOURCE_REMOVE;
    }
    run.window = std::move(opened).value();
    web_view = run.window->web_view();
  } else {
    web_view = open_bare(run);
  }
  run.probe = std::make_unique<Probe>(web_view, run.wants_results, run.parse_cases, run.airport_codes);
  if (!run.assets) webkit_web_view_load_html(web_view, "", nullptr);
  note("window-open");
  return G_SOURCE_REMOVE;
}

// Median time of one answer to a request for the asset (decompression included), in µs.
double median_serve_us(std::string_view path) {
  std::vector<double> times;
  for (int i = 0; i < 201; ++i) {
    const gint64 begin = g_get_monotonic_time();
    const AssetResponse response = serve_asset(path, embedded::page_assets());
    times.push_back(static_cast<double>(g_get_monotonic_time() - begin));
    if (response.status != 200) return -1;
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

int print_sizes() {
  std::printf("{\"assets\": [");
  const char* separator = "";
  for (const Asset& asset : embedded::page_assets()) {
    std::printf("%s{\"path\": \"%.*s\", \"bytes\": %zu, \"brotli\": %zu, \"serveMicroseconds\": %.0f}", separator,
                static_cast<int>(asset.path.size()), asset.path.data(), asset.size, asset.brotli.size(),
                median_serve_us(asset.path));
    separator = ", ";
  }
  std::printf("]}\n");
  return 0;
}

int usage() {
  std::fprintf(stderr,
               "usage: nimbra-bench page | file PATH | parse CASES [PATH] | airports CODES | empty | bare | sizes\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "sizes") return print_sizes();
  // Compressing a page file is the build's work, not the start's: it comes before "main".
  std::unique_ptr<PageFile> page_file;
  if (args.size() == 2 && args[0] == "file") page_file = read_page_file(argv[2]);
  if (args.size() == 3 && args[0] == "parse") page_file = read_page_file(argv[3]);
  note("main");

  Run run;
  if (args.size() == 1 && args[0] == "page") {
    run.assets = embedded::page_assets();
    run.wants_results = true;
  } else if (args.size() == 2 && args[0] == "file") {
    if (!page_file) {
      std::fprintf(stderr, "nimbra-bench: cannot read or compress %s\n", argv[2]);
      return 1;
    }
    run.assets = page_file->table;
    run.wants_results = true;
  } else if ((args.size() == 2 || args.size() == 3) && args[0] == "parse") {
    std::ifstream in(argv[2], std::ios::binary);
    run.parse_cases.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (run.parse_cases.empty() || (args.size() == 3 && !page_file)) {
      std::fprintf(stderr, "nimbra-bench: cannot read %s\n", argv[args.size() == 3 && !page_file ? 3 : 2]);
      return 1;
    }
    run.assets = page_file ? std::span<const Asset>(page_file->table) : embedded::page_assets();
    run.wants_results = true;
  } else if (args.size() == 2 && args[0] == "airports") {
    std::ifstream in(argv[2], std::ios::binary);
    run.airport_codes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (run.airport_codes.empty()) {
      std::fprintf(stderr, "nimbra-bench: cannot read %s\n", argv[2]);
      return 1;
    }
    run.assets = embedded::page_assets();
    run.wants_results = true;
  } else if (args.size() == 1 && args[0] == "empty") {
    run.assets = kEmptyPage;
  } else if (args.size() == 1 && args[0] == "bare") {
    run.assets = std::nullopt;
  } else {
    return usage();
  }

  // The application's own start, as in run_application.
  const std::string identifier(kAppConfig.identifier);
  const std::string product(kAppConfig.product_name);
  g_set_prgname(identifier.c_str());
  g_set_application_name(product.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fprintf(stderr, "nimbra-bench: cannot open the display\n");
    return 1;
  }
  note("gtk-ready");
  for (const int signal : {SIGTERM, SIGINT}) {
    g_unix_signal_add(
        signal,
        [](gpointer) -> gboolean {
          gtk_main_quit();
          return G_SOURCE_REMOVE;
        },
        nullptr);
  }
  run.events = {
      .closed = [] { gtk_main_quit(); },
      .failed = [&run](nimbra::Failure f) {
        fail(run, (f.kind == nimbra::RunOutcome::Kind::run_failed ? "run failed: " : "start failed: ") + f.description);
      },
      .page_shown = nullptr,
  };
  g_idle_add_full(G_PRIORITY_DEFAULT, &start, &run, nullptr);
  gtk_main();

  run.window.reset();
  if (run.bare_window) gtk_widget_destroy(GTK_WIDGET(run.bare_window.get()));
  run.probe.reset();
  return run.failed ? 1 : 0;
}
