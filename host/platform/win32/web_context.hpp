// The web view's environment: the WebView2 loader, the profile folder and the handler
// of the private origin.
#pragma once

#include <windows.h>
#include <WebView2.h>

#include <functional>
#include <memory>
#include <span>
#include <string>

#include "core/assets.hpp"
#include "core/config.hpp"
#include "core/result.hpp"
#include "platform/win32/com.hpp"

namespace nimbra::win32 {

struct ModuleRelease {
  void operator()(HMODULE module) const noexcept { FreeLibrary(module); }
};
using ModulePtr = std::unique_ptr<std::remove_pointer_t<HMODULE>, ModuleRelease>;

// WebView2Loader.dll, loaded at run time from the executable's own folder: a missing
// or broken loader is an ordinary start-up failure, not a refusal of the system to
// start the program.
class WebView2Loader {
 public:
  using CreateEnvironment = HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                                                     ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
  static Result<std::shared_ptr<WebView2Loader>> load();

  WebView2Loader(ModulePtr module, CreateEnvironment create) : module_(std::move(module)), create_(create) {}
  CreateEnvironment create_environment() const noexcept { return create_; }

 private:
  ModulePtr module_;
  CreateEnvironment create_;
};

// The web view's profile: <local application data>\<identifier>, never beside the
// executable, whose folder may be read-only.
Result<std::wstring> profile_folder(const AppConfig& config);

// Starts creating the environment; `done` runs once, with the environment or the
// failure's code (the runtime missing among them), on this thread.
using EnvironmentDone = std::function<void(HRESULT, ComPtr<ICoreWebView2Environment>)>;
void create_environment(const WebView2Loader& loader, const std::wstring& profile, EnvironmentDone done);

// Answers every request for the private origin from `assets` (which must outlive the
// web view) through the core's router.
HRESULT serve_private_origin(ICoreWebView2* web_view, ICoreWebView2Environment* environment,
                             const PrivateOrigin& origin, std::span<const Asset> assets);

}  // namespace nimbra::win32
