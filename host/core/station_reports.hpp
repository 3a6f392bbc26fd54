// Reports by station code: the latest METAR and TAF of a station and its elevation,
// from the Aviation Weather Center's Data API. The core builds the URLs, checks every
// answer before anything of it reaches the page, and turns failures into the plain
// messages the pilot sees; the platform only carries the bytes (core/http.hpp).
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
// Stations in one fetch: one request for all their METARs, one for all their TAFs.
inline constexpr std::size_t kMaxStationsPerFetch = 10;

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
  int age_seconds = 0;                     // how old the service's answer is (0: asked just now)
};

class StationAnswerCache;

// Four capital letters or digits, nothing else: ^[A-Z0-9]{4}$.
bool is_station_code(std::string_view text) noexcept;

// The stations of one fetch, in the order given, each once: every one a station code,
// at least one and at most kMaxStationsPerFetch; otherwise the message for the pilot.
Result<std::vector<std::string>> station_list(std::span<const std::string> stations);

enum class StationProduct { metar, taf };

// `service` + "/api/data/metar?ids=KDEN&format=json" (or taf). Empty when `station`
// is not a station code: no URL is ever built from other text.
std::string station_report_url(std::string_view service, StationProduct product, std::string_view station);
// The same for several stations: "?ids=KDEN,KCOS,KPUB&format=json". Empty unless
// station_list accepts `stations` as they are.
std::string station_report_url(std::string_view service, StationProduct product,
                               std::span<const std::string> stations);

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
// One answer for several stations, split: one result per station, in the order given.
// Each station takes the first record that names it (the service lists the latest
// first); a station that none names has no report, unless the answer also held records
// of nobody asked for, or broken ones: then it is not the service's answer for it.
std::vector<Result<std::optional<MetarAnswer>>> read_metar_answers(std::span<const std::string> stations,
                                                                   const HttpResult& answer);
std::vector<Result<std::optional<std::string>>> read_taf_answers(std::span<const std::string> stations,
                                                                 const HttpResult& answer);

// Fetches both reports of `station` from `service` through `get`, and calls `done`
// exactly once with the reports or the message that says why there are none: an
// invalid code (at once, nothing is requested), no METAR, a failed or refused METAR
// request. Both requests start together; the METAR decides: once it has failed, the
// fetch answers without waiting for the TAF, and once it has arrived, the TAF gets
// kTafWaitAfterMetar more at most. A failed TAF request leaves the reports without a TAF
// and with the reason in `taf_problem`. The function returned supersedes the fetch:
// it answers kStationFetchSuperseded (unless answered already) and cancels its requests.
// With a `cache`, as fetch_stations below.
using StationReportsDone = std::function<void(Result<StationReports>)>;
std::function<void()> fetch_station_reports(std::string_view station, std::string_view service, const HttpGet& get,
                                            StationReportsDone done, std::shared_ptr<StationAnswerCache> cache = nullptr);

// The outcome for one station of a fetch of several: its reports, or the message that
// says why there are none ("No METAR found for KPUB", a failed request).
struct StationAnswer {
  std::string station;
  Result<StationReports> reports;
};
using StationAnswersDone = std::function<void(Result<std::vector<StationAnswer>>)>;

// Fetches the reports of several stations (station_list decides which; a list it refuses
// is answered at once with its message) with one METAR and one TAF request, and calls
// `done` exactly once with one answer per station, in the order given. A station that
// `cache` holds is answered from it with its age and not asked for; every answer of the
// service is kept there. The METAR request decides as for one station, for the
// stations of the request together; a station without a METAR ("No METAR found for
// KPUB") leaves the others standing. An error answers the whole fetch: a refused list,
// no HTTP client, or superseded.
std::function<void()> fetch_stations(std::span<const std::string> stations, std::string_view service,
                                     const HttpGet& get, std::shared_ptr<StationAnswerCache> cache, StationAnswersDone done);

// The pilot's fetches for one page: a new one supersedes the one still under way, so
// that the latest never waits behind requests nobody wants any more.
class LatestStationFetch {
 public:
  void fetch(std::string_view station, std::string_view service, const HttpGet& get, StationReportsDone done,
             std::shared_ptr<StationAnswerCache> cache = nullptr);
  void fetch(std::span<const std::string> stations, std::string_view service, const HttpGet& get,
             std::shared_ptr<StationAnswerCache> cache, StationAnswersDone done);

 private:
  std::function<void()> supersede_;
};

// The reply value of the command `station_reports`, as JSON text:
// {"station":"KDEN","metar":"...","taf":"..."|null,"elevationFt":5434|null,"name":"..."|null,
//  "tafProblem":"..."|null,"lat":39.8328|null,"lon":-104.6575|null,"ageSeconds":0}.
std::string station_reports_json(const StationReports& reports);
// The reply to a fetch of several: {"stations":[<as above>, {"station":"KPUB","error":"..."}]}.
std::string station_answers_json(const std::vector<StationAnswer>& answers);

// The service a test build talks to: http://127.0.0.1:<port>. None unless `port` is
// a decimal port number (1 to 65535).
std::optional<std::string> loopback_weather_service(std::string_view port);

}  // namespace nimbra
