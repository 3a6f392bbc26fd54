// The WinHTTP GET against a server on 127.0.0.1 that answers one connection as each
// test tells it to. (HTTPS needs a certificate the test machine trusts: not tried here.)
#include "platform/win32/http_get.hpp"

#include <winsock2.h>
#include <windows.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace nimbra::win32 {
namespace {

using namespace std::chrono_literals;

// A socket listening on 127.0.0.1 at a port the system picks, which goes into `port`.
SOCKET listen_on_loopback(int backlog, unsigned short& port) {
  const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
  int length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  listen(listener, backlog);
  return listener;
}

class LoopbackServer {
 public:
  // `answer` is sent once the request has arrived; empty: keep silent until stopped.
  explicit LoopbackServer(std::string answer) : answer_(std::move(answer)) {
    WSADATA data{};
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = listen_on_loopback(1, port_);
    thread_ = std::thread([this] { serve(); });
  }
  ~LoopbackServer() {
    stop_ = true;
    closesocket(listener_);
    thread_.join();
    WSACleanup();
  }

  std::string url(std::string_view path = "/") const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
  }
  std::string request() const { return request_; }

 private:
  void serve() {
    const SOCKET client = accept(listener_, nullptr, nullptr);
    if (client == INVALID_SOCKET) return;
    char buffer[4096];
    while (request_.find("\r\n\r\n") == std::string::npos) {
      const int got = recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      request_.append(buffer, got);
    }
    if (answer_.empty()) {
      while (!stop_) std::this_thread::sleep_for(20ms);  // a server that never answers
    } else {
      send(client, answer_.data(), static_cast<int>(answer_.size()), 0);
    }
    shutdown(client, SD_BOTH);
    closesocket(client);
  }

  std::string answer_;
  SOCKET listener_ = INVALID_SOCKET;
  unsigned short port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::string request_;
};

// Runs the message loop until the request answers or `patience` passes.
std::optional<HttpResult> get(const HttpGet& http_get, std::string url, std::chrono::milliseconds time_limit = 5s,
                              std::size_t size_limit = 64 * 1024, std::chrono::milliseconds patience = 20s) {
  std::optional<HttpResult> answer;
  http_get({std::move(url), time_limit, time_limit, size_limit}, [&](HttpResult result) { answer = std::move(result); });
  const auto give_up = std::chrono::steady_clock::now() + patience;
  while (!answer && std::chrono::steady_clock::now() < give_up) {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    std::this_thread::sleep_for(10ms);
  }
  return answer;
}

std::string response(std::string_view status, std::string_view body, std::string_view headers = {}) {
  return "HTTP/1.1 " + std::string(status) + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n" + std::string(headers) + "\r\n" + std::string(body);
}

class WinHttpGet : public ::testing::Test {
 protected:
  HttpGet http_get = make_http_get("nimbra-test/1");
};

TEST_F(WinHttpGet, AnswersWithStatusAndBody) {
  LoopbackServer server(response("200 OK", "METAR EGLL 011250Z"));
  const auto result = get(http_get, server.url("/api/data/metar?ids=EGLL&format=raw"));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->outcome, HttpResult::Outcome::answered) << result->error;
  EXPECT_EQ(result->status, 200);
  EXPECT_EQ(result->body, "METAR EGLL 011250Z");
  EXPECT_EQ(server.request().rfind("GET /api/data/metar?ids=EGLL&format=raw HTTP/1.1\r\n", 0), 0u) << server.request();
  EXPECT_NE(server.request().find("User-Agent: nimbra-test/1\r\n"), std::string::npos);
}

TEST_F(WinHttpGet, ErrorStatusesAndRedirectsAreAnswersNotFollowed) {
  LoopbackServer missing(response("404 Not Found", "no such station"));
  auto result = get(http_get, missing.url());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->outcome, HttpResult::Outcome::answered);
  EXPECT_EQ(result->status, 404);

  LoopbackServer moved(response("302 Found", "", "Location: http://127.0.0.1:1/elsewhere\r\n"));
  result = get(http_get, moved.url());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->outcome, HttpResult::Outcome::answered);
  EXPECT_EQ(result->status, 302);
}

TEST_F(WinHttpGet, BodiesOverTheLimitAreRefused) {
  const std::string at_limit(64 * 1024, 'x');
  LoopbackServer exact(response("200 OK", at_limit));
  auto result = get(http_get, exact.url());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->outcome, HttpResult::Outcome::answered);
  EXPECT_EQ(result->body.size(), at_limit.size());

  LoopbackServer announced(response("200 OK", at_limit + "x"));
  result = get(http_get, announced.url());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->outcome, HttpResult::Outcome::too_large);

  // No length given: the limit holds while reading.
  LoopbackServer unannounced("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + at_limit + "x");
  result = get(http_get, unannounced.url());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->outcome, HttpResult::Outcome::too_large);
}

TEST_F(WinHttpGet, ASilentServerTimesOut) {
  LoopbackServer silent("");
  const auto started = std::chrono::steady_clock::now();
  const auto result = get(http_get, silent.url(), 1s);
  ASSERT_TRUE(result) << "the time limit must end the request";
  EXPECT_EQ(result->outcome, HttpResult::Outcome::timed_out) << result->error;
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
}

// The UI thread answers a cancelled or hurried call at once and abandons it; the worker
// closes its own handles when the server lets go.
TEST_F(WinHttpGet, CancelledOrHurriedCallsAnswerOnceWithoutWaitingForTheWorker) {
  struct Case {
    const char* name;
    bool cancel;
    HttpResult::Outcome outcome;
  };
  for (const Case& c : {Case{"cancelled", true, HttpResult::Outcome::cancelled},
                        Case{"hurried", false, HttpResult::Outcome::timed_out}}) {
    SCOPED_TRACE(c.name);
    LoopbackServer silent("");
    int calls = 0;
    std::optional<HttpResult> answer;
    const auto started = std::chrono::steady_clock::now();
    const HttpCall call = http_get({silent.url(), 30s, 30s, 1024}, [&](HttpResult result) {
      ++calls;
      answer = std::move(result);
    });
    if (c.cancel) {
      call.cancel();
    } else {
      call.hurry(300ms);
    }
    const auto give_up = started + 10s;
    while (!answer && std::chrono::steady_clock::now() < give_up) {
      MSG message{};
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
      std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->outcome, c.outcome);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    call.cancel();
    call.hurry(1ms);
    EXPECT_EQ(calls, 1);
  }
}

// The threads of this process now.
int threads_alive() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  int count = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  }
  CloseHandle(snapshot);
  return count;
}

void pump_for(std::chrono::milliseconds span) {
  const auto until = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < until) {
    MSG message{};
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    std::this_thread::sleep_for(10ms);
  }
}

// A port that takes connections (into its backlog) and never answers any of them.
class DeafServer {
 public:
  DeafServer() {
    WSADATA data{};
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = listen_on_loopback(SOMAXCONN, port_);
  }
  ~DeafServer() {
    closesocket(listener_);
    WSACleanup();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

 private:
  SOCKET listener_ = INVALID_SOCKET;
  unsigned short port_ = 0;
};

// Fetches given up one after another (a pilot pressing Fetch again and again): each
// cancelled worker ends with its call, and never more than four run at once.
TEST_F(WinHttpGet, CancelledFetchesStopAndWorkersAreCapped) {
  DeafServer deaf;
  LoopbackServer warm(response("200 OK", "warm"));
  ASSERT_TRUE(get(http_get, warm.url()));  // WinHTTP's own threads, started once
  pump_for(300ms);
  const int before = threads_alive();
  constexpr int kFetches = 60;
  int cancelled = 0;
  int most = 0;
  for (int i = 0; i < kFetches; ++i) {
    const HttpCall call = http_get({deaf.url(), 60s, 60s, 1024}, [&](HttpResult result) {
      if (result.outcome == HttpResult::Outcome::cancelled) ++cancelled;
    });
    pump_for(20ms);  // the worker is in its blocking call by now
    most = std::max(most, threads_alive() - before);
    call.cancel();
  }
  EXPECT_EQ(cancelled, kFetches);
  EXPECT_LE(most, 4);
  const auto started = std::chrono::steady_clock::now();
  while (threads_alive() > before && std::chrono::steady_clock::now() - started < 10s) pump_for(50ms);
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  std::printf("after %d cancelled fetches: %d threads more than before, %lld ms after the last\n", kFetches,
              threads_alive() - before, static_cast<long long>(took.count()));
  // Wine's WinHTTP may keep a few threads of its own past the calls it was given; what must
  // hold everywhere is that the cancelled workers never pile up past the cap.
  EXPECT_LE(threads_alive() - before, 4);

  // Calls not cancelled wait for a place: all of them start, four at a time.
  int answered = 0;
  std::vector<HttpCall> calls;
  for (int i = 0; i < 10; ++i) {
    calls.push_back(http_get({deaf.url(), 60s, 60s, 1024}, [&](HttpResult) { ++answered; }));
  }
  pump_for(500ms);
  EXPECT_LE(threads_alive() - before, 4);
  for (const HttpCall& call : calls) call.cancel();
  EXPECT_EQ(answered, 10);
}

TEST_F(WinHttpGet, NoServerIsUnreachable) {
  std::string url;
  {
    LoopbackServer closed(response("200 OK", ""));
    url = closed.url();
    (void)get(http_get, url, 2s);  // takes the one connection; then the port is closed
  }
  const auto result = get(http_get, url, 5s);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->outcome, HttpResult::Outcome::unreachable);
  EXPECT_FALSE(result->error.empty());

  const auto not_web = get(http_get, "ftp://127.0.0.1/");
  ASSERT_TRUE(not_web);
  EXPECT_EQ(not_web->outcome, HttpResult::Outcome::unreachable);
}

TEST_F(WinHttpGet, DroppedWithARequestRunningItsCallbackIsDestroyedUnanswered) {
  LoopbackServer silent("");
  auto alive = std::make_shared<int>(0);
  std::weak_ptr<int> watch = alive;
  bool called = false;
  {
    HttpGet dropped = make_http_get("nimbra-test/1");
    dropped({silent.url(), 30s, 30s, 1024}, [alive = std::move(alive), &called](HttpResult) { called = true; });
  }
  EXPECT_TRUE(watch.expired()) << "the callback went with the last copy of the function";
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace nimbra::win32
