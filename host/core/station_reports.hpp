// Reports by station code: the latest METAR and TAF of a station and its elevation,
// from the Aviation Weather Center's Data API. The core builds the URLs, checks every
// answer before anything of it reaches the page, and turns failures into the plain
// messages the pilot sees; the platform only carries the bytes (core/http.hpp).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/http.hpp"
#include "core/result.hpp"

namespace nimbra {

// Each request: from sending, and from the call (a request may wait for a connection).
inline constexpr std::chrono::milliseconds kStationFetchTimeLimit{10'000};
inline constexpr std::chrono::milliseconds kStationFetchOverallLimit{15'000};
// Once the METAR is in, the pilot waits this much longer at most for the TAF.
inline constexpr std::chrono::milliseconds kTafWaitAfterMetar{3'000};
inline constexpr std::size_t kStationAnswerLimitBytes = 64 * 1024;
inline constexpr std::size_t kStationNameLimitBytes = 100;

// The error of a fetch that a newer one replaced; the page has moved on and shows nothing.
inline constexpr std::string_view kStationFetchSuperseded = "superseded by a newer fetch";

// A station's position in degrees, north and east positive.
struct StationPosition {
  double lat = 0;
  double lon = 0;
  bool operator==(const StationPosition&) const = default;
};

struct StationReports {
  std::string station;                     // the code asked for, as given
  std::string metar;                       // exactly as received
  std::optional<std::string> taf;          // none when there is no TAF to show
  std::optional<int> elevation_ft;         // none when the service gave no usable elevation
  std::optional<std::string> name;         // the station's name, when the service gave a usable one
  std::optional<std::string> taf_problem;  // why there is no TAF, when its request failed
  std::optional<StationPosition> position;  // none unless the service gave both, in range
};

// Four capital letters or digits, nothing else: ^[A-Z0-9]{4}$.
bool is_station_code(std::string_view text) noexcept;

enum class StationProduct { metar, taf };

// `service` + "/api/data/metar?ids=KDEN&format=json" (or taf). Empty when `station`
// is not a station code: no URL is ever built from other text.
std::string station_report_url(std::string_view service, StationProduct product, std::string_view station);

// Metres above sea level to whole feet (halves up); none outside what an aerodrome
// can be (-500 m to 6000 m) or for a value that is not finite.
std::optional<int> metres_to_feet(double metres) noexcept;

// Report text as the page may receive it: printable ASCII only; a TAF may also break
// lines (CR, LF). Never empty.
bool is_report_text(std::string_view text, bool line_breaks_allowed) noexcept;

// The METAR begins with the station, optionally after "METAR " or "SPECI " (and then
// optionally "COR "), and the code is a whole word.
bool metar_names_station(std::string_view metar, std::string_view station) noexcept;

// The TAF's first word that is not TAF, AMD, COR or RTD is the station ("TAF AMD KDEN ...").
// The page reads a TAF's station by the same rule.
bool taf_names_station(std::string_view taf, std::string_view station) noexcept;

// The checks of one answer of the service. An error is the plain message for the pilot;
// a value of none means the service has no such report for the station.
struct MetarAnswer {
  std::string metar;
  std::optional<int> elevation_ft;
  std::optional<std::string> name;
  std::optional<StationPosition> position;
};
Result<std::optional<MetarAnswer>> read_metar_answer(std::string_view station, const HttpResult& answer);
Result<std::optional<std::string>> read_taf_answer(std::string_view station, const HttpResult& answer);

// Fetches both reports of `station` from `service` through `get`, and calls `done`
// exactly once with the reports or the message that says why there are none: an
// invalid code (at once, nothing is requested), no METAR, a failed or refused METAR
// request. Both requests start together; the METAR decides: once it has failed, the
// fetch answers without waiting for the TAF, and once it has arrived, the TAF gets
// kTafWaitAfterMetar more at most. A failed TAF request leaves the reports without a TAF
// and with the reason in `taf_problem`. The function returned supersedes the fetch:
// it answers kStationFetchSuperseded (unless answered already) and cancels its requests.
using StationReportsDone = std::function<void(Result<StationReports>)>;
std::function<void()> fetch_station_reports(std::string_view station, std::string_view service, const HttpGet& get,
                                            StationReportsDone done);

// The pilot's fetches for one page: a new one supersedes the one still under way, so
// that the latest never waits behind requests nobody wants any more.
class LatestStationFetch {
 public:
  void fetch(std::string_view station, std::string_view service, const HttpGet& get, StationReportsDone done);

 private:
  std::function<void()> supersede_;
};

// The reply value of the command `station_reports`, as JSON text:
// {"station":"KDEN","metar":"...","taf":"..."|null,"elevationFt":5434|null,"name":"..."|null,
//  "tafProblem":"..."|null,"lat":39.8328|null,"lon":-104.6575|null}.
std::string station_reports_json(const StationReports& reports);

// The service a test build talks to: http://127.0.0.1:<port>. None unless `port` is
// a decimal port number (1 to 65535).
std::optional<std::string> loopback_weather_service(std::string_view port);

}  // namespace nimbra
