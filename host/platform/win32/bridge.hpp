// The command channel between the page and the host (see host/bridge/webview2.js).
#pragma once

#include <windows.h>
#include <WebView2.h>

#include <functional>

#include "core/commands.hpp"
#include "core/config.hpp"

namespace nimbra::win32 {

// Adds the bridge script to every document the web view creates (it arms itself only
// in the top frame) and answers the page's messages. `ready` runs once the script is
// registered, with the outcome: navigate only after it. The script enforces `bridge`'s
// limits; commands get `services`.
HRESULT install_bridge(ICoreWebView2* web_view, const PrivateOrigin& origin, const BridgeConfig& bridge,
                       CommandServices services, std::function<void(HRESULT)> ready);

}  // namespace nimbra::win32
