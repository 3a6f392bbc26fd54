#include "platform/gtk/soup_http.hpp"

#include <libsoup/soup.h>

#include <array>
#include <memory>
#include <string>
#include <utility>

#include "platform/gtk/handles.hpp"

namespace nimbra::gtk {
namespace {

struct UriUnref {
  void operator()(GUri* uri) const noexcept { g_uri_unref(uri); }
};
using UriPtr = std::unique_ptr<GUri, UriUnref>;

// One GET from sending to its answer. It owns itself while libsoup works: each async
// step hands the raw pointer on, and finish() deletes it after answering.
class Request {
 public:
  Request(ObjectPtr<SoupSession> session, HttpRequest request, HttpDone done)
      : session_(std::move(session)), request_(std::move(request)), done_(std::move(done)) {}
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  static void start(std::unique_ptr<Request> self) {
    // libsoup asserts on a URL without a host rather than refusing it: check first.
    const UriPtr parsed{g_uri_parse(self->request_.url.c_str(), static_cast<GUriFlags>(SOUP_HTTP_URI_FLAGS), nullptr)};
    const char* host = parsed ? g_uri_get_host(parsed.get()) : nullptr;
    if (host && *host != '\0') self->message_.reset(soup_message_new_from_uri("GET", parsed.get()));
    if (!self->message_) return self->finish(unreachable("not a valid URL"));
    // The core names the one service to ask; a redirect elsewhere is answered as a status.
    soup_message_add_flags(self->message_.get(), SOUP_MESSAGE_NO_REDIRECT);
    const auto limit = static_cast<guint>(std::max<long long>(1, self->request_.time_limit.count()));
    self->timer_ = g_timeout_add(limit, &Request::on_time_limit, self.get());
    Request* raw = self.release();
    soup_session_send_async(raw->session_.get(), raw->message_.get(), G_PRIORITY_DEFAULT, raw->cancellable_.get(),
                            &Request::on_sent, raw);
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

  // A failed step: the time limit cancelled it, or the network failed it.
  HttpResult failure(const GError* error) const {
    if (timed_out_) return outcome(HttpResult::Outcome::timed_out);
    return unreachable(error ? error->message : "unknown error");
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
    if (!self->body_) return self->finish(self->failure(error.take().get()));
    const goffset announced =
        soup_message_headers_get_content_length(soup_message_get_response_headers(self->message_.get()));
    if (announced > 0 && static_cast<guint64>(announced) > self->request_.size_limit) {
      return self->finish(outcome(HttpResult::Outcome::too_large));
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
    if (count < 0) return self->finish(self->failure(error.take().get()));
    if (count == 0) {
      HttpResult answered = outcome(HttpResult::Outcome::answered);
      answered.status = static_cast<int>(soup_message_get_status(self->message_.get()));
      answered.body = std::move(self->received_);
      return self->finish(std::move(answered));
    }
    // Read no further than one byte past the limit: the body is not kept whole.
    self->received_.append(self->buffer_.data(), static_cast<std::size_t>(count));
    if (self->received_.size() > self->request_.size_limit) {
      return self->finish(outcome(HttpResult::Outcome::too_large));
    }
    read_more(std::move(self));
  }

  void finish(HttpResult result) {
    if (timer_ != 0) g_source_remove(std::exchange(timer_, 0));
    // Stops any exchange still open (a body left unread) before the stream goes.
    g_cancellable_cancel(cancellable_.get());
    HttpDone done = std::move(done_);
    try {
      done(std::move(result));
    } catch (...) {
      // The receiver's failure is its own.
    }
  }

  ObjectPtr<SoupSession> session_;
  HttpRequest request_;
  HttpDone done_;
  ObjectPtr<SoupMessage> message_;
  ObjectPtr<GCancellable> cancellable_{g_cancellable_new()};
  ObjectPtr<GInputStream> body_;
  std::string received_;
  std::array<char, 16 * 1024> buffer_{};
  guint timer_ = 0;
  bool timed_out_ = false;
};

}  // namespace

HttpGet make_soup_http_get(std::string_view user_agent) {
  const std::string agent(user_agent);
  // Shared by the function's copies; each request takes its own reference.
  std::shared_ptr<SoupSession> session(
      SOUP_SESSION(soup_session_new_with_options("user-agent", agent.c_str(), nullptr)), g_object_unref);
  return [session](HttpRequest request, HttpDone done) {
    Request::start(std::make_unique<Request>(add_ref(session.get()), std::move(request), std::move(done)));
  };
}

}  // namespace nimbra::gtk
