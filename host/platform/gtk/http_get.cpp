#include "platform/gtk/http_get.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <utility>

#include "platform/gtk/handles.hpp"

namespace nimbra::gtk {
namespace {

using Clock = std::chrono::steady_clock;

struct UriUnref {
  void operator()(GUri* uri) const noexcept { g_uri_unref(uri); }
};
using UriPtr = std::unique_ptr<GUri, UriUnref>;

// Room for the latest fetch's two requests while two cancelled ones still close.
constexpr int kConnectionsPerHost = 4;

class Request;
// Where the caller's HttpCall finds its request: empty once the request has answered.
using Handle = std::shared_ptr<Request*>;

// One GET from sending to its answer. It owns itself while libsoup works: each async
// step hands the raw pointer on, and finish() deletes it after answering.
class Request {
 public:
  Request(ObjectPtr<SoupSession> session, HttpRequest request, HttpDone done)
      : session_(std::move(session)), request_(std::move(request)), done_(std::move(done)) {
    *handle_ = this;
  }
  ~Request() {
    *handle_ = nullptr;
    if (timer_ != 0) g_source_remove(timer_);
    if (starting_ != 0) g_signal_handler_disconnect(message_.get(), starting_);
  }
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  static HttpCall start(std::unique_ptr<Request> self) {
    Handle handle = self->handle_;
    HttpCall call{[handle] {
                    if (*handle) (*handle)->cancel();
                  },
                  [handle](std::chrono::milliseconds left) {
                    if (*handle) (*handle)->limit_to(Clock::now() + left);
                  }};
    // libsoup asserts on a URL without a host rather than refusing it: check first.
    const UriPtr parsed{g_uri_parse(self->request_.url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr)};
    const char* host = parsed ? g_uri_get_host(parsed.get()) : nullptr;
    if (host && *host != '\0') self->message_.reset(soup_message_new_from_uri("GET", parsed.get()));
    if (!self->message_) {
      finish(std::move(self), unreachable("not a valid URL"));
      return call;
    }
    // The core names the one service to ask; a redirect elsewhere is answered as a status.
    soup_message_add_flags(self->message_.get(), SOUP_MESSAGE_NO_REDIRECT);
    // The exchange's own limit starts when the request leaves the session's queue.
    self->starting_ = g_signal_connect(self->message_.get(), "starting", G_CALLBACK(&Request::on_starting), self.get());
    self->limit_to(Clock::now() + self->request_.overall_limit);
    Request* raw = self.release();
    soup_session_send_async(raw->session_.get(), raw->message_.get(), G_PRIORITY_DEFAULT, raw->cancellable_.get(),
                            &Request::on_sent, raw);
    return call;
  }

 private:
  static HttpResult unreachable(std::string description) {
    HttpResult result;
    result.outcome = HttpResult::Outcome::unreachable;
    result.error = std::move(description);
    return result;
  }

  static HttpResult outcome(HttpResult::Outcome kind) {
    HttpResult result;
    result.outcome = kind;
    return result;
  }

  // A failed step: the caller or a time limit cancelled it, or the network failed it
  // (before the status line, or after it, in the body).
  HttpResult failure(const GError* error) const {
    if (cancelled_) return outcome(HttpResult::Outcome::cancelled);
    if (timed_out_) return outcome(HttpResult::Outcome::timed_out);
    HttpResult failed = unreachable(error ? error->message : "unknown error");
    if (body_) failed.outcome = HttpResult::Outcome::incomplete;
    return failed;
  }

  // The pending step ends with G_IO_ERROR_CANCELLED, and answers from there.
  void cancel() {
    if (cancelled_ || timed_out_) return;
    cancelled_ = true;
    g_cancellable_cancel(cancellable_.get());
  }

  // Brings the deadline forward to `deadline`, never back.
  void limit_to(Clock::time_point deadline) {
    if (cancelled_ || timed_out_ || (timer_ != 0 && deadline >= deadline_)) return;
    deadline_ = deadline;
    if (timer_ != 0) g_source_remove(std::exchange(timer_, 0));
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    timer_ = g_timeout_add(static_cast<guint>(std::clamp<long long>(left, 1, G_MAXINT)), &Request::on_time_limit, this);
  }

  static void on_starting(SoupMessage*, gpointer data) {
    auto* self = static_cast<Request*>(data);
    self->limit_to(Clock::now() + self->request_.time_limit);
  }

  static gboolean on_time_limit(gpointer data) {
    auto* self = static_cast<Request*>(data);
    self->timer_ = 0;
    self->timed_out_ = true;
    g_cancellable_cancel(self->cancellable_.get());
    return G_SOURCE_REMOVE;
  }

  static void on_sent(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Request> self(static_cast<Request*>(data));
    ErrorSlot error;
    self->body_.reset(soup_session_send_finish(SOUP_SESSION(source), result, error.out()));
    if (!self->body_) {
      HttpResult failed = self->failure(error.take().get());
      return finish(std::move(self), std::move(failed));
    }
    const goffset announced =
        soup_message_headers_get_content_length(soup_message_get_response_headers(self->message_.get()));
    if (announced > 0 && static_cast<guint64>(announced) > self->request_.size_limit) {
      return finish(std::move(self), outcome(HttpResult::Outcome::too_large));
    }
    read_more(std::move(self));
  }

  static void read_more(std::unique_ptr<Request> self) {
    Request* raw = self.release();
    g_input_stream_read_async(raw->body_.get(), raw->buffer_.data(), raw->buffer_.size(), G_PRIORITY_DEFAULT,
                              raw->cancellable_.get(), &Request::on_read, raw);
  }

  static void on_read(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Request> self(static_cast<Request*>(data));
    ErrorSlot error;
    const gssize count = g_input_stream_read_finish(G_INPUT_STREAM(source), result, error.out());
    if (count < 0) {
      HttpResult failed = self->failure(error.take().get());
      return finish(std::move(self), std::move(failed));
    }
    if (count == 0) {
      HttpResult answered = outcome(HttpResult::Outcome::answered);
      answered.status = static_cast<int>(soup_message_get_status(self->message_.get()));
      answered.body = std::move(self->received_);
      return finish(std::move(self), std::move(answered));
    }
    // Read no further than one byte past the limit: the body is not kept whole.
    self->received_.append(self->buffer_.data(), static_cast<std::size_t>(count));
    if (self->received_.size() > self->request_.size_limit) {
      return finish(std::move(self), outcome(HttpResult::Outcome::too_large));
    }
    read_more(std::move(self));
  }

  // Answers, and the request is gone before the answer runs: whatever the receiver does
  // with its HttpCall then does nothing.
  static void finish(std::unique_ptr<Request> self, HttpResult result) {
    // Stops any exchange still open (a body left unread) before the stream goes.
    g_cancellable_cancel(self->cancellable_.get());
    HttpDone done = std::move(self->done_);
    self.reset();
    try {
      done(std::move(result));
    } catch (...) {
      // The receiver's failure is its own.
    }
  }

  ObjectPtr<SoupSession> session_;
  HttpRequest request_;
  HttpDone done_;
  Handle handle_ = std::make_shared<Request*>(nullptr);
  ObjectPtr<SoupMessage> message_;
  ObjectPtr<GCancellable> cancellable_{g_cancellable_new()};
  ObjectPtr<GInputStream> body_;
  std::string received_;
  std::array<char, 16 * 1024> buffer_{};
  Clock::time_point deadline_{};
  guint timer_ = 0;
  gulong starting_ = 0;
  bool timed_out_ = false;
  bool cancelled_ = false;
};

}  // namespace

HttpGet make_http_get(std::string_view user_agent) {
  const std::string agent(user_agent);
  // Shared by the function's copies; each request takes its own reference.
  std::shared_ptr<SoupSession> session(
      SOUP_SESSION(soup_session_new_with_options("user-agent", agent.c_str(), "max-conns-per-host",
                                                 kConnectionsPerHost, nullptr)),
      g_object_unref);
  return [session](HttpRequest request, HttpDone done) {
    return Request::start(std::make_unique<Request>(add_ref(session.get()), std::move(request), std::move(done)));
  };
}

}  // namespace nimbra::gtk
