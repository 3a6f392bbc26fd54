// The libsoup GET behind reports by station code, against a SoupServer on 127.0.0.1:
// the limits it enforces and how each failure is told to the core. No display needed.
#include "platform/gtk/http_get.hpp"

#include <gtest/gtest.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/handles.hpp"

namespace nimbra {
namespace {

using namespace std::chrono_literals;
using gtk::ObjectPtr;

// The body limit passed in every request. The server's bodies are sized relative to it: exactly at
// it, or just over it.
constexpr std::size_t kLimit = 1000;
// How long /slow holds its answer. TheTimeLimitRunsFromSending derives its time limit from this
// value.
constexpr auto kSlow = 400ms;

// Runs the default main context until `done` holds or `timeout` passes.
bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
  // Checks the condition once more, so a result that lands as the deadline passes still counts.
  return done();
}

// Answers by path: /ok, /exact (kLimit bytes), /big (announced length over the limit),
// /chunked (no length, over the limit in pieces), /status (503), /redirect (to /ok),
// /hang (never answers), /slow (answers after kSlow).
void serve(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
  const std::string where(path);
  const auto respond = [&](guint status, const std::string& body) {
    soup_server_message_set_status(message, status, nullptr);
    soup_server_message_set_response(message, "text/plain", SOUP_MEMORY_COPY, body.data(), body.size());
  };
  // A 5-byte body, which the first test expects.
  if (where == "/ok") return respond(200, "hello");
  if (where == "/exact") return respond(200, std::string(kLimit, 'a'));
  // The body's length is announced in advance and is one byte over the limit.
  if (where == "/big") return respond(200, std::string(kLimit + 1, 'a'));
  // A 20-byte body. A 503 is still an answer: the status is reported, not turned into a failure.
  if (where == "/status") return respond(503, "down for maintenance");
  if (where == "/redirect") {
    // data is the fixture's ok_url_, passed when the handler was added, so the redirect points at
    // /ok on the same server.
    soup_server_message_set_redirect(message, 302, (static_cast<std::string*>(data)->c_str()));
    return;
  }
  if (where == "/chunked") {
    soup_server_message_set_status(message, 200, nullptr);
    // Chunked encoding sends no Content-Length. The five 250-byte pieces add up to 1250 bytes, so
    // the client finds the excess only by counting what it receives.
    soup_message_headers_set_encoding(soup_server_message_get_response_headers(message), SOUP_ENCODING_CHUNKED);
    SoupMessageBody* body = soup_server_message_get_response_body(message);
    const std::string piece(kLimit / 4, 'b');
    for (int i = 0; i < 5; ++i) soup_message_body_append(body, SOUP_MEMORY_COPY, piece.data(), piece.size());
    soup_message_body_complete(body);
    return;
  }
  if (where == "/hang") {
    // Pausing without ever unpausing holds the connection open with no answer.
    soup_server_message_pause(message);
    return;
  }
  if (where == "/slow") {
    soup_server_message_pause(message);
    // The response is set while the message is paused. It goes out only when the timer unpauses
    // the message 400 ms later.
    respond(200, "slow");
    g_timeout_add(
        static_cast<guint>(kSlow.count()),
        [](gpointer paused) {
          soup_server_message_unpause(static_cast<SoupServerMessage*>(paused));
          // The timer fires once.
          return G_SOURCE_REMOVE;
        },
        message);
    return;
  }
  // Any other path, such as /none, gets a 404 with an empty body.
  respond(404, "");
}

class SoupHttpTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.reset(soup_server_new(nullptr, nullptr));
    gtk::ErrorSlot error;
    // Port 0 lets the system pick a free port. Listening on IPv4 only keeps the server on
    // 127.0.0.1.
    ASSERT_TRUE(soup_server_listen_local(server_.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, error.out()));
    GSList* uris = soup_server_get_uris(server_.get());
    ASSERT_NE(uris, nullptr);
    gtk::CharPtr text{g_uri_to_string(static_cast<GUri*>(uris->data))};
    // Only the first URI is used, and the whole list and its URIs are released here.
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    base_ = text.get();
    // Drops a trailing slash, so that base_ + "/ok" does not contain a double slash.
    if (base_.ends_with('/')) base_.pop_back();
    ok_url_ = base_ + "/ok";
    // A null path registers one handler for every path. ok_url_ is its user data, which is the
    // target for /redirect.
    soup_server_add_handler(server_.get(), nullptr, &serve, &ok_url_, nullptr);
  }

  // The server's connections end and go with it; the loop lets their sources finish.
  void TearDown() override {
    soup_server_disconnect(server_.get());
    server_.reset();
    // Runs the loop for 50 ms so that sources left by the closed connections can run before the
    // next test.
    run_until([] { return false; }, 50ms);
  }

  HttpResult get(const std::string& url, std::chrono::milliseconds time_limit = 5s,
                 std::chrono::milliseconds overall_limit = 10s) {
    std::optional<HttpResult> result;
    int calls = 0;
    // Counts callbacks as well as storing the result, so a second answer for the same request is
    // caught.
    get_(HttpRequest{url, time_limit, overall_limit, kLimit}, [&](HttpResult answer) {
      ++calls;
      result = std::move(answer);
    });
    EXPECT_TRUE(run_until([&] { return result.has_value(); }, 10s)) << url << " never answered";
    // Keeps the loop running for a while after the answer, so a late duplicate callback has time
    // to arrive before the count is checked.
    run_until([] { return false; }, 50ms);
    EXPECT_EQ(calls, 1) << url;
    // value_or returns an empty result after a timeout, so the test does not throw on top of the
    // failed expectation.
    return result.value_or(HttpResult{});
  }

  ObjectPtr<SoupServer> server_;
  std::string base_;
  std::string ok_url_;
  // The argument is the user agent string. Each test's fixture makes its own getter, which is then
  // shared by all requests in that test.
  HttpGet get_ = gtk::make_http_get("nimbra-test/1");
};

TEST_F(SoupHttpTest, AnswersWithStatusAndBodyWithinTheLimit) {
  struct Case {
    const char* path;
    int status;
    std::size_t size;
  };
  // /none has no branch in serve, so it falls through to the 404 with no body.
  for (const Case& c : {Case{"/ok", 200, 5}, Case{"/exact", 200, kLimit}, Case{"/status", 503, 20},
                        Case{"/none", 404, 0}}) {
    SCOPED_TRACE(c.path);
    const HttpResult result = get(base_ + c.path);
    EXPECT_EQ(result.outcome, HttpResult::Outcome::answered) << result.error;
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.body.size(), c.size);
  }
  EXPECT_EQ(get(ok_url_).body, "hello");
}

TEST_F(SoupHttpTest, FollowsNoRedirect) {
  const HttpResult result = get(base_ + "/redirect");
  EXPECT_EQ(result.outcome, HttpResult::Outcome::answered);
  // The 302 comes back as the answer itself; the client does not fetch /ok.
  EXPECT_EQ(result.status, 302);
  EXPECT_EQ(result.body, "");
}

TEST_F(SoupHttpTest, BodiesOverTheLimitAreRefusedAnnouncedOrNot) {
  for (const char* path : {"/big", "/chunked"}) {
    SCOPED_TRACE(path);
    const HttpResult result = get(base_ + path);
    EXPECT_EQ(result.outcome, HttpResult::Outcome::too_large);
    // A refused body is dropped entirely, not cut down to the limit.
    EXPECT_TRUE(result.body.empty());
  }
}

TEST_F(SoupHttpTest, ASilentServerTimesOut) {
  const auto started = std::chrono::steady_clock::now();
  // The 300 ms time limit ends a request that would otherwise hang forever.
  const HttpResult result = get(base_ + "/hang", 300ms);
  EXPECT_EQ(result.outcome, HttpResult::Outcome::timed_out);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  // The session still serves the next request.
  EXPECT_EQ(get(ok_url_).status, 200);
}

TEST_F(SoupHttpTest, TheOverallLimitCoversWhatTheTimeLimitDoesNot) {
  const auto started = std::chrono::steady_clock::now();
  // Here the time limit is 5 s but the overall limit is only 300 ms, so the shorter overall limit
  // ends the request.
  EXPECT_EQ(get(base_ + "/hang", 5s, 300ms).outcome, HttpResult::Outcome::timed_out);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
}

// libsoup keeps a few connections per host and queues the rest: a request that waited
// for a connection still gets its whole time limit once it is sent.
TEST_F(SoupHttpTest, TheTimeLimitRunsFromSending) {
  constexpr int kRequests = 9;  // more than two rounds of the session's connections
  std::vector<std::optional<HttpResult>> results(kRequests);
  const auto started = std::chrono::steady_clock::now();
  for (auto& result : results) {
    // Each request gets 800 ms, twice the server's 400 ms delay. Requests that wait in the queue
    // start later than 800 ms after being made, so they pass only if their limit starts when they
    // are sent.
    get_(HttpRequest{base_ + "/slow", kSlow * 2, 20s, kLimit}, [&result](HttpResult answer) { result = answer; });
  }
  ASSERT_TRUE(run_until([&] { return std::all_of(results.begin(), results.end(), [](auto& r) { return r.has_value(); }); },
                        20s));
  // At least 800 ms must pass, which shows that requests queued behind others still ended as
  // answered.
  EXPECT_GE(std::chrono::steady_clock::now() - started, kSlow * 2) << "some requests had to wait for a connection";
  for (const auto& result : results) {
    EXPECT_EQ(result->outcome, HttpResult::Outcome::answered) << result->error;
    EXPECT_EQ(result->body, "slow");
  }
}

TEST_F(SoupHttpTest, CancelledOrHurriedRequestsAnswerSoonAndOnce) {
  struct Case {
    const char* name;
    std::function<void(const HttpCall&)> act;
    HttpResult::Outcome outcome;
  };
  // hurry shortens the remaining time limit, so hurry(200ms) ends in a time-out. cancel wins over
  // an earlier, longer hurry.
  for (const Case& c : {Case{"cancelled", [](const HttpCall& call) { call.cancel(); }, HttpResult::Outcome::cancelled},
                        Case{"hurried", [](const HttpCall& call) { call.hurry(200ms); }, HttpResult::Outcome::timed_out},
                        Case{"hurried, then cancelled", [](const HttpCall& call) {
                               call.hurry(5s);
                               call.cancel();
                             }, HttpResult::Outcome::cancelled}}) {
    SCOPED_TRACE(c.name);
    std::optional<HttpResult> result;
    int calls = 0;
    const auto started = std::chrono::steady_clock::now();
    const HttpCall call = get_(HttpRequest{base_ + "/hang", 20s, 20s, kLimit}, [&](HttpResult answer) {
      ++calls;
      result = std::move(answer);
    });
    // Lets the request get under way before it is cancelled or hurried.
    run_until([] { return false; }, 50ms);
    c.act(call);
    ASSERT_TRUE(run_until([&] { return result.has_value(); }, 5s));
    // /hang never answers and its limits are 20 s, so an answer within 3 s can only come from the
    // action.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_EQ(result->outcome, c.outcome);
    // After the answer the call does nothing.
    call.cancel();
    call.hurry(1ms);
    run_until([] { return false; }, 100ms);
    EXPECT_EQ(calls, 1);
  }
  // A finished request's call does nothing either, and the session goes on serving.
  std::optional<HttpResult> done;
  // A request to /ok that finishes normally, used to check that cancel does nothing once the
  // answer has come.
  const HttpCall finished = get_(HttpRequest{ok_url_, 5s, 5s, kLimit}, [&](HttpResult answer) { done = answer; });
  ASSERT_TRUE(run_until([&] { return done.has_value(); }, 5s));
  finished.cancel();
  EXPECT_EQ(done->status, 200);
}

TEST_F(SoupHttpTest, NoServerOrNoUrlIsUnreachable) {
  const std::string gone = base_ + "/ok";
  // The server stops listening, so the URL saved before now has nothing to connect to.
  soup_server_disconnect(server_.get());
  // A string that is not a URL, and a URL with no host, are reported as unreachable too, with an
  // error text.
  for (const std::string& url : {gone, std::string("not a url"), std::string("http://")}) {
    SCOPED_TRACE(url);
    const HttpResult result = get(url);
    EXPECT_EQ(result.outcome, HttpResult::Outcome::unreachable);
    EXPECT_FALSE(result.error.empty());
  }
}

}  // namespace
}  // namespace nimbra
