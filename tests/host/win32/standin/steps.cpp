// The scenario's steps, run one after another from the UI thread's message loop once
// the first page has loaded: what the page, the user and the runtime do to nimbra.
#include <chrono>

#include "standin.hpp"

namespace standin {
namespace {

// Scenario paths that start with '/' are joined to this origin; every other value is used as a
// whole address.
constexpr const char* kOrigin = "http://nimbra.localhost";
// This is the index of the next step to run. It only ever grows, so each step runs at most once
// and the list is never started again.
std::size_t g_next_step = 0;

// A path ("/index.html") is of the private origin; anything else is a whole address.
std::wstring private_uri(const std::string& path) { return widen(path.rfind('/', 0) == 0 ? kOrigin + path : path); }

void run_next();

// Checks every 50 ms through the timer queue until the web view has seen at least the wanted
// number of posts, then queues the next step. Past the deadline it records a timeout and moves on
// anyway, so one stalled wait does not hold back the steps after it.
void wait_for_posts(int wanted, std::chrono::steady_clock::time_point deadline) {
  if (posts_seen() >= wanted) {
    post(&run_next);
    return;
  }
  if (std::chrono::steady_clock::now() > deadline) {
    record({{"event", "timeout"}, {"waiting_for_posts", wanted}});
    post(&run_next);
    return;
  }
  post_after(50, [wanted, deadline] { wait_for_posts(wanted, deadline); });
}

// Runs one step, then queues the next with post, so the message loop gets a turn between steps and
// nimbra's work can be handled in between. The waiting kinds return early and schedule run_next
// themselves. A step's kind is the first key found in this order, so a step holding both "request"
// and "message" acts as a request.
void run_next() {
  const json& steps = scenario().value("steps", json::array());
  // A missing or non-array "steps", or the end of the list, ends the chain without a record.
  if (!steps.is_array() || g_next_step >= steps.size()) return;
  const json step = steps[g_next_step++];
  const std::wstring source = private_uri(step.value("source", std::string("/index.html")));
  if (step.contains("request")) {
    request_step(private_uri(step["request"].get<std::string>()), step.value("context", 0),
                 step.value("uri_fails", false), step.value("response_failures", 0));
  } else if (step.contains("message")) {
    const std::wstring text = widen(step["message"].get<std::string>());
    // The text goes as the message string, and its JSON-quoted form goes as the JSON text. For
    // example, hi is passed as the string hi and as the JSON "hi".
    message_step(source, text, widen(json(step["message"].get<std::string>()).dump()));
  } else if (step.contains("message_json")) {
    // This message has no string form, so it is a web message that is JSON but not a string.
    message_step(source, std::nullopt, widen(step["message_json"].dump()));
  } else if (step.contains("message_bytes")) {
    // A call whose text is this many bytes long, padded in its argument.
    const std::string head = R"({"id":")" + step.value("id", std::string("big")) + R"(","cmd":"greet","args":{"name":")";
    const std::string tail = R"("}})";
    const std::size_t size = step["message_bytes"].get<std::size_t>();
    // With the default id, head is 42 bytes and tail is 3. So "message_bytes": 1000 pads the name
    // with 955 letters, giving exactly 1000 bytes.
    const std::string text = head + std::string(size - head.size() - tail.size(), 'a') + tail;
    message_step(source, widen(text), widen(json(text).dump()));
  } else if (step.contains("wait_posts")) {
    wait_for_posts(step["wait_posts"].get<int>(),
                   std::chrono::steady_clock::now() + std::chrono::milliseconds(step.value("timeout_ms", 15000)));
    return;
  } else if (step.contains("navigation")) {
    navigation_step(private_uri(step["navigation"].get<std::string>()), step.value("user", false),
                    step.value("frame", false));
  } else if (step.contains("new_window")) {
    new_window_step(private_uri(step["new_window"].get<std::string>()), step.value("user", false));
  } else if (step.contains("process_failed")) {
    process_failed_step(step["process_failed"].get<std::string>());
  } else if (step.contains("context_menu")) {
    context_menu_step(step["context_menu"].get<std::vector<std::string>>());
  } else if (step.contains("window")) {
    json entry = window_state();
    entry["event"] = "window";
    record(entry);
  } else if (step.contains("close")) {
    record({{"event", "closing_window"}});
    // The close is only posted, so the window goes away later in nimbra's own loop. The next step
    // is still queued after it.
    if (parent_window()) PostMessageW(parent_window(), WM_CLOSE, 0, 0);
  } else if (step.contains("wait_ms")) {
    // The next step runs from a timer after this delay instead of straight away.
    post_after(step["wait_ms"].get<unsigned>(), &run_next);
    return;
  } else {
    // An unknown key is recorded but does not end the run, and the following step still runs.
    record({{"event", "unknown_step"}, {"step", step}});
  }
  post(&run_next);
}

}  // namespace

// The first step is queued rather than run here, so it starts only after the web view's load
// notification has returned to the message loop.
void page_loaded() {
  record({{"event", "page_loaded"}});
  post(&run_next);
}

}  // namespace standin
