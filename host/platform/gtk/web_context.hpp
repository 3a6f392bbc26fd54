// The web context: the profile on disk and the handler of the private origin.
#pragma once

#include <webkit2/webkit2.h>

#include <span>

#include "core/assets.hpp"
#include "core/config.hpp"
#include "platform/gtk/handles.hpp"

namespace nimbra::gtk {

// A persistent profile under the user's data and cache folders, named by the
// application identifier, with the private origin's scheme answered from `assets`
// (the embedded ones in the application; they must outlive the context).
ObjectPtr<WebKitWebContext> make_web_context(const AppConfig& config, std::span<const Asset> assets);

}  // namespace nimbra::gtk
