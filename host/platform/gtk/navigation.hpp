// The web view's navigation decisions, by the rule in core/navigation_policy.hpp.
#pragma once

#include <webkit2/webkit2.h>

#include "core/config.hpp"

namespace nimbra::gtk {

// Handler body for "decide-policy": TRUE when it has decided, FALSE to leave the
// decision (responses) to the engine. On any failure the navigation is refused.
gboolean decide_policy(WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                       const PrivateOrigin& origin) noexcept;

}  // namespace nimbra::gtk
