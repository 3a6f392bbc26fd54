/*
 * Fetches a station's METAR and TAF over two requests sent together, checks each answer and turns
 * it into StationReports or a message for the pilot. fetch_station_reports creates a shared Fetch
 * that both request callbacks hold: on_metar and on_taf store what arrived, settle joins the two,
 * and answer delivers the single result, cancels both calls and empties `done`, so every later
 * callback returns at once. Both readers go through first_record, which maps transport outcomes
 * and HTTP statuses to messages before parsing the body with a depth bound. LatestStationFetch
 * keeps the supersede function of the running fetch and calls it before starting the next one.
 */
#include "core/station_reports.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

#include "core/bounded_json.hpp"
#include "core/once.hpp"

namespace nimbra {
namespace {

using nlohmann::json;

// The service answers with a flat array of flat records; anything deeper is not its answer.
constexpr int kMaxAnswerDepth = 8;

// A foot is exactly 0.3048 m, so this factor is about 3.28084.
constexpr double kFeetPerMetre = 1.0 / 0.3048;

// Lowercase letters are rejected, so "egll" is not a station code.
bool is_station_char(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Rounds up to whole seconds: 10000 ms gives "10", 10001 ms gives "11".
std::string seconds_text(std::chrono::milliseconds time) { return std::to_string((time.count() + 999) / 1000); }

// Used when an answer parses but has the wrong shape or names another station, as opposed to a
// transport failure.
std::string not_a_report(std::string_view station, std::string_view product) {
  return "The weather service's answer for " + std::string(station) + " is not a " + std::string(product) + ".";
}

// A blank 200 or a text that stops mid-way is a failed answer, not "no report": only a
// 204 or an empty array says that the service has none.
std::string incomplete(std::string_view station) {
  return "The weather service's answer for " + std::string(station) + " was incomplete. Try again later.";
}

// Why an answer that is not a 200 or 204 gives nothing to show.
std::optional<std::string> failure_message(std::string_view station, const HttpResult& answer) {
  // Transport outcomes come first; only an answered request goes on to the size and status checks
  // below.
  switch (answer.outcome) {
    case HttpResult::Outcome::incomplete:
      return incomplete(station);
    case HttpResult::Outcome::cancelled:
      return std::string(kStationFetchSuperseded);
    case HttpResult::Outcome::unreachable:
      return "Could not reach the weather service. Check the network connection and try again.";
    case HttpResult::Outcome::timed_out:
      return "The weather service did not answer within " + seconds_text(kStationFetchTimeLimit) +
             " seconds. Try again later.";
    case HttpResult::Outcome::too_large:
      return "The weather service's answer was larger than " + std::to_string(kStationAnswerLimitBytes / 1024) +
             " KiB, so it was not used.";
    case HttpResult::Outcome::answered:
      break;
  }
  // The size limit is checked again on an answered body, so an over-long body is refused whatever
  // the transport enforced.
  if (answer.body.size() > kStationAnswerLimitBytes) {
    return "The weather service's answer was larger than " + std::to_string(kStationAnswerLimitBytes / 1024) +
           " KiB, so it was not used.";
  }
  // 200 and 204 get no message because first_record reads them; every other status, including
  // redirects, fails the answer.
  if (answer.status == 200 || answer.status == 204) return std::nullopt;
  if (answer.status == 429) return "The weather service is busy (too many requests). Try again in a minute.";
  return "The weather service answered with HTTP status " + std::to_string(answer.status) + ". Try again later.";
}

// An empty text counts as blank, which lets is_report_text reject empty reports.
bool is_blank(std::string_view text) noexcept {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

// The first record of a JSON answer: none for an empty answer, the error for one that
// is not an array of records.
Result<std::optional<json>> first_record(std::string_view station, std::string_view product,
                                         const HttpResult& answer) {
  if (auto failure = failure_message(station, answer)) return Error{*failure};
  // A 204 means "no report" whatever its body; a blank body on any other accepted status is a
  // truncated answer.
  if (answer.status == 204) return std::optional<json>{};
  if (is_blank(answer.body)) return Error{incomplete(station)};
  BoundedJson parsed = parse_bounded_json(answer.body, kMaxAnswerDepth);
  // A failed parse marked cut_short but not too_deep counts as incomplete, which the pilot may
  // retry; any other failed parse, or a value that is not an array, is "not a report".
  if (!parsed.valid() && parsed.cut_short && !parsed.too_deep) return Error{incomplete(station)};
  if (!parsed.valid() || !parsed.value.is_array()) return Error{not_a_report(station, product)};
  // An empty array gives a value of none, not an error: the service has no report for the station.
  if (parsed.value.empty()) return std::optional<json>{};
  // Only the first record is read and any others are ignored; it is moved out because `parsed` is
  // local.
  json& record = parsed.value.front();
  if (!record.is_object()) return Error{not_a_report(station, product)};
  return std::optional<json>(std::move(record));
}

// The pointer points into `record` and is valid only while `record` lives; it is null when the
// member is missing or not a string.
const std::string* text_member(const json& record, const char* name) {
  const auto member = record.find(name);
  if (member == record.end() || !member->is_string()) return nullptr;
  return &member->get_ref<const std::string&>();
}

// The station's name as the service spells it, when it is one short line of plain text.
std::optional<std::string> station_name(const json& record) {
  const std::string* name = text_member(record, "name");
  // An unusable name gives none instead of failing the whole METAR: longer than
  // kStationNameLimitBytes, a line break, a non-printable byte or blank text.
  if (!name || name->size() > kStationNameLimitBytes || !is_report_text(*name, false)) return std::nullopt;
  return *name;
}

// The station's position, when the record gives both coordinates as numbers in range.
std::optional<StationPosition> station_position(const json& record) {
  const auto coordinate = [&](const char* name, double limit) -> std::optional<double> {
    const auto member = record.find(name);
    if (member == record.end() || !member->is_number()) return std::nullopt;
    const double value = member->get<double>();
    // The bounds are inclusive: a latitude of exactly 90 is kept, 90.5 is dropped.
    if (!std::isfinite(value) || value < -limit || value > limit) return std::nullopt;
    return value;
  };
  const auto lat = coordinate("lat", 90);
  const auto lon = coordinate("lon", 180);
  // A position is given only when both coordinates pass; one alone is discarded.
  if (!lat || !lon) return std::nullopt;
  return StationPosition{*lat, *lon};
}

// Both requests of one fetch, and the one answer it gives.
struct Fetch {
  std::string station;
  StationReportsDone done;  // empty once answered
  HttpCall metar_call;
  HttpCall taf_call;
  // The METAR is kept already read, but the TAF is kept as the raw HttpResult and read only in
  // settle.
  std::optional<MetarAnswer> metar;
  std::optional<HttpResult> taf;

  void answer(Result<StationReports> result) {
    // `done` is moved out and cleared before anything else. Cancelling a call may run its callback
    // again, and on_metar and on_taf then see an empty `done` and return.
    if (!done) return;
    StationReportsDone answer_now = std::move(done);
    done = nullptr;
    // Nothing more is wanted of either request; a settled one ignores this.
    for (HttpCall* call : {&metar_call, &taf_call}) {
      if (call->cancel) call->cancel();
      *call = {};
    }
    answer_now(std::move(result));
  }

  void on_metar(const HttpResult& result) {
    if (!done) return;
    auto read = read_metar_answer(station, result);
    // A failed METAR answers at once, without waiting for the TAF. A METAR that is absent (204 or
    // an empty array) is also an error, because a fetch without a METAR has nothing to show.
    if (!read) return answer(Error{read.error()});
    if (!read.value()) return answer(Error{"No METAR found for " + station});
    metar = std::move(*read.value());
    if (taf) return settle();
    // hurry may be empty, for example when the TAF request threw, so it is checked before the
    // call.
    if (taf_call.hurry) taf_call.hurry(kTafWaitAfterMetar);
  }

  void on_taf(HttpResult result) {
    if (!done) return;
    // Any TAF outcome is stored, failures included; the TAF never answers the fetch by itself and
    // waits for the METAR.
    taf = std::move(result);
    if (metar) settle();
  }

  void settle() {
    // Requires both `metar` and `taf` to be set; the METAR's fields are moved out, since answer
    // ends the fetch right after.
    StationReports reports{station, std::move(metar->metar), {}, metar->elevation_ft, std::move(metar->name), {},
                           metar->position};
    auto read = read_taf_answer(station, *taf);
    // A TAF read that succeeds with none (204 or an empty array) leaves both `taf` and
    // `taf_problem` empty; only an error fills taf_problem.
    if (read) {
      reports.taf = std::move(read.value());
    } else {
      // For example, a TAF that timed out for EGLL gives "No TAF for EGLL. The weather service did
      // not send it in time."
      reports.taf_problem = "No TAF for " + station + ". " + taf_failure(*taf, read.error());
    }
    answer(std::move(reports));
  }

  // Why the TAF is missing. Its wait may have been cut short once the METAR was in, so a
  // time-out names no number of seconds.
  static std::string taf_failure(const HttpResult& result, const std::string& message) {
    if (result.outcome == HttpResult::Outcome::timed_out) return "The weather service did not send it in time.";
    return message;
  }
};

HttpCall request(const HttpGet& get, std::string url, std::function<void(HttpResult)> on_result) {
  HttpResult dropped;
  dropped.error = "the request was dropped unanswered";
  // The wrapped callback is what reaches `get`, and the same wrapper reports a throw from `get`,
  // so the caller always learns of a failure through its callback.
  auto answer = answer_once<HttpResult>(std::move(on_result), std::move(dropped));
  try {
    return get(HttpRequest{std::move(url), kStationFetchTimeLimit, kStationFetchOverallLimit,
                           kStationAnswerLimitBytes},
               answer);
  } catch (const std::exception& error) {
    HttpResult failed;
    failed.error = error.what();
    answer(std::move(failed));
  }
  // After a throw the returned HttpCall is empty, with no cancel and no hurry, which is why Fetch
  // checks both before calling them.
  return {};
}

}  // namespace

bool is_station_code(std::string_view text) noexcept {
  return text.size() == 4 && std::all_of(text.begin(), text.end(), is_station_char);
}

std::string station_report_url(std::string_view service, StationProduct product, std::string_view station) {
  if (!is_station_code(station)) return {};
  // Only a valid code reaches this point, so the query needs no escaping.
  const std::string_view path = product == StationProduct::metar ? "/api/data/metar" : "/api/data/taf";
  return std::string(service) + std::string(path) + "?ids=" + std::string(station) + "&format=json";
}

std::optional<int> metres_to_feet(double metres) noexcept {
  if (!std::isfinite(metres) || metres < -500.0 || metres > 6000.0) return std::nullopt;
  // Rounds to the nearest foot with halves going up: 1655 m is 5429.79 ft and becomes 5430; -10 m
  // is -32.81 ft and becomes -33.
  return static_cast<int>(std::floor(metres * kFeetPerMetre + 0.5));
}

bool is_report_text(std::string_view text, bool line_breaks_allowed) noexcept {
  const bool printable = std::all_of(text.begin(), text.end(), [&](char c) {
    // Bytes of 0x80 and above fail this test whether char is signed or unsigned.
    if (c >= 0x20 && c <= 0x7e) return true;
    return line_breaks_allowed && (c == '\r' || c == '\n');
  });
  return printable && !is_blank(text);
}

bool metar_names_station(std::string_view metar, std::string_view station) noexcept {
  if (!is_station_code(station)) return false;
  // At most one prefix is stripped, and "COR " only after it: "METAR COR EGLL 121250Z" matches
  // EGLL, but "COR EGLL ..." does not.
  for (const std::string_view prefix : {"METAR ", "SPECI "}) {
    if (metar.starts_with(prefix)) {
      metar.remove_prefix(prefix.size());
      if (metar.starts_with("COR ")) metar.remove_prefix(4);
      break;
    }
  }
  // The code must be a whole word: "EGLLX ..." does not name EGLL.
  return metar.starts_with(station) && (metar.size() == station.size() || metar[station.size()] == ' ');
}

bool taf_names_station(std::string_view taf, std::string_view station) noexcept {
  if (!is_station_code(station)) return false;
  constexpr std::string_view kSpace = " \r\n";
  constexpr std::array<std::string_view, 4> kLeadingWords{"TAF", "AMD", "COR", "RTD"};
  for (;;) {
    // Leading words may come in any order and number, separated by spaces, CR or LF but not tabs:
    // "TAF AMD\nKDEN 121120Z" names KDEN. A text made only of leading words gives false.
    const auto begin = taf.find_first_not_of(kSpace);
    if (begin == std::string_view::npos) return false;
    taf.remove_prefix(begin);
    const auto end = std::min(taf.find_first_of(kSpace), taf.size());
    const std::string_view word = taf.substr(0, end);
    if (std::find(kLeadingWords.begin(), kLeadingWords.end(), word) == kLeadingWords.end()) return word == station;
    taf.remove_prefix(end);
  }
}

Result<std::optional<MetarAnswer>> read_metar_answer(std::string_view station, const HttpResult& answer) {
  auto record = first_record(station, "METAR", answer);
  if (!record) return Error{record.error()};
  if (!record.value()) return std::optional<MetarAnswer>{};
  const json& found = *record.value();
  const std::string* raw = text_member(found, "rawOb");
  // A report that names another station is an error, not "none", so a wrong answer is never shown
  // as if it were the requested station's.
  if (!raw || !is_report_text(*raw, false) || !metar_names_station(*raw, station)) {
    return Error{not_a_report(station, "METAR")};
  }
  std::optional<int> elevation;
  // Elevation, name and position are optional: when any of them is unusable it is left empty and
  // the METAR is still accepted.
  if (const auto elev = found.find("elev"); elev != found.end() && elev->is_number()) {
    elevation = metres_to_feet(elev->get<double>());
  }
  return std::optional<MetarAnswer>(MetarAnswer{*raw, elevation, station_name(found), station_position(found)});
}

Result<std::optional<std::string>> read_taf_answer(std::string_view station, const HttpResult& answer) {
  auto record = first_record(station, "TAF", answer);
  if (!record) return Error{record.error()};
  if (!record.value()) return std::optional<std::string>{};
  const std::string* raw = text_member(*record.value(), "rawTAF");
  // Unlike a METAR, a TAF may span lines.
  if (!raw || !is_report_text(*raw, true) || !taf_names_station(*raw, station)) {
    return Error{not_a_report(station, "TAF")};
  }
  return std::optional<std::string>(*raw);
}

std::function<void()> fetch_station_reports(std::string_view station, std::string_view service, const HttpGet& get,
                                            StationReportsDone done) {
  if (!is_station_code(station)) {
    // These early failures call `done` before returning, and the returned function does nothing.
    done(Error{"A station code is four letters or digits, such as EGLL."});
    return [] {};
  }
  if (!get) {
    done(Error{"This build of nimbra cannot fetch reports."});
    return [] {};
  }
  auto fetch = std::make_shared<Fetch>();
  fetch->station = std::string(station);
  fetch->done = std::move(done);
  // The supersede function keeps only a weak reference, so it does not keep a finished fetch
  // alive; once the fetch is gone, calling it does nothing.
  const std::weak_ptr<Fetch> weak = fetch;
  // Both requests at once: the pilot waits for the slower, never for the sum.
  HttpCall metar_call = request(get, station_report_url(service, StationProduct::metar, station),
                                [fetch](HttpResult result) { fetch->on_metar(result); });
  fetch->metar_call = std::move(metar_call);
  // The METAR request may answer synchronously inside `get`. If it has already failed, the TAF is
  // never requested.
  if (fetch->done) {
    HttpCall taf_call = request(get, station_report_url(service, StationProduct::taf, station),
                                [fetch](HttpResult result) { fetch->on_taf(std::move(result)); });
    fetch->taf_call = std::move(taf_call);
    // A METAR that arrived synchronously ran on_metar before taf_call existed, so its hurry is
    // applied here instead.
    if (fetch->done && fetch->metar && fetch->taf_call.hurry) fetch->taf_call.hurry(kTafWaitAfterMetar);
  }
  if (!fetch->done) {
    // Answered already: let go of the calls, which hold the fetch through their callbacks.
    fetch->metar_call = {};
    fetch->taf_call = {};
  }
  return [weak] {
    if (const auto running = weak.lock()) running->answer(Error{std::string(kStationFetchSuperseded)});
  };
}

void LatestStationFetch::fetch(std::string_view station, std::string_view service, const HttpGet& get,
                               StationReportsDone done) {
  // supersede_ is cleared before the old fetch is answered, so a `done` callback that starts
  // another fetch does not call it a second time.
  if (supersede_) std::exchange(supersede_, nullptr)();
  supersede_ = fetch_station_reports(station, service, get, std::move(done));
}

std::string station_reports_json(const StationReports& reports) {
  // All eight keys are always present, with null when a value is absent, so the page always
  // receives the same shape.
  json value{{"station", reports.station}, {"metar", reports.metar}, {"taf", nullptr},
             {"elevationFt", nullptr}, {"name", nullptr}, {"tafProblem", nullptr}, {"lat", nullptr}, {"lon", nullptr}};
  if (reports.taf) value["taf"] = *reports.taf;
  if (reports.elevation_ft) value["elevationFt"] = *reports.elevation_ft;
  if (reports.name) value["name"] = *reports.name;
  if (reports.taf_problem) value["tafProblem"] = *reports.taf_problem;
  if (reports.position) {
    value["lat"] = reports.position->lat;
    value["lon"] = reports.position->lon;
  }
  // Compact output; invalid UTF-8 is replaced with U+FFFD instead of making dump throw.
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<std::string> loopback_weather_service(std::string_view port) {
  if (port.empty() || port.size() > 5) return std::nullopt;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
  if (error != std::errc() || end != port.data() + port.size() || value < 1 || value > 65535) return std::nullopt;
  return "http://127.0.0.1:" + std::to_string(value);
}

}  // namespace nimbra
