#include "core/station_cache.hpp"

#include <algorithm>
#include <utility>

namespace nimbra {

StationAnswerCache::StationAnswerCache(Clock clock, std::chrono::milliseconds reuse)
    : clock_(std::move(clock)), reuse_(reuse) {}

StationAnswerCache::StationAnswerCache(std::chrono::milliseconds reuse) : StationAnswerCache(Clock{[] {
  return std::chrono::steady_clock::now();
}}, reuse) {}

std::optional<StationAnswerCache::Kept> StationAnswerCache::find(std::string_view station) const {
  const auto entry = entries_.find(station);
  if (entry == entries_.end()) return std::nullopt;
  const auto age = clock_() - entry->second.at;
  // A clock that went back counts as an answer of now; one exactly as old as the period is asked again.
  if (age >= reuse_) return std::nullopt;
  return Kept{entry->second.reports, std::chrono::floor<std::chrono::seconds>(std::max(age, age.zero()))};
}

void StationAnswerCache::keep(const std::string& station, Result<StationReports> reports) {
  const auto now = clock_();
  // Old answers are never served again: dropping them keeps the map as small as the stations in use.
  std::erase_if(entries_, [&](const auto& entry) { return now - entry.second.at >= reuse_; });
  entries_.insert_or_assign(station, Entry{now, std::move(reports)});
}

}  // namespace nimbra
