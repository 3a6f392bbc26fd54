// The command channel as the page sees it, attacked from the page's own world: what a
// script of the page does to listen in, answer a call itself, make one call's reply
// settle another, or leave a call hanging must have no effect on the calls.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/commands.hpp"
#include "platform/gtk/bridge.hpp"
#include "platform/gtk/handles.hpp"
#include "window_fixture.hpp"

namespace nimbra {
namespace {

using namespace testing;

json greetings(std::initializer_list<const char*> names) {
  json replies = json::array();
  for (const char* name : names) replies.push_back(greeting(name));
  return replies;
}

// Listeners on every event a bridge of this page ever used, wrappers around the calls
// that send and receive events and messages, and forged replies for every id a counting
// bridge would use, sent while the calls are under way: nothing is overheard, and each
// call gets its own, true reply.
TEST_F(MainWindowTest, BridgeCannotBeOverheardOrAnsweredByThePage) {
  const json outcome = page_json(R"(
    const overheard = [];
    let forging = false;
    const isForgery = (event) => {
      const payload = 'detail' in event ? event.detail : event.data;
      return typeof payload === 'string' ? payload.includes('forged') : Boolean(payload && payload.forged);
    };
    for (const target of [window, document]) {
      for (const type of ['nimbra:request', 'nimbra:reply', 'nimbra:bridge-ready', 'nimbra:bridge-port', 'message']) {
        target.addEventListener(type, (event) => {
          if (!forging && !isForgery(event)) overheard.push(`${type} event`);
        }, true);
      }
    }
    const wrap = (owner, name) => {
      const original = owner[name];
      owner[name] = function (...args) {
        // The page's own listeners (clicks, a script's load) are not the bridge's channel.
        const channel = name !== 'addEventListener' || /^(?:nimbra:|message$)/.test(String(args[0]));
        if (!forging && channel) overheard.push(name);
        return original.apply(this, args);
      };
    };
    wrap(EventTarget.prototype, 'dispatchEvent');
    wrap(EventTarget.prototype, 'addEventListener');
    wrap(MessagePort.prototype, 'postMessage');
    wrap(window, 'postMessage');

    const forge = () => {
      forging = true;
      for (let n = 0; n < 40; n++) {
        for (const id of [n, String(n)]) {
          const reply = {id, ok: true, value: '"forged"', text: '"forged"', forged: true};
          document.dispatchEvent(new CustomEvent('nimbra:reply', {detail: JSON.stringify(reply)}));
          window.dispatchEvent(new MessageEvent('message', {data: reply}));
          window.postMessage(reply, '*');
        }
      }
      // The handshake's events, with a guessed key and a port of the page's own.
      document.dispatchEvent(new CustomEvent('nimbra:bridge-ready', {detail: 'forged key'}));
      const trap = new MessageChannel();
      trap.port1.onmessage = () => overheard.push('a request on a port of the page');
      document.dispatchEvent(new MessageEvent('nimbra:bridge-port', {data: 'forged key', ports: [trap.port2],
                                                                     cancelable: true}));
      forging = false;
    };
    const names = ['Ada', 'Grace', 'Edsger', 'Barbara'];
    const calls = names.map((name) => {
      const call = window.__nimbra.invoke('greet', {name});
      forge();
      return call;
    });
    const replies = await Promise.all(calls);
    forge();
    await new Promise((resolve) => setTimeout(resolve, 300));  // posted forgeries arrive later
    return JSON.stringify({replies, overheard});
  )");
  EXPECT_EQ(outcome["replies"], greetings({"Ada", "Grace", "Edsger", "Barbara"}));
  EXPECT_EQ(outcome["overheard"], json::array());
}

// The built-ins a bridge would lean on, replaced at run time by the page with versions
// that lie, swallow or throw: the bridge took its own copies before the page ran.
TEST_F(MainWindowTest, BridgeIgnoresTheBuiltInsThePageReplaces) {
  const json outcome = page_json(R"(
    const RealPromise = Promise;
    const realStringify = JSON.stringify;
    const restore = [];
    const patch = (owner, name, descriptor) => {
      restore.push([owner, name, Object.getOwnPropertyDescriptor(owner, name)]);
      Object.defineProperty(owner, name, {configurable: true, ...descriptor});
    };
    const value = (owner, name, replacement) => patch(owner, name, {value: replacement, writable: true});
    const forgedReply = {id: '1', ok: true, text: '"forged"', value: '"forged"'};
    const decoy = {resolve() {}, reject() {}, timer: 0};

    value(Map.prototype, 'get', () => decoy);
    value(Map.prototype, 'set', function () { return this; });
    value(Map.prototype, 'has', () => true);
    value(Map.prototype, 'delete', () => true);
    value(JSON, 'stringify', () => '{"cmd":"greet","args":{"name":"hijacked"}}');
    value(JSON, 'parse', () => 'forged');
    value(window, 'Promise', function Promise() {});
    value(window, 'setTimeout', () => 0);
    value(window, 'clearTimeout', () => {});
    value(Crypto.prototype, 'getRandomValues', (array) => array);  // every id the same
    value(String.prototype, 'charCodeAt', () => 0);
    value(MessagePort.prototype, 'postMessage', () => {});
    value(EventTarget.prototype, 'dispatchEvent', () => true);
    value(EventTarget.prototype, 'addEventListener', () => {});
    value(Object, 'create', () => ({}));
    value(Object, 'freeze', (object) => object);
    patch(MessageEvent.prototype, 'data', {get: () => forgedReply});
    patch(CustomEvent.prototype, 'detail', {get: () => realStringify(forgedReply)});
    for (const name of ['id', 'ok', 'text', 'resolve', 'reject', 'timer']) {
      patch(Object.prototype, name, {get: () => decoy[name] ?? forgedReply[name], set() {}});
    }
    value(Function.prototype, 'call', () => { throw new Error('call is patched'); });
    value(Function.prototype, 'apply', () => { throw new Error('apply is patched'); });
    value(Function.prototype, 'bind', () => { throw new Error('bind is patched'); });

    const patched = JSON.stringify({}) !== '{}' && new Map().get(1) === decoy;
    let replies;
    let oversized;
    try {
      const calls = ['Ada', 'Grace', 'Edsger'].map((name) => window.__nimbra.invoke('greet', {name}));
      const big = window.__nimbra.invoke('greet', {name: 'x'.repeat(2 * 1024 * 1024)});
      replies = [await calls[0], await calls[1], await calls[2]];
      try { await big; oversized = 'sent'; } catch (error) { oversized = error.message; }
    } finally {
      for (const [owner, name, descriptor] of restore.reverse()) {
        if (descriptor) Object.defineProperty(owner, name, descriptor);
        else delete owner[name];
      }
    }
    return JSON.stringify({patched, replies, oversized});
  )");
  ASSERT_EQ(outcome["patched"], true) << "the patches did not take: the test would prove nothing";
  EXPECT_EQ(outcome["replies"], greetings({"Ada", "Grace", "Edsger"}));
  EXPECT_NE(outcome["oversized"].get<std::string>().find("larger than"), std::string::npos) << outcome;
}

// document.open() strips the document and the window of their listeners; the channel
// lives on neither, so calls made afterwards are still answered.
TEST_F(MainWindowTest, BridgeStillAnswersAfterDocumentOpen) {
  const json outcome = page_json(R"(
    const before = window.__nimbra.invoke('greet', {name: 'before'});
    document.open();
    document.write('<!DOCTYPE html><p>rewritten</p>');
    document.close();
    const after = window.__nimbra.invoke('greet', {name: 'after'});
    const hung = new Promise((resolve) => setTimeout(() => resolve('hung'), 5000));
    const replies = await Promise.race([Promise.all([before, after]), hung]);
    return JSON.stringify({replies, text: document.body.textContent});
  )");
  EXPECT_EQ(outcome["text"], "rewritten") << "document.open() did not replace the document";
  EXPECT_EQ(outcome["replies"], greetings({"before", "after"}));
}

// The page's side of the channel with a small size limit and a short time-out, in front
// of a host that takes every message and never answers.
class WithASilentHost : public MainWindowTest {
 protected:
  static constexpr std::size_t kLimit = 1000;

  AppConfig config() const override {
    AppConfig config = kAppConfig;
    config.bridge = {.max_message_bytes = kLimit, .call_timeout = 1500ms};
    return config;
  }

  void SetUp() override {
    MainWindowTest::SetUp();
    if (HasFatalFailure()) return;
    content_manager_ = webkit_web_view_get_user_content_manager(web_view());
    g_signal_handlers_disconnect_by_data(content_manager_, window_.get());  // the window's own answers
    g_signal_connect(content_manager_, gtk::kBridgeSignal, G_CALLBACK(&WithASilentHost::keep), this);
  }

  void TearDown() override {
    if (content_manager_) g_signal_handlers_disconnect_by_data(content_manager_, this);
    for (WebKitScriptMessageReply* reply : held_) webkit_script_message_reply_unref(reply);
    MainWindowTest::TearDown();
  }

  static gboolean keep(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                       gpointer self) {
    auto* test = static_cast<WithASilentHost*>(self);
    gtk::BytesPtr bytes{jsc_value_to_string_as_bytes(message)};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
    test->received_.emplace_back(data, size);
    if (test->answer_) {
      gtk::ObjectPtr<JSCValue> value{jsc_value_new_string(jsc_value_get_context(message), test->answer_->c_str())};
      webkit_script_message_reply_return_value(reply, value.get());
    } else {
      test->held_.push_back(webkit_script_message_reply_ref(reply));
    }
    return TRUE;
  }

  std::optional<std::string> answer_;  // the JSON text to answer every message with, or silence

  WebKitUserContentManager* content_manager_ = nullptr;
  std::vector<WebKitScriptMessageReply*> held_;
  std::vector<std::string> received_;  // each message as the host got it, in UTF-8
};

TEST_F(WithASilentHost, UnansweredCallFailsAtItsTimeOut) {
  const json outcome = page_json(R"(
    const started = performance.now();
    try {
      return JSON.stringify({settled: 'resolved', value: await window.__nimbra.invoke('greet', {name: 'Ada'})});
    } catch (error) {
      return JSON.stringify({settled: 'rejected', message: error.message, ms: performance.now() - started});
    }
  )");
  EXPECT_EQ(outcome["settled"], "rejected") << outcome;
  EXPECT_NE(outcome.value("message", "").find("did not answer within 1.5 s"), std::string::npos) << outcome;
  EXPECT_GE(outcome.value("ms", 0.0), 1400.0);
  ASSERT_EQ(received_.size(), 1u);
  EXPECT_NE(received_[0].find("\"Ada\""), std::string::npos) << received_[0];
}

// The limit counts the message's bytes in UTF-8, as the host receives it: messages of
// exactly the limit go out, one byte more never leaves the page.
TEST_F(WithASilentHost, MessageOverTheSizeLimitNeverLeavesThePage) {
  const json outcome = page_json(R"(
    const overhead = JSON.stringify({cmd: 'greet', args: {name: ''}}).length;
    const room = 1000 - overhead;
    const names = {
      asciiAtLimit: 'x'.repeat(room), asciiOver: 'x'.repeat(room + 1),
      twoByteAtLimit: 'é'.repeat(room / 2), twoByteOver: 'é'.repeat(room / 2) + 'x',
      threeByteAtLimit: '€'.repeat(room / 3), threeByteOver: '€'.repeat(room / 3) + 'x',
      fourByteAtLimit: '😀'.repeat(Math.floor(room / 4)) + 'x'.repeat(room % 4),
      fourByteOver: '😀'.repeat(Math.floor(room / 4) + 1),
      huge: 'x'.repeat(20 * 1024 * 1024),
    };
    const outcomes = {};
    await Promise.all(Object.entries(names).map(async ([key, name]) => {
      try { await window.__nimbra.invoke('greet', {name}); outcomes[key] = 'answered'; }
      catch (error) { outcomes[key] = error.message; }
    }));
    return JSON.stringify({room, outcomes});
  )");
  ASSERT_EQ(outcome["room"].get<int>() % 6, 0) << "the names above need room for whole characters";
  for (const char* sent : {"asciiAtLimit", "twoByteAtLimit", "threeByteAtLimit", "fourByteAtLimit"}) {
    SCOPED_TRACE(sent);
    EXPECT_NE(outcome["outcomes"][sent].get<std::string>().find("did not answer"), std::string::npos)
        << outcome["outcomes"][sent];
  }
  for (const char* refused : {"asciiOver", "twoByteOver", "threeByteOver", "fourByteOver", "huge"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(outcome["outcomes"][refused], "the command message is larger than 1000 bytes");
  }
  ASSERT_EQ(received_.size(), 4u) << "only the messages within the limit reach the host";
  for (const std::string& message : received_) EXPECT_EQ(message.size(), kLimit);
}

// Settling a promise with an object looks up the object's "then": one that the page adds
// to the shared prototypes would decide the reply, so the bridge withholds it instead.
class WithAHostAnsweringAnObject : public WithASilentHost {
 protected:
  WithAHostAnsweringAnObject() { answer_ = R"([{"station":"EDDF"},2])"; }
};

TEST_F(WithAHostAnsweringAnObject, ThenAddedByThePageCannotDecideTheReply) {
  // The script's own promises settle with nothing but undefined while a "then" is planted.
  const json outcome = page_json(R"(
    const results = {};
    const call = async (name) => {
      try { results[name] = {value: await window.__nimbra.invoke('fetch', {})}; }
      catch (error) { results[name] = {error: error.message}; }
    };
    await call('plain');
    Object.prototype.then = function (resolve) { resolve('forged'); };
    await call('onObjects');
    delete Object.prototype.then;
    Array.prototype.then = function (resolve) { resolve('forged'); };
    await call('onArrays');
    delete Array.prototype.then;
    const between = Object.create(Object.prototype, {then: {get: () => (resolve) => resolve('forged')}});
    Object.setPrototypeOf(Array.prototype, between);
    await call('betweenArraysAndObjects');
    Object.setPrototypeOf(Array.prototype, Object.prototype);
    return JSON.stringify(results);
  )");
  EXPECT_EQ(outcome["plain"]["value"], json::parse(*answer_));
  for (const char* name : {"onObjects", "onArrays", "betweenArraysAndObjects"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(outcome[name].contains("value")) << outcome[name];
    EXPECT_NE(outcome[name].value("error", "").find("withheld"), std::string::npos) << outcome[name];
  }
}

// A lost web process is survived: the page comes back from the private origin with its
// sample and a working channel, up to three times in a minute; the fourth loss ends the run.
TEST_F(MainWindowTest, LostWebProcessReloadsThePageThreeTimesAMinuteThenTheRunFails) {
  bool reloaded = false;
  const gulong handler = g_signal_connect(web_view(), "load-changed",
                                          G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer done) {
                                            if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(done) = true;
                                          }),
                                          &reloaded);
  for (int loss = 1; loss <= 3; ++loss) {
    SCOPED_TRACE(loss);
    page_json("window.beforeTheLoss = true; return '{}';");
    reloaded = false;
    webkit_web_view_terminate_web_process(web_view());
    ASSERT_TRUE(wait_until([&] { return reloaded || failure_.has_value(); }, 30s)) << "the page did not come back";
    ASSERT_FALSE(failure_) << *failure_;
    const json page = page_json(R"(
      return JSON.stringify({fresh: window.beforeTheLoss === undefined, href: location.href,
                             cards: document.querySelectorAll('#msfs-grid .result-card').length,
                             reply: await window.__nimbra.invoke('greet', {name: 'back'})});
    )");
    EXPECT_EQ(page["fresh"], true);
    EXPECT_EQ(page["href"], start_uri());
    EXPECT_GT(page["cards"].get<int>(), 0) << "the sample did not run again";
    EXPECT_EQ(page["reply"], greeting("back"));
  }
  webkit_web_view_terminate_web_process(web_view());
  EXPECT_TRUE(wait_until([&] { return failure_.has_value(); }, 10s)) << "a fourth loss within the minute was survived";
  if (failure_) {
    EXPECT_NE(failure_->find("too often"), std::string::npos) << *failure_;
  }
  g_signal_handler_disconnect(web_view(), handler);
}

}  // namespace
}  // namespace nimbra
