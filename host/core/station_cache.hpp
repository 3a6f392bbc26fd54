// The last answer of the weather service per station, so that nobody (the pilot's fetch,
// the page's refresh, another window's copy of the services) asks the service for the
// same station again within its reuse period (kStationAnswerReuse, five minutes, in the app):
// such a fetch is answered from here.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "core/station_reports.hpp"

namespace nimbra {

inline constexpr std::chrono::minutes kStationAnswerReuse{5};

class StationAnswerCache {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  explicit StationAnswerCache(Clock clock = [] { return std::chrono::steady_clock::now(); },
                              std::chrono::milliseconds reuse = kStationAnswerReuse);
  // By the steady clock, with a reuse period of its own.
  explicit StationAnswerCache(std::chrono::milliseconds reuse);

  struct Kept {
    Result<StationReports> reports;  // the reports, or why the service had none ("No METAR found for ...")
    std::chrono::seconds age;        // since the service answered, in whole seconds
  };
  // The answer kept for `station`, while it is younger than the reuse period.
  std::optional<Kept> find(std::string_view station) const;
  // Keeps what the service answered for a station (never a failed request: nothing was answered).
  void keep(const std::string& station, Result<StationReports> reports);

 private:
  struct Entry {
    std::chrono::steady_clock::time_point at;
    Result<StationReports> reports;
  };
  Clock clock_;
  std::chrono::milliseconds reuse_;
  std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace nimbra
