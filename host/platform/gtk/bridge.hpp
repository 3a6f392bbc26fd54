// The command channel between the page and the host (see host/bridge/*.js).
#pragma once

#include <webkit2/webkit2.h>

#include "core/commands.hpp"
#include "core/config.hpp"

namespace nimbra::gtk {

// The isolated script world that holds the host's message handler, and the handler's name.
inline constexpr const char* kBridgeWorld = "nimbra-bridge";
inline constexpr const char* kBridgeHandler = "nimbra";
// Detailed signal of the handler on the user content manager.
inline constexpr const char* kBridgeSignal = "script-message-with-reply-received::nimbra";

// Injects the bridge's two scripts, with the channel's limits and a fresh key, at the
// start of each top-frame document of the private origin and registers the handler in
// the isolated world. False when the handler cannot be registered.
bool install_bridge(WebKitUserContentManager* content_manager, const AppConfig& config);

// Answers one message of the handler; every path settles the caller's promise, at once
// or, for a command that waits on the network, later on the main loop. Only the
// private origin's page is served: the web view must be showing it.
void answer_bridge_message(WebKitWebView* web_view, const PrivateOrigin& origin, const CommandServices& services,
                           JSCValue* message, WebKitScriptMessageReply* reply) noexcept;

}  // namespace nimbra::gtk
