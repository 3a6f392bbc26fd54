// nimbra: the host process. Runs the application and turns how it ended into the exit
// code: 0 when the user closed the window, 101 when it could not start or failed.
#include <chrono>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include "core/config.hpp"
#include "core/run_outcome.hpp"
#include "core/station_reports.hpp"
#ifdef _WIN32
#include "platform/win32/application.hpp"
namespace platform = nimbra::win32;
#else
#include "platform/gtk/application.hpp"
namespace platform = nimbra::gtk;
#endif

namespace {

constexpr int kExitClosed = 0;
constexpr int kExitFailed = 101;

int fail_while_running(std::string_view description) {
  std::cerr << "error while running " << nimbra::kAppConfig.product_name << " application: " << description << '\n';
  return kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    nimbra::AppConfig config = nimbra::kAppConfig;
#ifdef NIMBRA_LOOPBACK_WEATHER
    // The test build alone (nimbra-loopback, never installed): its weather service is the
    // tests' server on 127.0.0.1, at the port they name.
    const char* port = std::getenv("NIMBRA_LOOPBACK_WEATHER_PORT");
    const std::optional<std::string> service = nimbra::loopback_weather_service(port ? port : "");
    if (!service) return fail_while_running("NIMBRA_LOOPBACK_WEATHER_PORT does not name a port");
    config.weather_service = *service;
    // A start that never completes fails after this many milliseconds instead of 60 s.
    if (const char* limit = std::getenv("NIMBRA_LOOPBACK_START_LIMIT_MS")) {
      config.start_time_limit = std::chrono::milliseconds(std::strtol(limit, nullptr, 10));
    }
    // The page's refresh of fetched stations every this many milliseconds instead of ten
    // minutes, so that a test sees one: the page takes the period from its address (only this
    // build opens it with one), and the host reuses an answer for half of it, as the app does
    // for five of its ten minutes.
    std::string start_path(config.start_path);  // outlives the run: the config refers to it
    if (const char* refresh = std::getenv("NIMBRA_LOOPBACK_REFRESH_MS")) {
      const long period = std::strtol(refresh, nullptr, 10);
      if (period < 1000 || period > 600000) {
        return fail_while_running("NIMBRA_LOOPBACK_REFRESH_MS is not from 1000 to 600000 milliseconds");
      }
      start_path += "?refresh-ms=" + std::to_string(period);
      config.start_path = start_path;
      config.station_answer_reuse = std::chrono::milliseconds(period / 2);
    }
#endif
    const nimbra::RunOutcome outcome = platform::run_application(config, argc, argv);
    switch (outcome.kind) {
      case nimbra::RunOutcome::Kind::closed:
        return kExitClosed;
      case nimbra::RunOutcome::Kind::setup_failed:
        std::cerr << "Failed to setup app: " << outcome.description << '\n';
        return kExitFailed;
      case nimbra::RunOutcome::Kind::run_failed:
        break;
    }
    return fail_while_running(outcome.description);
  } catch (const std::exception& error) {
    return fail_while_running(error.what());
  } catch (...) {
    return fail_while_running("unknown error");
  }
}
