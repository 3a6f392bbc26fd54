// nimbra: the host process. Runs the application and turns how it ended into the exit
// code: 0 when the user closed the window, 101 when it could not start or failed.
#include <exception>
#include <iostream>

#include "core/config.hpp"
#include "core/outcome.hpp"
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
    const nimbra::RunOutcome outcome = platform::run_application(nimbra::kAppConfig, argc, argv);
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
