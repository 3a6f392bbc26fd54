// The real window and web view, built by the same code as the application, driven by
// script inside the page. Needs a display: run under Xvfb (CTest label "display").
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <array>
#include <string>
#include <utility>

#include "core/commands.hpp"
#include "platform/gtk/bridge.hpp"
#include "test_files.hpp"
#include "window_fixture.hpp"

namespace nimbra {
namespace {

using namespace testing;

// Hashes the bytes with GLib's SHA-256 and returns the digest as lowercase hex text. That is the
// same form the page's own hex helper builds from crypto.subtle, so the asset test can compare the
// two as plain strings.
std::string sha256_hex(const std::string& bytes) {
  // GLib allocates the digest string and gtk::CharPtr holds it. The return line copies the text
  // into a std::string while the holder still owns it.
  gtk::CharPtr digest{
      g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(bytes.data()), bytes.size())};
  return digest.get();
}


// Checks the window exactly as MainWindow::open built it in the fixture: its title, role, default
// size, icon, and which widget accepts drops.
TEST_F(MainWindowTest, WindowHasItsTitleSizeIconAndNoDropTargetInTheWebView) {
  GtkWindow* window = window_->window();
  EXPECT_STREQ(gtk_window_get_title(window), "nimbra");
  EXPECT_STREQ(gtk_window_get_role(window), "main");
  int width = 0;
  int height = 0;
  // The default size is only what the window asked for. The allocated size is checked separately
  // below, because it settles only once GTK lays out the shown window.
  gtk_window_get_default_size(window, &width, &height);
  EXPECT_EQ(width, 800);
  EXPECT_EQ(height, 600);
  // wait_until polls for up to 5 s until the width reaches 800. The height is read only once,
  // after that, on the assumption that both dimensions are allocated together.
  EXPECT_TRUE(wait_until([&] { return gtk_widget_get_allocated_width(GTK_WIDGET(web_view())) == 800; }, 5s))
      << "the web view fills the window";
  EXPECT_EQ(gtk_widget_get_allocated_height(GTK_WIDGET(web_view())), 600);

  // GTK returns the window's icon without a new reference, so it is not unreferenced here. A 16 by
  // 16 image with alpha is expected.
  GdkPixbuf* icon = gtk_window_get_icon(window);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(gdk_pixbuf_get_width(icon), 16);
  EXPECT_EQ(gdk_pixbuf_get_height(icon), 16);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(icon));

  // The web view has no drop target list at all, while the window has one that accepts
  // text/uri-list. A dropped file is therefore taken by the window, not by the page.
  EXPECT_EQ(gtk_drag_dest_get_target_list(GTK_WIDGET(web_view())), nullptr) << "drops must not reach the page";
  GtkTargetList* window_targets = gtk_drag_dest_get_target_list(GTK_WIDGET(window));
  ASSERT_NE(window_targets, nullptr);
  EXPECT_TRUE(gtk_target_list_find(window_targets, gdk_atom_intern_static_string("text/uri-list"), nullptr));
}

// The URI is compared twice against start_uri(): once as WebKit reports it for the view, and once
// as the page's own location.href. start_uri() is built from the configured origin and start path.
TEST_F(MainWindowTest, PageComesFromThePrivateOriginAsASecureContext) {
  EXPECT_EQ(webkit_web_view_get_uri(web_view()), start_uri());
  const json page = page_json(R"(
    return JSON.stringify({href: location.href, secure: isSecureContext, type: document.contentType,
                           title: document.title});
  )");
  EXPECT_EQ(page["href"], start_uri());
  // isSecureContext being true means WebKit treats the private origin as secure. crypto.subtle,
  // which the asset test relies on, is only available in a secure context.
  EXPECT_EQ(page["secure"], true);
  EXPECT_EQ(page["type"], "text/html");
  EXPECT_FALSE(page["title"].get<std::string>().empty());
}

// Once loaded, the page must show its sample results: the placeholder hidden, both result sections
// visible, the METAR input filled, and at least one card in the grid.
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

// Each path is fetched by the page and hashed inside the page. That hash is compared with the hash
// of the source file read on the host, so any change to the bytes on the way through the embedding
// shows up as a mismatch.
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
  // A query or fragment does not change which file is served, and "/" serves index.html. A path
  // naming no asset, however deep, falls back to index.html with status 200 rather than an error
  // status.
  for (const Expected& e : {Expected{"/index.html", "src/index.html", "text/html"},
                            Expected{"/", "src/index.html", "text/html"},
                            Expected{"/styles.css", "src/styles.css", "text/css"},
                            Expected{"/main.js?v=1", "src/main.js", "text/javascript"},
                            Expected{"/assets/nimbra.svg", "src/assets/nimbra.svg", "image/svg+xml"},
                            Expected{"/assets/korvath.svg#x", "src/assets/korvath.svg", "image/svg+xml"},
                            Expected{"/no/such/deep/path.css?q=1", "src/index.html", "text/html"}}) {
    // Every path goes through the same checks, so the trace labels each failure with the path that
    // caused it.
    SCOPED_TRACE(e.path);
    const json& response = served[e.path];
    EXPECT_EQ(response["status"], 200);
    EXPECT_EQ(response["type"], e.type);
    // headers.get gives null for an absent header, and JSON.stringify keeps that null. So is_null
    // here means no Content-Security-Policy header was sent.
    EXPECT_TRUE(response["csp"].is_null());
    // Both hashes cover the whole body, so an asset that is empty or truncated fails here just as
    // a changed one does.
    EXPECT_EQ(response["sha"], sha256_hex(read_source_file(e.file)));
  }
}

// invoke resolves with the host's reply. The test only requires that the name it sent appears
// somewhere in that reply.
TEST_F(MainWindowTest, GreetAnswersThroughTheBridge) {
  const ScriptOutcome reply = run_script(web_view(), "return await window.__nimbra.invoke('greet', {name: 'Ada'});");
  ASSERT_TRUE(reply.ok) << reply.text;
  EXPECT_NE(reply.text.find("Ada"), std::string::npos) << reply.text;
}

// attempt turns each rejection into a value, so every case is reported in one JSON object instead
// of the script stopping at the first throw. The cyclic object cannot be turned into JSON at all,
// and the name in the huge case is 2 MiB long.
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
  // Each refused call must only reject with a non-empty message. Only the unknown command has its
  // wording pinned; the other messages are left to the bridge.
  for (const char* refused : {"unknown", "wrongType", "missing", "unserializable", "huge"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(replies[refused]["ok"], false);
    EXPECT_FALSE(replies[refused]["error"].get<std::string>().empty());
  }
  EXPECT_NE(replies["unknown"]["error"].get<std::string>().find("unknown command"), std::string::npos);
  // A successful call after all five refusals shows that the refusals did not break the channel.
  EXPECT_EQ(replies["after"]["ok"], true);
  EXPECT_NE(replies["after"]["value"].get<std::string>().find("still here"), std::string::npos);
}

// This runs in gtk::kBridgeWorld, the only world where the handler is visible. Messages are posted
// straight to the handler rather than through invoke, so it is the host's own checking that
// refuses them.
TEST_F(MainWindowTest, HandlerRefusesMalformedMessagesFromItsOwnWorld) {
  const json replies = page_json(R"(
    const post = async (message) => {
      try { return 'answered ' + await window.webkit.messageHandlers.nimbra.postMessage(message); }
      catch (error) { return error.message; }
    };
    return JSON.stringify({malformed: await post('{not json'), notText: await post({cmd: 'greet'}),
                           array: await post('[]')});
  )", gtk::kBridgeWorld);
  // There is one message per case: text that is not JSON, a value that is not a string, and valid
  // JSON that is not an object.
  EXPECT_NE(replies["malformed"].get<std::string>().find("not valid JSON"), std::string::npos) << replies;
  EXPECT_NE(replies["notText"].get<std::string>().find("must be JSON text"), std::string::npos) << replies;
  EXPECT_NE(replies["array"].get<std::string>().find("must be a JSON object"), std::string::npos) << replies;
}

// In the page's default world the WebKit handler is undefined while window.__nimbra exists. Page
// script can therefore reach the host only through the bridge object.
TEST_F(MainWindowTest, PageWorldHasNoDirectLineToTheHost) {
  const json page = page_json(R"(
    return JSON.stringify({handler: typeof (window.webkit && window.webkit.messageHandlers &&
                                            window.webkit.messageHandlers.nimbra),
                           bridge: typeof window.__nimbra});
  )");
  EXPECT_EQ(page["handler"], "undefined");
  EXPECT_EQ(page["bridge"], "object");
}

// Each target is assigned to location.href, with a 400 ms pause after each one. The flag set on
// window beforehand survives only if none of these navigations replaced the document.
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
  // window.open returns null when no window was created, so opened being true means the request
  // was refused. The final address is checked both from the page and from the WebKit view.
  EXPECT_EQ(page["href"], start_uri());
  EXPECT_EQ(page["same"], true) << "the document was replaced";
  EXPECT_EQ(page["opened"], true) << "script opened a window";
  EXPECT_EQ(webkit_web_view_get_uri(web_view()), start_uri());
}

// The fake browser from IsolatedHome appends each URI it receives to this log. The log is removed
// first so that a URI left by an earlier test in the same run cannot satisfy the wait below.
TEST_F(MainWindowTest, ClickedWebLinkForANewWindowGoesToTheDefaultBrowser) {
  const fs::path log = IsolatedHome::browser_log();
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
  // Reads the log afresh on every call, returning empty text while the file does not exist yet.
  const auto opened = [&] { return fs::exists(log) ? read_file(log) : std::string(); };
  // The fake browser runs as a separate program, so its first line may take a while; the test
  // waits up to 10 s for it.
  EXPECT_TRUE(wait_until([&] { return !opened().empty(); }, 10s)) << "the default browser was not asked";
  run_loop_for(500ms);  // room for a wrongly handed link to arrive as well
  // The log must hold exactly one line. The in-place link, the mailto link and the file link must
  // not have been handed to the browser.
  EXPECT_EQ(opened(), "https://example.com/new-window\n");
}

// Builds four frames: a web address, a srcdoc, a sandboxed srcdoc and a data URL. The last three
// post a message to the parent if their script runs, and they are given 1.5 s to do so.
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
  // probeRan being false means none of the three probe frames ran script. The web frame reads as
  // about:blank, meaning its load did not replace that first document.
  EXPECT_EQ(frames["probeRan"], false);
  EXPECT_EQ(frames["web"], "about:blank");
}

// reach evaluates script inside each frame's window. That works only for same-origin frames: here,
// an empty frame and a frame loading index.html from the page's own origin.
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
  // First confirms that the page really loaded in the frame. Otherwise a missing bridge there
  // could simply come from an empty document.
  EXPECT_EQ(frames["page"]["href"], start_uri()) << "the page itself loads in a frame";
  for (const char* frame : {"empty", "page"}) {
    SCOPED_TRACE(frame);
    EXPECT_EQ(frames[frame]["bridge"], "undefined");
    EXPECT_EQ(frames[frame]["handler"], "undefined");
  }
}

// Requests the page itself could make, hostile or broken: each gets the page, its asset,
// or a network error, and the origin goes on serving.
TEST_F(MainWindowTest, OddRequestsGetThePageTheirAssetOrAnError) {
  // With mode no-cors, an answer from another origin comes back as an opaque response instead of
  // an error, so kind "error" proves nothing was served at all. kind is response.type, which is
  // "basic" for same-origin answers.
  const json answers = page_json(R"(
    const outcome = async (url) => {
      try {
        const response = await fetch(url, {mode: 'no-cors'});
        const body = await response.text();
        return {kind: response.type, status: response.status, type: response.headers.get('content-type'),
                length: body.length};
      } catch (error) {
        return {kind: 'error'};
      }
    };
    const requests = {
      nul: '/%00', rawNul: '/a\u0000b', nulBeforeExtension: '/styles.css%00.js',
      encodedDots: '/%2e%2e/%2e%2e/etc/passwd', encodedSlashes: '/..%2f..%2fetc/passwd',
      cutEscape: '/%E0%A4%A', loneSurrogate: '/\ud800', longPath: '/' + 'a'.repeat(2000000),
      longQuery: '/index.html?' + '%'.repeat(100000) + '#' + '#'.repeat(100),
      queryAndFragment: '/styles.css?#', encodedSlash: '/assets%2Fnimbra.svg',
      upperCaseOrigin: 'NIMBRA://APP/styles.css', otherHost: 'nimbra://other/styles.css',
      longerHost: 'nimbra://app.example/index.html', noHost: 'nimbra:///styles.css', opaque: 'nimbra:styles.css',
      port: 'nimbra://app:80/styles.css',
    };
    const entries = await Promise.all(Object.entries(requests).map(async ([name, url]) => [name, await outcome(url)]));
    entries.push(['page', await outcome('/index.html')]);
    return JSON.stringify(Object.fromEntries(entries));
  )");
  // The length of index.html's text as served to an ordinary request. This is the yardstick for
  // the fallback answers below.
  const json page_length = answers["page"]["length"];
  // These malformed paths include NUL bytes, encoded dots and slashes, a cut escape, a lone
  // surrogate, a 2,000,000-character path and a long query. Each must get the page itself: a
  // same-origin response, status 200, text/html, and a body as long as index.html's.
  for (const char* name : {"nul", "rawNul", "nulBeforeExtension", "encodedDots", "encodedSlashes", "cutEscape",
                           "loneSurrogate", "longPath", "longQuery"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(answers[name]["kind"], "basic") << answers[name];
    EXPECT_EQ(answers[name]["status"], 200);
    EXPECT_EQ(answers[name]["type"], "text/html");
    EXPECT_EQ(answers[name]["length"], page_length);
  }
  // These requests still name a real asset: an empty query with an empty fragment, a slash encoded
  // as %2F, and the origin written in upper case. Each must get status 200 and that asset's type.
  for (const auto& [name, type] : {std::pair{"queryAndFragment", "text/css"},
                                   std::pair{"encodedSlash", "image/svg+xml"}, std::pair{"upperCaseOrigin", "text/css"}}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(answers[name]["status"], 200) << answers[name];
    EXPECT_EQ(answers[name]["type"], type);
  }
  // Another host of the scheme is another origin, and nothing is served there: not
  // even an opaque answer that a no-cors request would accept.
  for (const char* name : {"otherHost", "longerHost", "noHost", "opaque", "port"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(answers[name]["kind"], "error") << answers[name];
  }
  // After every request above, a plain fetch of "/" must still answer 200.
  const json after = page_json("const r = await fetch('/'); return JSON.stringify({status: r.status});");
  EXPECT_EQ(after["status"], 200);
}

// Messages straight to the host's handler, as only the bridge's own world can send them.
TEST_F(MainWindowTest, HandlerRefusesHostileMessagesAndKeepsServing) {
  // Runs in the bridge's world, like the earlier handler test. greet is a valid message, reused
  // both to build the NUL cases and for the final check.
  const json replies = page_json(R"(
    const post = async (message) => {
      try { return {ok: true, value: await window.webkit.messageHandlers.nimbra.postMessage(message)}; }
      catch (error) { return {ok: false, error: error.message}; }
    };
    const greet = '{"cmd":"greet","args":{"name":"Ada"}}';
    return JSON.stringify({
      nulThenMore: await post(greet + '\u0000{"cmd":"launch"}'),
      nulAtEnd: await post(greet + '\u0000'),
      number: await post(42), boolean: await post(true), nothing: await post(null), list: await post(['greet']),
      huge: await post('{"cmd":"greet","args":{"name":"' + 'x'.repeat(3 * 1024 * 1024) + '"}}'),
      deep: await post('['.repeat(200000) + ']'.repeat(200000)),
      deepUnclosed: await post('{"a":'.repeat(100000)),
      unknown: await post('{"cmd":"__proto__","args":{}}'),
      wrongArgs: await post('{"cmd":"greet","args":{"name":{"first":"Ada"}}}'),
      after: await post(greet),
    });
  )", gtk::kBridgeWorld);
  // Pairs each refused case with a phrase its error must contain. A NUL inside or after the JSON
  // makes the text invalid, and non-string values are refused as not being JSON text. A 3 MiB name
  // is too large, 200,000 brackets or 100,000 open objects are nested too deeply, and __proto__
  // counts as an unknown command.
  const std::array<std::pair<const char*, const char*>, 10> refused{{
      {"nulThenMore", "not valid JSON"},
      {"nulAtEnd", "not valid JSON"},
      {"number", "must be JSON text"},
      {"boolean", "must be JSON text"},
      {"nothing", "must be JSON text"},
      {"list", "must be JSON text"},
      {"huge", "larger than"},
      {"deep", "nested too deeply"},
      {"deepUnclosed", "nested too deeply"},
      {"unknown", "unknown command"},
  }};
  for (const auto& [name, reason] : refused) {
    SCOPED_TRACE(name);
    EXPECT_EQ(replies[name]["ok"], false) << replies[name];
    // value("error", "") gives empty text when a reply has no error field. A call that wrongly
    // succeeded therefore fails this check instead of throwing on the missing key.
    EXPECT_NE(replies[name].value("error", "").find(reason), std::string::npos) << replies[name];
  }
  // wrongArgs must be refused, but its message is not pinned.
  EXPECT_EQ(replies["wrongArgs"]["ok"], false);
  EXPECT_EQ(replies["after"]["ok"], true);
  // The raw handler replies with JSON text, so the expected value is greeting("Ada") serialized
  // with dump().
  EXPECT_EQ(replies["after"]["value"], json(greeting("Ada")).dump());
}

// Hundreds of calls at once, good and bad mixed: every promise settles, each with the
// reply to its own call, and the channel still answers afterwards.
TEST_F(MainWindowTest, BridgeAnswersABarrageOfCallsEachWithItsOwnReply) {
  // When i is divisible by 3, the call takes the next bad case in turn, bad[(i / 3) % 6]; every
  // other call greets its own number. For example, i = 7 must resolve with text containing "caller
  // 7!", while i = 9 takes bad[3], the 5000-deep nesting, and must reject with a non-empty Error
  // message. The line-break name and the empty command also count as bad.
  const json outcome = page_json(R"(
    let nested = 'leaf';
    for (let i = 0; i < 5000; i++) nested = [nested];
    const bad = [['launch', {}], ['greet', {name: 42}], ['greet', {name: 'x'.repeat(2 * 1024 * 1024)}],
                 ['greet', {name: 'a', deep: nested}], ['greet', {name: 'line\nbreak'}], ['', {}]];
    const calls = [];
    for (let i = 0; i < 300; i++) {
      const [command, args] = i % 3 ? ['greet', {name: `caller ${i}`}] : bad[(i / 3) % bad.length];
      calls.push(window.__nimbra.invoke(command, args).then(
        (value) => ({i, ok: true, mine: i % 3 !== 0 && value.includes(`caller ${i}!`)}),
        (error) => ({i, ok: false, mine: i % 3 === 0 && error instanceof Error && error.message.length > 0})));
    }
    const settled = await Promise.all(calls);
    const after = await window.__nimbra.invoke('greet', {name: 'after the barrage'});
    return JSON.stringify({count: settled.length, wrong: settled.filter((s) => !s.mine).map((s) => s.i), after});
  )", nullptr, 60s);
  // Passes a 60 s timeout instead of the 10 s default, because 300 calls, some carrying 2 MiB
  // names, need more time.
  EXPECT_EQ(outcome["count"], 300);
  // wrong lists the indices whose outcome did not fit their own call. An empty array means every
  // promise settled with its own reply or its own refusal.
  EXPECT_EQ(outcome["wrong"], json::array()) << "calls answered with another call's reply, or wrongly";
  // invoke resolves to the greeting text itself, so it is compared with greeting() directly,
  // without dump().
  EXPECT_EQ(outcome["after"], greeting("after the barrage"));
}

// The navigation rule keeps other documents out of the window. Should it ever let one in,
// the bridge still is not there: its scripts go only to the private origin's top document,
// and the handler answers only while the window shows that origin.
class WithoutNavigationRule : public MainWindowTest {
 protected:
  // The base SetUp opens the window and waits for the page. If it failed fatally, there is no view
  // to change.
  void SetUp() override {
    MainWindowTest::SetUp();
    if (HasFatalFailure()) return;
    // Looks up and disconnects decide-policy handlers on the view one at a time until the lookup
    // returns 0. Later loads then pass unchecked, while every other signal of the view stays
    // connected.
    const guint decide_policy = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
    while (const gulong handler =
               g_signal_handler_find(web_view(), G_SIGNAL_MATCH_ID, decide_policy, 0, nullptr, nullptr, nullptr)) {
      g_signal_handler_disconnect(web_view(), handler);
    }
  }

  // Loads the HTML as if it came from base, then blocks until WebKit reports the load finished or
  // 10 s pass.
  void load_html(const char* html, const char* base) {
    loaded_ = false;
    // The lambda captures nothing, so unary plus turns it into a plain function pointer that
    // G_CALLBACK accepts. loaded_ reaches it as the user data.
    const gulong handler = g_signal_connect(web_view(), "load-changed",
                                            G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
                                              if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
                                            }),
                                            &loaded_);
    webkit_web_view_load_html(web_view(), html, base);
    const bool finished = wait_until([&] { return loaded_; }, 10s);
    // The handler is disconnected before the assertion, so a failed load cannot leave it connected
    // with a pointer to loaded_.
    g_signal_handler_disconnect(web_view(), handler);
    ASSERT_TRUE(finished) << "the document did not load";
  }

  bool loaded_ = false;
};

// With the rule removed, a document with a foreign base URL loads into the main frame. Its page
// world must see neither the bridge nor the handler. From the bridge world, the handler must
// answer with a refusal rather than a greeting.
TEST_F(WithoutNavigationRule, ForeignDocumentGetsNoBridgeAndNoAnswer) {
  load_html("<!DOCTYPE html><p>elsewhere</p>", "https://example.com/");
  // Confirms the foreign document is really the one shown; otherwise the checks below would be
  // testing the private page.
  ASSERT_STREQ(webkit_web_view_get_uri(web_view()), "https://example.com/");
  const json page = page_json(R"(
    return JSON.stringify({bridge: typeof window.__nimbra,
                           handler: typeof (window.webkit && window.webkit.messageHandlers &&
                                            window.webkit.messageHandlers.nimbra)});
  )");
  EXPECT_EQ(page["bridge"], "undefined");
  EXPECT_EQ(page["handler"], "undefined");
  const json world = page_json(R"(
    let reply;
    try { reply = 'answered ' + await window.webkit.messageHandlers.nimbra.postMessage(
        '{"cmd":"greet","args":{"name":"Ada"}}'); }
    catch (error) { reply = error.message; }
    return JSON.stringify({reply});
  )", gtk::kBridgeWorld);
  EXPECT_NE(world["reply"].get<std::string>().find("serves only the nimbra page"), std::string::npos) << world;
}

// The data: frame has an origin of its own, so it cannot read the parent's __nimbra or fire the
// bridge-ready event on the parent's document. It reports what happened through postMessage, which
// can cross origins.
TEST_F(WithoutNavigationRule, FrameOfAnotherOriginCannotReachTheBridge) {
  const json frame = page_json(R"(
    const report = new Promise((resolve) => {
      window.addEventListener('message', (event) => resolve(event.data), {once: true});
    });
    const probe = `<script>
      const result = {own: typeof window.__nimbra, origin: String(self.origin)};
      try { result.parent = typeof parent.__nimbra; } catch (error) { result.parent = 'blocked'; }
      try { parent.document.dispatchEvent(new CustomEvent('nimbra:bridge-ready', {detail: ''})); result.event = 'sent'; }
      catch (error) { result.event = 'blocked'; }
      parent.postMessage(JSON.stringify(result), '*');
    <\/script>`;
    const iframe = document.createElement('iframe');
    iframe.src = 'data:text/html,' + encodeURIComponent(probe);
    document.body.append(iframe);
    const timeout = new Promise((resolve) => setTimeout(() => resolve('{"timeout":true}'), 5000));
    return await Promise.race([report, timeout]);
  )");
  // The report is raced against a 5 s timer. A timeout means the probe never ran, so its missing
  // access would prove nothing.
  ASSERT_FALSE(frame.contains("timeout")) << "the frame's script did not run: the test would prove nothing";
  EXPECT_EQ(frame["own"], "undefined");
  EXPECT_EQ(frame["parent"], "blocked");
  EXPECT_EQ(frame["event"], "blocked");
  // The page's own bridge is untouched.
  const ScriptOutcome reply = run_script(web_view(), "return await window.__nimbra.invoke('greet', {name: 'Ada'});");
  EXPECT_TRUE(reply.ok) << reply.text;
  EXPECT_EQ(reply.text, greeting("Ada"));
}

// A build whose table lacks the page: the window still opens and shows why, in plain
// text, and the origin goes on serving what it has.
class WithoutThePage : public MainWindowTest {
 protected:
  // The fixture's SetUp calls assets() when it opens the window, so this override serves the
  // one-entry table in place of the embedded assets.
  std::span<const Asset> assets() const override { return table_; }

 private:
  // The single entry is copied from the real embedded styles asset, found by its path; index.html
  // is left out.
  std::array<Asset, 1> table_{*find_asset(embedded::page_assets(), "/styles.css")};
};

// Without index.html, the start page arrives as plain text that names the missing path, while
// styles.css is still served with status 200 and its CSS type.
TEST_F(WithoutThePage, WindowShowsThe500AndServesTheRest) {
  const json page = page_json(R"(
    const styles = await fetch('/styles.css');
    return JSON.stringify({type: document.contentType, text: document.body.innerText,
                           styles: styles.status, stylesType: styles.headers.get('content-type')});
  )");
  EXPECT_EQ(page["type"], "text/plain");
  EXPECT_NE(page["text"].get<std::string>().find("/index.html"), std::string::npos) << page;
  EXPECT_EQ(page["styles"], 200);
  EXPECT_EQ(page["stylesType"], "text/css");
}

}  // namespace
}  // namespace nimbra
