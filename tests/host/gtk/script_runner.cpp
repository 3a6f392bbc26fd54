/*
 * Lets a test drive a live web view and wait on GLib's default main context with a time limit.
 * wait_until pumps the loop until a condition holds or the deadline passes, and run_loop_for is
 * wait_until with a condition that never holds. run_script starts an asynchronous JavaScript call
 * whose completion callback fills a Pending that it shares with the waiting caller. On timeout the
 * call is cancelled and briefly waited on.
 */
#include "script_runner.hpp"

#include <memory>
#include <string>

#include "platform/gtk/handles.hpp"

namespace nimbra::testing {
namespace {

using gtk::CharPtr;
using gtk::ErrorPtr;
using gtk::ErrorSlot;
using gtk::ObjectPtr;

// run_script and the callback share this through a shared_ptr, so it lives until the later of the
// two is done, even when run_script has already returned after a timeout.
struct Pending {
  bool done = false;
  ScriptOutcome outcome{false, "the script did not settle"};
};

void on_finished(GObject* source, GAsyncResult* result, gpointer data) {
  // The call owns its share of the state until it reports.
  std::unique_ptr<std::shared_ptr<Pending>> owned(static_cast<std::shared_ptr<Pending>*>(data));
  Pending& pending = **owned;
  ErrorSlot error;
  ObjectPtr<JSCValue> value{
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, error.out())};
  // The error is checked first, so a failure's message wins; "no value" covers a null result that
  // comes without any error.
  if (const ErrorPtr failure = error.take()) {
    pending.outcome = {false, failure->message};
  } else if (!value) {
    pending.outcome = {false, "no value"};
  } else {
    // A string that cannot be produced becomes empty text with ok still true.
    CharPtr text{jsc_value_to_string(value.get())};
    pending.outcome = {true, text ? text.get() : ""};
  }
  pending.done = true;
}

}  // namespace

bool wait_until(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // A ticking source keeps the blocking iteration below from sleeping past the deadline.
  const guint tick = g_timeout_add(20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  // The condition is checked before the loop runs, so a condition that already holds returns at
  // once without iterating.
  bool met = condition();
  while (!met && std::chrono::steady_clock::now() < deadline) {
    g_main_context_iteration(nullptr, TRUE);
    met = condition();
  }
  // The tick is removed so that it does not keep waking the loop after the wait is over.
  g_source_remove(tick);
  return met;
}

void run_loop_for(std::chrono::milliseconds duration) {
  // The condition never holds, so the loop runs for the whole duration and the false result is
  // dropped.
  wait_until([] { return false; }, duration);
}

ScriptOutcome run_script(WebKitWebView* web_view, std::string_view body, const char* world,
                         std::chrono::milliseconds timeout) {
  auto pending = std::make_shared<Pending>();
  ObjectPtr<GCancellable> cancellable{g_cancellable_new()};
  const std::string source(body);
  // A length of -1 means the source is nul-terminated, and a null world runs the script in the
  // page's own world. Ownership of the heap-allocated shared_ptr passes to on_finished from here
  // on.
  webkit_web_view_call_async_javascript_function(web_view, source.c_str(), -1, nullptr, world, nullptr,
                                                 cancellable.get(), &on_finished,
                                                 std::make_unique<std::shared_ptr<Pending>>(pending).release());
  // After a timeout the call is cancelled, and the callback gets up to 5 s to run. The timeout
  // message is returned whatever it reported; for example a 10 s limit gives "within 10000 ms".
  if (!wait_until([&] { return pending->done; }, timeout)) {
    g_cancellable_cancel(cancellable.get());
    wait_until([&] { return pending->done; }, 5s);
    return {false, "the script did not settle within " + std::to_string(timeout.count()) + " ms"};
  }
  return pending->outcome;
}

}  // namespace nimbra::testing
