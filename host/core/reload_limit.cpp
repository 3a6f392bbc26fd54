#include "core/reload_limit.hpp"

namespace nimbra {

ReloadLimit::ReloadLimit(int max_reloads, std::chrono::steady_clock::duration window)
    : max_reloads_(max_reloads), window_(window) {}

bool ReloadLimit::allow(std::chrono::steady_clock::time_point now) {
  // A reload exactly one window ago no longer counts.
  while (!recent_.empty() && now - recent_.front() >= window_) recent_.pop_front();
  if (max_reloads_ <= 0 || recent_.size() >= static_cast<std::size_t>(max_reloads_)) return false;
  recent_.push_back(now);
  return true;
}

}  // namespace nimbra
