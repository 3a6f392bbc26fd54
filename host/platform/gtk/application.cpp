#include "platform/gtk/application.hpp"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/gtk/error_dialog.hpp"
#include "platform/gtk/main_window.hpp"
#include "platform/gtk/window_icon.hpp"

namespace nimbra::gtk {
namespace {

// One run: opens the window once the loop is running and records how the run ends.
// The first outcome recorded is the one reported.
class Session {
 public:
  explicit Session(const AppConfig& config) : config_(config) {}

  void start() noexcept {
    if (outcome_) return;  // asked to stop before the loop ran
    try {
      auto opened = MainWindow::open(config_, {
                                                  .closed = [this] { on_closed(); },
                                                  .start_failed = [this](std::string d) { fail_setup(std::move(d)); },
                                                  .run_failed = [this](std::string d) { fail_run(std::move(d)); },
                                                  .page_shown = nullptr,
                                              });
      if (!opened) {
        fail_setup(opened.error());
        return;
      }
      window_ = std::move(opened).value();
    } catch (const std::exception& error) {
      fail_run(error.what());
    } catch (...) {
      fail_run("unknown error while opening the window");
    }
  }

  // Without a recorded outcome the loop ended for a reason nobody reported.
  RunOutcome outcome() const {
    if (outcome_) return *outcome_;
    return {RunOutcome::Kind::run_failed, "the event loop ended unexpectedly"};
  }

  void close_window() { window_.reset(); }

  // A request to stop from outside (SIGTERM, SIGINT, SIGHUP) is the close button: the
  // window goes and the run ends as the user's close would.
  void request_close() noexcept {
    if (window_ && !outcome_) {
      window_->close();
      return;
    }
    if (setup_failure_) {
      finish({RunOutcome::Kind::setup_failed, *setup_failure_});
    } else {
      finish({RunOutcome::Kind::closed, {}});
    }
  }

 private:
  void finish(RunOutcome outcome) {
    if (!outcome_) outcome_ = std::move(outcome);
    if (gtk_main_level() > 0) gtk_main_quit();
  }

  void on_closed() {
    if (setup_failure_) {
      finish({RunOutcome::Kind::setup_failed, *setup_failure_});
    } else {
      finish({RunOutcome::Kind::closed, {}});
    }
  }

  // The user learns of it from the dialog; the run ends when the dialog goes.
  void fail_setup(std::string description) {
    if (outcome_ || setup_failure_) return;
    setup_failure_ = std::move(description);
    show_runtime_error_dialog(window_ ? window_->window() : nullptr,
                              [this] { finish({RunOutcome::Kind::setup_failed, *setup_failure_}); });
  }

  void fail_run(std::string description) { finish({RunOutcome::Kind::run_failed, std::move(description)}); }

  const AppConfig& config_;
  std::unique_ptr<MainWindow> window_;
  std::optional<std::string> setup_failure_;
  std::optional<RunOutcome> outcome_;
};

// Removes a main-loop source that points at the session, if it has not gone by itself.
class SourceGuard {
 public:
  explicit SourceGuard(guint id) : id_(id) {}
  ~SourceGuard() {
    if (id_ != 0) {
      if (GSource* source = g_main_context_find_source_by_id(nullptr, id_)) g_source_destroy(source);
    }
  }
  SourceGuard(const SourceGuard&) = delete;
  SourceGuard& operator=(const SourceGuard&) = delete;

 private:
  guint id_;
};

// From here on the signal is delivered through the main loop instead of ending the process.
guint watch_stop_signal(int signal_number, Session& session) {
  return g_unix_signal_add(
      signal_number,
      [](gpointer data) -> gboolean {
        static_cast<Session*>(data)->request_close();
        return G_SOURCE_CONTINUE;
      },
      &session);
}

std::string display_name() {
  const char* name = gdk_get_display_arg_name();
  if (!name) name = g_getenv("DISPLAY");
  return name && *name ? name : "(none given)";
}

}  // namespace

RunOutcome run_application(const AppConfig& config, int& argc, char**& argv) {
  // The identifier names the program to the window system (its class) and the profile.
  const std::string identifier(config.identifier);
  const std::string product(config.product_name);
  g_set_prgname(identifier.c_str());
  g_set_application_name(product.c_str());
  Session session(config);
  const SourceGuard stop_requests[] = {SourceGuard{watch_stop_signal(SIGTERM, session)},
                                       SourceGuard{watch_stop_signal(SIGINT, session)},
                                       SourceGuard{watch_stop_signal(SIGHUP, session)}};
  if (!gtk_init_check(&argc, &argv)) {
    return {RunOutcome::Kind::run_failed, "cannot open the display " + display_name()};
  }
  const auto icon = make_window_icon();
  gtk_window_set_default_icon(icon.get());

  const SourceGuard start{g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        static_cast<Session*>(data)->start();
        return G_SOURCE_REMOVE;
      },
      &session, nullptr)};
  gtk_main();
  session.close_window();
  return session.outcome();
}

}  // namespace nimbra::gtk
