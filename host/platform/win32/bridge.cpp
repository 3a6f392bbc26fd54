#include "platform/win32/bridge.hpp"

#include <memory>
#include <string>
#include <utility>

#include "core/bridge_envelope.hpp"
#include "core/bridge_scripts.hpp"
#include "core/commands.hpp"
#include "core/embedded.hpp"
#include "platform/win32/com.hpp"
#include "platform/win32/text.hpp"

namespace nimbra::win32 {
namespace {

// Messages of the top frame only arrive here (a frame's go to its own frame object,
// which the host never listens to); the checks keep every other document out too.
HRESULT answer(ICoreWebView2* web_view, ICoreWebView2WebMessageReceivedEventArgs* args, const PrivateOrigin& origin,
               const CommandServices& services) {
  CoTaskStringSlot source;
  CoTaskStringSlot shown;
  if (FAILED(args->get_Source(source.out())) || FAILED(web_view->get_Source(shown.out()))) return S_OK;
  if (!accepts_bridge_message(narrow(source.get()), narrow(shown.get()), origin)) return S_OK;

  // Anything but a string (a message posted as an object) fails here and is dropped.
  CoTaskStringSlot text;
  if (FAILED(args->TryGetWebMessageAsString(text.out()))) return S_OK;
  const std::string message = narrow(text.get());
  const std::string id = bridge_call_id(message);
  // The reply may come later (a command that waits on the network); the web view stays
  // referenced until then, and a page loaded since ignores an id it never issued.
  handle_command_message(message, services, [id, target = ComPtr<ICoreWebView2>::share(web_view)](CommandReply reply) {
    if (id.empty()) return;  // nobody can be waiting for it
    target->PostWebMessageAsString(widen(bridge_reply(id, reply)).c_str());
  });
  return S_OK;
}

}  // namespace

HRESULT install_bridge(ICoreWebView2* web_view, const PrivateOrigin& origin, const BridgeConfig& bridge,
                       CommandServices services, std::function<void(HRESULT)> ready) {
  auto on_message = make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
      IID_ICoreWebView2WebMessageReceivedEventHandler,
      [origin, services = std::move(services)](ICoreWebView2* sender, ICoreWebView2WebMessageReceivedEventArgs* args) {
        return answer(sender, args, origin, services);
      });
  EventRegistrationToken token{};
  HRESULT result = web_view->add_WebMessageReceived(on_message.get(), &token);
  if (FAILED(result)) return result;

  auto shared_ready = std::make_shared<std::function<void(HRESULT)>>(std::move(ready));
  auto on_added = make_handler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>(
      IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
      [shared_ready](HRESULT added, LPCWSTR) -> HRESULT {
        if (*shared_ready) std::exchange(*shared_ready, nullptr)(added);
        return S_OK;
      });
  const std::string script = fill_bridge_script(embedded::bridge_webview2_script(), bridge, {});
  return web_view->AddScriptToExecuteOnDocumentCreated(widen(script).c_str(), on_added.get());
}

}  // namespace nimbra::win32
