#include "platform/gtk/bridge.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "core/bridge_scripts.hpp"
#include "core/commands.hpp"
#include "core/embedded.hpp"
#include "core/private_origin.hpp"
#include "platform/gtk/handles.hpp"

namespace nimbra::gtk {
namespace {

struct UserScriptUnref {
  void operator()(WebKitUserScript* script) const noexcept { webkit_user_script_unref(script); }
};
using UserScriptPtr = std::unique_ptr<WebKitUserScript, UserScriptUnref>;

void reply_error(WebKitScriptMessageReply* reply, const char* message) {
  webkit_script_message_reply_return_error_message(reply, message);
}

// Settles the page's promise with the command's reply, now or whenever it comes.
void settle(WebKitScriptMessageReply* reply, JSCContext* context, const CommandReply& result) {
  if (!result.ok) {
    reply_error(reply, result.text.empty() ? "the command failed" : result.text.c_str());
    return;
  }
  ObjectPtr<JSCValue> value{jsc_value_new_string(context, result.text.c_str())};
  webkit_script_message_reply_return_value(reply, value.get());
}

void answer(WebKitWebView* web_view, const PrivateOrigin& origin, const CommandServices& services,
            JSCValue* message, WebKitScriptMessageReply* reply) {
  const char* uri = webkit_web_view_get_uri(web_view);
  if (!uri || !is_private_origin(uri, origin)) {
    reply_error(reply, "the command channel serves only the nimbra page");
    return;
  }
  if (!jsc_value_is_string(message)) {
    reply_error(reply, "a command message must be JSON text");
    return;
  }
  // As bytes with their length: a NUL inside the text must not cut it short and leave
  // a different, valid message in front of it.
  BytesPtr text{jsc_value_to_string_as_bytes(message)};
  gsize size = 0;
  const auto* data = text ? static_cast<const char*>(g_bytes_get_data(text.get(), &size)) : nullptr;
  // A command may answer after this signal has returned: keep the reply and the script
  // context of the message alive until it does.
  std::shared_ptr<WebKitScriptMessageReply> pending(webkit_script_message_reply_ref(reply),
                                                    webkit_script_message_reply_unref);
  std::shared_ptr<JSCContext> context(JSC_CONTEXT(g_object_ref(jsc_value_get_context(message))), g_object_unref);
  handle_command_message(data ? std::string_view(data, size) : std::string_view(), services,
                         [pending, context](CommandReply result) { settle(pending.get(), context.get(), result); });
}

}  // namespace

bool install_bridge(WebKitUserContentManager* content_manager, const AppConfig& config) {
  const std::string pattern = origin_uri(config.origin, "/*");
  const gchar* const allow_list[] = {pattern.c_str(), nullptr};
  const std::string key = make_bridge_key();
  const std::string world = fill_bridge_script(embedded::bridge_world_script(), config.bridge, key);
  const std::string page = fill_bridge_script(embedded::bridge_page_script(), config.bridge, key);

  // Top frame only: no frame of the page, and no document of another origin, gets them.
  // The two may start in either order; they find each other either way.
  UserScriptPtr world_script{webkit_user_script_new_for_world(
      world.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kBridgeWorld, allow_list, nullptr)};
  UserScriptPtr page_script{webkit_user_script_new(page.c_str(),
                                                   WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr)};
  webkit_user_content_manager_add_script(content_manager, world_script.get());
  webkit_user_content_manager_add_script(content_manager, page_script.get());

  return webkit_user_content_manager_register_script_message_handler_with_reply(content_manager, kBridgeHandler,
                                                                                kBridgeWorld);
}

void answer_bridge_message(WebKitWebView* web_view, const PrivateOrigin& origin, const CommandServices& services,
                           JSCValue* message, WebKitScriptMessageReply* reply) noexcept {
  try {
    answer(web_view, origin, services, message, reply);
  } catch (...) {
    reply_error(reply, "the command failed");
  }
}

}  // namespace nimbra::gtk
