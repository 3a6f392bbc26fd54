#include "platform/win32/http_get.hpp"

#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "platform/win32/errors.hpp"
#include "platform/win32/text.hpp"

namespace nimbra::win32 {
namespace {

using Clock = std::chrono::steady_clock;
constexpr UINT kCompletedMessage = WM_APP + 2;
constexpr const wchar_t* kWindowClass = L"nimbra-http";

struct InternetClose {
  void operator()(HINTERNET handle) const noexcept { WinHttpCloseHandle(handle); }
};
using InternetPtr = std::unique_ptr<void, InternetClose>;

HttpResult failed(HttpResult::Outcome outcome, std::string error = {}) {
  HttpResult result;
  result.outcome = outcome;
  result.error = std::move(error);
  return result;
}

// The last WinHTTP call's failure: a time-out, or no answer at all.
HttpResult from_last_error(std::string_view what) {
  if (GetLastError() == ERROR_WINHTTP_TIMEOUT) return failed(HttpResult::Outcome::timed_out);
  return failed(HttpResult::Outcome::unreachable, describe_last_error(what));
}

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 1 : static_cast<int>(std::min<long long>(left, 0x7fffffff));
}

struct GlobalText {
  void operator()(wchar_t* text) const noexcept { GlobalFree(text); }
};
using GlobalTextPtr = std::unique_ptr<wchar_t, GlobalText>;

// A session that finds the system's proxy by itself: Windows 8.1 and later resolve it
// per request (automatic detection and configuration scripts included). Elsewhere the
// session goes direct, and apply_user_proxy() sets the user's proxy on each request.
InternetPtr open_session(const std::wstring& user_agent, bool& automatic) {
  automatic = true;
  InternetPtr session{WinHttpOpen(user_agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                                  WINHTTP_NO_PROXY_BYPASS, 0)};
  if (session) return session;
  automatic = false;
  return InternetPtr{WinHttpOpen(user_agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                 WINHTTP_NO_PROXY_BYPASS, 0)};
}

// The user's proxy settings (as Internet Options keeps them) for `url`: the automatic
// ones first, then a named proxy. Without any, the request goes direct.
void apply_user_proxy(HINTERNET session, HINTERNET request, const std::wstring& url) {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG user{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&user)) return;
  const GlobalTextPtr config_url{user.lpszAutoConfigUrl};
  const GlobalTextPtr proxy{user.lpszProxy};
  const GlobalTextPtr bypass{user.lpszProxyBypass};
  if (user.fAutoDetect || config_url) {
    WINHTTP_AUTOPROXY_OPTIONS options{};
    options.dwFlags = config_url ? WINHTTP_AUTOPROXY_CONFIG_URL : WINHTTP_AUTOPROXY_AUTO_DETECT;
    if (user.fAutoDetect) options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    options.dwAutoDetectFlags = user.fAutoDetect ? WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A : 0;
    options.lpszAutoConfigUrl = config_url.get();
    options.fAutoLogonIfChallenged = TRUE;
    WINHTTP_PROXY_INFO found{};
    if (WinHttpGetProxyForUrl(session, url.c_str(), &options, &found)) {
      const GlobalTextPtr found_proxy{found.lpszProxy};
      const GlobalTextPtr found_bypass{found.lpszProxyBypass};
      WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &found, sizeof found);
      return;
    }
  }
  if (proxy) {
    WINHTTP_PROXY_INFO named{WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy.get(), bypass.get()};
    WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &named, sizeof named);
  }
}

// One exchange, start to end, on a worker thread, which opens and closes every handle
// of it. `abandoned` is set on the UI thread when nobody waits for the answer any more
// (cancelled, or past its time): the worker then stops at its next step, and WinHTTP's
// own time-outs bound the step it is in.
HttpResult fetch(const HttpRequest& request, const std::wstring& user_agent, const std::atomic<bool>& abandoned) {
  const auto deadline = Clock::now() + std::min(request.time_limit, request.overall_limit);
  const std::wstring url = widen(request.url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwSchemeLength = parts.dwHostNameLength = parts.dwUrlPathLength = parts.dwExtraInfoLength = DWORD(-1);
  if (!WinHttpCrackUrl(url.c_str(), 0, 0, &parts)) return from_last_error("not a URL: " + request.url);
  if (parts.nScheme != INTERNET_SCHEME_HTTP && parts.nScheme != INTERNET_SCHEME_HTTPS) {
    return failed(HttpResult::Outcome::unreachable, "not an http(s) URL: " + request.url);
  }
  const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
  std::wstring path(parts.lpszUrlPath, parts.dwUrlPathLength);
  path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (path.empty()) path = L"/";

  bool automatic_proxy = false;
  const InternetPtr session = open_session(user_agent, automatic_proxy);
  if (!session) return from_last_error("cannot open a WinHTTP session");
  const int limit = remaining_ms(deadline);
  WinHttpSetTimeouts(session.get(), limit, limit, limit, limit);

  const InternetPtr connection{WinHttpConnect(session.get(), host.c_str(), parts.nPort, 0)};
  if (!connection) return from_last_error("cannot connect to " + request.url);
  const InternetPtr exchange{WinHttpOpenRequest(connection.get(), L"GET", path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                                WINHTTP_DEFAULT_ACCEPT_TYPES,
                                                parts.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0)};
  if (!exchange) return from_last_error("cannot open the request for " + request.url);
  DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
  WinHttpSetOption(exchange.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
  if (!automatic_proxy) apply_user_proxy(session.get(), exchange.get(), url);
  if (abandoned) return failed(HttpResult::Outcome::cancelled);

  if (!WinHttpSendRequest(exchange.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0, 0, 0) ||
      !WinHttpReceiveResponse(exchange.get(), nullptr)) {
    return from_last_error("no answer from " + request.url);
  }
  DWORD status = 0;
  DWORD size = sizeof status;
  if (!WinHttpQueryHeaders(exchange.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    return from_last_error("no status from " + request.url);
  }
  DWORD announced = 0;
  size = sizeof announced;
  if (WinHttpQueryHeaders(exchange.get(), WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER,
                          WINHTTP_HEADER_NAME_BY_INDEX, &announced, &size, WINHTTP_NO_HEADER_INDEX) &&
      announced > request.size_limit) {
    return failed(HttpResult::Outcome::too_large);
  }

  std::string body;
  char buffer[16 * 1024];
  for (;;) {
    if (abandoned) return failed(HttpResult::Outcome::cancelled);
    if (Clock::now() >= deadline) return failed(HttpResult::Outcome::timed_out);
    DWORD read = 0;
    if (!WinHttpReadData(exchange.get(), buffer, sizeof buffer, &read)) {
      HttpResult broken = from_last_error("the answer of " + request.url + " broke off");
      if (broken.outcome == HttpResult::Outcome::unreachable) broken.outcome = HttpResult::Outcome::incomplete;
      return broken;
    }
    if (read == 0) break;
    if (body.size() + read > request.size_limit) return failed(HttpResult::Outcome::too_large);
    body.append(buffer, read);
  }
  HttpResult result;
  result.outcome = HttpResult::Outcome::answered;
  result.status = static_cast<int>(status);
  result.body = std::move(body);
  return result;
}

struct Completion {
  std::uint64_t call;
  HttpResult result;
};

// Lives on the thread that made it; workers only ever post to its window, and only
// while it is alive.
class Client {
 public:
  explicit Client(std::wstring user_agent) : user_agent_(std::move(user_agent)) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &Client::window_procedure;
    window_class.hInstance = instance;
    window_class.lpszClassName = kWindowClass;
    if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      throw std::runtime_error(describe_last_error("cannot register the HTTP window class"));
    }
    window_ = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (!window_) throw std::runtime_error(describe_last_error("cannot create the HTTP window"));
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    target_ = std::make_shared<Target>();
    target_->window = window_;
  }

  ~Client() {
    {
      const std::lock_guard lock(target_->mutex);
      target_->window = nullptr;
    }
    for (auto& [call, pending] : pending_) *pending.abandoned = true;
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
    // Completions already posted go with the window's queue; pending callbacks are
    // destroyed with the map, here, on this thread.
  }
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  HttpCall get(HttpRequest request, HttpDone done, const std::weak_ptr<Client>& self) {
    const std::uint64_t call = ++last_call_;
    auto abandoned = std::make_shared<std::atomic<bool>>(false);
    const auto limit = std::max<long long>(1, std::min(request.time_limit, request.overall_limit).count());
    pending_.emplace(call, Pending{std::move(done), abandoned, Clock::now() + std::chrono::milliseconds(limit)});
    SetTimer(window_, static_cast<UINT_PTR>(call), static_cast<UINT>(std::min<long long>(limit, 0x7fffffff)), nullptr);
    std::thread([call, request = std::move(request), agent = user_agent_, target = target_, abandoned] {
      auto completion = std::make_unique<Completion>(Completion{call, {}});
      try {
        completion->result = fetch(request, agent, *abandoned);
      } catch (const std::exception& error) {
        completion->result = failed(HttpResult::Outcome::unreachable, error.what());
      }
      const std::lock_guard lock(target->mutex);
      if (!*abandoned && target->window &&
          PostMessageW(target->window, kCompletedMessage, 0, reinterpret_cast<LPARAM>(completion.get()))) {
        completion.release();  // the window owns it now
      }
    }).detach();
    return HttpCall{[self, call] {
                      if (const auto client = self.lock()) client->settle(call, failed(HttpResult::Outcome::cancelled));
                    },
                    [self, call](std::chrono::milliseconds left) {
                      if (const auto client = self.lock()) client->hurry(call, left);
                    }};
  }

 private:
  struct Target {
    std::mutex mutex;
    HWND window = nullptr;
  };

  struct Pending {
    HttpDone done;
    std::shared_ptr<std::atomic<bool>> abandoned;  // shared with the call's worker
    Clock::time_point deadline;
  };

  // The one answer of a call: its worker's result, or a time-out when its time is up, or
  // `cancelled`. A call answered before its worker is done is abandoned: the worker
  // finishes on its own and its result goes nowhere.
  void settle(std::uint64_t call, HttpResult result) {
    KillTimer(window_, static_cast<UINT_PTR>(call));
    const auto found = pending_.find(call);
    if (found == pending_.end()) return;
    Pending pending = std::move(found->second);
    pending_.erase(found);
    *pending.abandoned = true;
    pending.done(std::move(result));
  }

  // The call's timer, brought forward to `left` from now.
  void hurry(std::uint64_t call, std::chrono::milliseconds left) {
    const auto found = pending_.find(call);
    if (found == pending_.end()) return;
    const auto deadline = Clock::now() + left;
    if (deadline >= found->second.deadline) return;
    found->second.deadline = deadline;
    SetTimer(window_, static_cast<UINT_PTR>(call), static_cast<UINT>(std::clamp<long long>(left.count(), 1, 0x7fffffff)),
             nullptr);
  }

  static LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != kCompletedMessage && message != WM_TIMER) return DefWindowProcW(window, message, wparam, lparam);
    std::unique_ptr<Completion> completion(message == kCompletedMessage ? reinterpret_cast<Completion*>(lparam)
                                                                        : nullptr);
    auto* client = reinterpret_cast<Client*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!client) return 0;
    try {
      if (completion) {
        client->settle(completion->call, std::move(completion->result));
      } else {
        client->settle(static_cast<std::uint64_t>(wparam), failed(HttpResult::Outcome::timed_out));
      }
    } catch (...) {
      // The core's callbacks do not throw; a failure here must not cross the loop.
    }
    return 0;
  }

  std::wstring user_agent_;
  HWND window_ = nullptr;
  std::shared_ptr<Target> target_;
  std::map<std::uint64_t, Pending> pending_;
  std::uint64_t last_call_ = 0;
};

}  // namespace

HttpGet make_http_get(std::string_view user_agent) {
  auto client = std::make_shared<Client>(widen(user_agent));
  return [client](HttpRequest request, HttpDone done) {
    return client->get(std::move(request), std::move(done), client);
  };
}

}  // namespace nimbra::win32
