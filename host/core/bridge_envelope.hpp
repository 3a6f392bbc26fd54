// The command channel of a web view that carries plain messages both ways (WebView2):
// which messages the host answers, and how a reply finds its caller. The page's side
// is host/bridge/webview2.js.
#pragma once

#include <string>
#include <string_view>

#include "core/commands.hpp"
#include "core/config.hpp"

namespace nimbra {

// Only the private origin's page may use the channel: the message's source document and
// the document the web view shows must both be of that origin.
bool accepts_bridge_message(std::string_view source_uri, std::string_view shown_uri,
                            const PrivateOrigin& origin) noexcept;

// The call id of a message {"id": "...", "cmd": ..., "args": ...}: 1 to 64 letters,
// digits, "-" or "_". Empty when the message carries none, so no caller waits for it.
std::string bridge_call_id(std::string_view message);

// The reply to post back for call `id`: {"id": id, "ok": true, "value": "<JSON text>"} or
// {"id": id, "ok": false, "error": "<message>"}.
std::string bridge_reply(std::string_view id, const CommandReply& reply);

}  // namespace nimbra
