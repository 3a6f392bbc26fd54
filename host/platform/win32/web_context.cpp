/*
 * Serves the web view's private origin from the embedded asset table, and prepares the WebView2
 * runtime that hosts it. WebView2Loader::load binds the environment factory from the loader DLL
 * beside the executable, profile_folder picks the user data folder, and create_environment starts
 * the runtime asynchronously. serve_private_origin adds a filter for the origin and registers a
 * handler. The handler sends each request through serve, then private_origin_path, then the core's
 * serve_asset, and put_response turns the result into a WebView2 response. When a step fails,
 * answer falls back first to a 500 that describes the failure, then to a bare 500.
 */
#include "platform/win32/web_context.hpp"

#include <knownfolders.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <filesystem>
#include <string_view>
#include <utility>

#include "core/asset_router.hpp"
#include "core/private_origin.hpp"
#include "core/web_resource.hpp"
#include "platform/win32/errors.hpp"
#include "platform/win32/text.hpp"

namespace nimbra::win32 {
namespace {

// Joined to the executable's folder in WebView2Loader::load, so this is never a bare name that a
// search could resolve elsewhere.
constexpr const wchar_t* kLoaderName = L"WebView2Loader.dll";

// Starts with a MAX_PATH buffer and doubles it until the whole module path fits.
Result<std::filesystem::path> executable_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return Error{describe_last_error("cannot find the program's own folder")};
    // GetModuleFileNameW returns the full buffer size when it truncates, so only a shorter length
    // proves the path is complete. For example, a 300-character path in 260 slots returns 260, and
    // the next try uses 520.
    if (length < path.size()) {
      path.resize(length);
      return std::filesystem::path(path).parent_path();
    }
    path.resize(path.size() * 2);
  }
}

// Returns an empty pointer when SHCreateMemStream fails, and put_response checks for that.
ComPtr<IStream> memory_stream(const std::string& body) {
  return ComPtr<IStream>::adopt(
      SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()), static_cast<UINT>(body.size())));
}

// Builds the whole reply, meaning body stream, status, reason phrase and headers converted to
// UTF-16, and attaches it to the event. It returns the first failing HRESULT, which lets answer
// try a simpler reply.
HRESULT put_response(ICoreWebView2Environment* environment, ICoreWebView2WebResourceRequestedEventArgs* args,
                     const AssetResponse& response) {
  const ComPtr<IStream> body = memory_stream(response.body);
  if (!body) return E_OUTOFMEMORY;
  ComPtr<ICoreWebView2WebResourceResponse> reply;
  const HRESULT made = environment->CreateWebResourceResponse(body.get(), response.status,
                                                              widen(reason_phrase(response.status)).c_str(),
                                                              widen(response_headers(response)).c_str(), reply.put());
  if (FAILED(made)) return made;
  return args->put_Response(reply.get());
}

// The last answer when even that failed: 500 with no body. Without any answer the web
// view would fetch the address from the network, where http://nimbra.localhost is
// 127.0.0.1:80 and any local web server would answer at nimbra's own origin.
HRESULT put_bare_failure(ICoreWebView2Environment* environment, ICoreWebView2WebResourceRequestedEventArgs* args) {
  // The body is empty, so no stream is made and a null stream is passed; only the status line and
  // headers remain to be allocated.
  const AssetResponse failure{500, "text/plain", {}};
  ComPtr<ICoreWebView2WebResourceResponse> reply;
  const HRESULT made = environment->CreateWebResourceResponse(nullptr, failure.status,
                                                              widen(reason_phrase(failure.status)).c_str(),
                                                              widen(response_headers(failure)).c_str(), reply.put());
  if (FAILED(made)) return made;
  return args->put_Response(reply.get());
}

// Never fails outward. A request that cannot be read, or whose address is outside the origin,
// becomes a 500 in plain text, while every other path is left to serve_asset.
AssetResponse serve(ICoreWebView2WebResourceRequestedEventArgs* args, const PrivateOrigin& origin,
                    std::span<const Asset> assets) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  CoTaskStringSlot uri;
  if (FAILED(args->get_Request(request.put())) || !request || FAILED(request->get_Uri(uri.out()))) {
    return {500, "text/plain", "cannot read the request"};
  }
  // The filter names the origin; anything else that arrives is answered all the same.
  const std::string text = narrow(uri.get());
  // `text` must outlive `path`, and both live until serve_asset returns.
  const auto path = private_origin_path(text, origin);  // a view into `text`
  if (!path) return {500, "text/plain", "not an address of nimbra's own pages"};
  return serve_asset(*path, assets);
}

// Every request that reaches the handler is answered here, with 500 when answering fails.
HRESULT answer(ICoreWebView2Environment* environment, ICoreWebView2WebResourceRequestedEventArgs* args,
               const PrivateOrigin& origin, std::span<const Asset> assets) {
  // Starts as a failure so that an exception thrown before any assignment still ends in the bare
  // answer.
  HRESULT result = E_FAIL;
  try {
    result = put_response(environment, args, serve(args, origin, assets));
    // The second try uses the same put_response path but with a short text body, so it can still
    // fail for the same reason, for example a stream that cannot be created.
    if (FAILED(result)) {
      result = put_response(environment, args, {500, "text/plain", describe_failure("cannot answer", result)});
    }
  } catch (...) {
    result = E_FAIL;  // out of memory on the way: the bare answer below needs next to none
  }
  // Even the bare answer's own failure is returned to WebView2 as this handler's result.
  return SUCCEEDED(result) ? result : put_bare_failure(environment, args);
}

}  // namespace

// Fails with a described error, not a crash, when the folder, the DLL or its factory export is
// missing.
Result<std::shared_ptr<WebView2Loader>> WebView2Loader::load() {
  auto folder = executable_folder();
  if (!folder) return Error{folder.error()};
  const std::filesystem::path path = folder.value() / kLoaderName;
  // Only the named file: no search of the current folder or PATH for a look-alike.
  ModulePtr module{LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH)};
  if (!module) return Error{describe_last_error("cannot load " + narrow(path.wstring()))};
  // GetProcAddress returns FARPROC, and the cast passes through void* on its way to the factory's
  // exact signature.
  const auto create = reinterpret_cast<CreateEnvironment>(
      reinterpret_cast<void*>(GetProcAddress(module.get(), "CreateCoreWebView2EnvironmentWithOptions")));
  if (!create) return Error{describe_last_error(narrow(path.wstring()) + " has no CreateCoreWebView2EnvironmentWithOptions")};
  // The module handle moves into the loader, so the factory pointer stays valid as long as any
  // shared_ptr to the loader lives.
  return std::make_shared<WebView2Loader>(std::move(module), create);
}

// The result is the per-user local application data folder joined with the configured identifier,
// as UTF-16 for WebView2.
Result<std::wstring> profile_folder(const AppConfig& config) {
  CoTaskStringSlot base;
  // KF_FLAG_CREATE makes the known folder exist, but it does not create the identifier's subfolder
  // below it.
  const HRESULT found = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, base.out());
  if (FAILED(found)) return Error{describe_failure("cannot find the local application data folder", found)};
  return (std::filesystem::path(base.get()) / widen(config.identifier)).wstring();
}

// `done` must be callable from either the completion handler or the synchronous failure below, so
// it is held behind a shared_ptr that both reach.
void create_environment(const WebView2Loader& loader, const std::wstring& profile, EnvironmentDone done) {
  auto shared_done = std::make_shared<EnvironmentDone>(std::move(done));
  auto handler = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
      [shared_done](HRESULT result, ICoreWebView2Environment* environment) -> HRESULT {
        // std::exchange empties the slot before the call, so whichever path runs first calls
        // `done` and any later one finds it empty. That keeps the promise that `done` runs once.
        if (*shared_done) std::exchange(*shared_done, nullptr)(result, ComPtr<ICoreWebView2Environment>::share(environment));
        return S_OK;
      });
  // Passes no browser folder, no profile options beyond the data folder, and no environment
  // options.
  const HRESULT started = loader.create_environment()(nullptr, profile.c_str(), nullptr, handler.get());
  // The loader reports some failures (no runtime at all) here rather than to the handler.
  if (FAILED(started) && *shared_done) std::exchange(*shared_done, nullptr)(started, nullptr);
}

// The caller's `assets` span is captured by view and read on every request, while `origin` is
// captured by value.
HRESULT serve_private_origin(ICoreWebView2* web_view, ICoreWebView2Environment* environment,
                             const PrivateOrigin& origin, std::span<const Asset> assets) {
  const std::wstring filter = widen(origin_uri(origin, "/*"));
  HRESULT result = web_view->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  if (FAILED(result)) return result;
  // The handler keeps its own reference to the environment, because each request needs it to
  // create responses after this call returns.
  const auto shared_environment = ComPtr<ICoreWebView2Environment>::share(environment);
  auto handler = make_handler<ICoreWebView2WebResourceRequestedEventHandler>(
      IID_ICoreWebView2WebResourceRequestedEventHandler,
      [shared_environment, origin, assets](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
        return answer(shared_environment.get(), args, origin, assets);
      });
  // The token is not kept, so the handler stays registered for the web view's whole life.
  EventRegistrationToken token{};
  return web_view->add_WebResourceRequested(handler.get(), &token);
}

}  // namespace nimbra::win32
