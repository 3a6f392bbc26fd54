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

constexpr double kFeetPerMetre = 1.0 / 0.3048;

bool is_station_char(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

std::string seconds_text(std::chrono::milliseconds time) { return std::to_string((time.count() + 999) / 1000); }

// Why an answer that is not a 200 or 204 gives nothing to show.
std::optional<std::string> failure_message(const HttpResult& answer) {
  switch (answer.outcome) {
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
  if (answer.body.size() > kStationAnswerLimitBytes) {
    return "The weather service's answer was larger than " + std::to_string(kStationAnswerLimitBytes / 1024) +
           " KiB, so it was not used.";
  }
  if (answer.status == 200 || answer.status == 204) return std::nullopt;
  if (answer.status == 429) return "The weather service is busy (too many requests). Try again in a minute.";
  return "The weather service answered with HTTP status " + std::to_string(answer.status) + ". Try again later.";
}

std::string not_a_report(std::string_view station, std::string_view product) {
  return "The weather service's answer for " + std::string(station) + " is not a " + std::string(product) + ".";
}

bool is_blank(std::string_view text) noexcept {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

// The first record of a JSON answer: none for an empty answer, the error for one that
// is not an array of records.
Result<std::optional<json>> first_record(std::string_view station, std::string_view product,
                                         const HttpResult& answer) {
  if (auto failure = failure_message(answer)) return Error{*failure};
  if (answer.status == 204 || is_blank(answer.body)) return std::optional<json>{};
  BoundedJson parsed = parse_bounded_json(answer.body, kMaxAnswerDepth);
  if (!parsed.valid() || !parsed.value.is_array()) return Error{not_a_report(station, product)};
  if (parsed.value.empty()) return std::optional<json>{};
  json& record = parsed.value.front();
  if (!record.is_object()) return Error{not_a_report(station, product)};
  return std::optional<json>(std::move(record));
}

const std::string* text_member(const json& record, const char* name) {
  const auto member = record.find(name);
  if (member == record.end() || !member->is_string()) return nullptr;
  return &member->get_ref<const std::string&>();
}

// Both answers of one fetch; the reports go out once both are in.
struct Fetch {
  std::string station;
  StationReportsDone done;
  std::optional<HttpResult> metar;
  std::optional<HttpResult> taf;

  void settle() {
    if (!metar || !taf) return;
    // The METAR decides first: a station without one has nothing to show.
    auto metar_answer = read_metar_answer(station, *metar);
    if (!metar_answer) return done(Error{metar_answer.error()});
    if (!metar_answer.value()) return done(Error{"No METAR found for " + station});
    auto taf_answer = read_taf_answer(station, *taf);
    if (!taf_answer) return done(Error{taf_answer.error()});
    MetarAnswer& found = *metar_answer.value();
    done(StationReports{station, std::move(found.metar), std::move(taf_answer.value()), found.elevation_ft});
  }
};

void request(const HttpGet& get, std::string url, std::function<void(HttpResult)> on_result) {
  HttpResult dropped;
  dropped.error = "the request was dropped unanswered";
  auto answer = answer_once<HttpResult>(std::move(on_result), std::move(dropped));
  try {
    get(HttpRequest{std::move(url), kStationFetchTimeLimit, kStationAnswerLimitBytes}, answer);
  } catch (const std::exception& error) {
    HttpResult failed;
    failed.error = error.what();
    answer(std::move(failed));
  }
}

}  // namespace

bool is_station_code(std::string_view text) noexcept {
  return text.size() == 4 && std::all_of(text.begin(), text.end(), is_station_char);
}

std::string station_report_url(std::string_view service, StationProduct product, std::string_view station) {
  if (!is_station_code(station)) return {};
  const std::string_view path = product == StationProduct::metar ? "/api/data/metar" : "/api/data/taf";
  return std::string(service) + std::string(path) + "?ids=" + std::string(station) + "&format=json";
}

std::optional<int> metres_to_feet(double metres) noexcept {
  if (!std::isfinite(metres) || metres < -500.0 || metres > 6000.0) return std::nullopt;
  return static_cast<int>(std::floor(metres * kFeetPerMetre + 0.5));
}

bool is_report_text(std::string_view text, bool line_breaks_allowed) noexcept {
  const bool printable = std::all_of(text.begin(), text.end(), [&](char c) {
    if (c >= 0x20 && c <= 0x7e) return true;
    return line_breaks_allowed && (c == '\r' || c == '\n');
  });
  return printable && !is_blank(text);
}

bool metar_names_station(std::string_view metar, std::string_view station) noexcept {
  if (!is_station_code(station)) return false;
  for (const std::string_view prefix : {"METAR ", "SPECI "}) {
    if (metar.starts_with(prefix)) {
      metar.remove_prefix(prefix.size());
      break;
    }
  }
  return metar.starts_with(station) && (metar.size() == station.size() || metar[station.size()] == ' ');
}

bool taf_names_station(std::string_view taf, std::string_view station) noexcept {
  if (!is_station_code(station)) return false;
  constexpr std::string_view kSpace = " \r\n";
  for (int word = 0; word < 3; ++word) {
    const auto begin = taf.find_first_not_of(kSpace);
    if (begin == std::string_view::npos) return false;
    taf.remove_prefix(begin);
    const auto end = std::min(taf.find_first_of(kSpace), taf.size());
    if (taf.substr(0, end) == station) return true;
    taf.remove_prefix(end);
  }
  return false;
}

Result<std::optional<MetarAnswer>> read_metar_answer(std::string_view station, const HttpResult& answer) {
  auto record = first_record(station, "METAR", answer);
  if (!record) return Error{record.error()};
  if (!record.value()) return std::optional<MetarAnswer>{};
  const json& found = *record.value();
  const std::string* raw = text_member(found, "rawOb");
  if (!raw || !is_report_text(*raw, false) || !metar_names_station(*raw, station)) {
    return Error{not_a_report(station, "METAR")};
  }
  std::optional<int> elevation;
  if (const auto elev = found.find("elev"); elev != found.end() && elev->is_number()) {
    elevation = metres_to_feet(elev->get<double>());
  }
  return std::optional<MetarAnswer>(MetarAnswer{*raw, elevation});
}

Result<std::optional<std::string>> read_taf_answer(std::string_view station, const HttpResult& answer) {
  auto record = first_record(station, "TAF", answer);
  if (!record) return Error{record.error()};
  if (!record.value()) return std::optional<std::string>{};
  const std::string* raw = text_member(*record.value(), "rawTAF");
  if (!raw || !is_report_text(*raw, true) || !taf_names_station(*raw, station)) {
    return Error{not_a_report(station, "TAF")};
  }
  return std::optional<std::string>(*raw);
}

void fetch_station_reports(std::string_view station, std::string_view service, const HttpGet& get,
                           StationReportsDone done) {
  if (!is_station_code(station)) {
    done(Error{"A station code is four letters or digits, such as EGLL."});
    return;
  }
  if (!get) {
    done(Error{"This build of nimbra cannot fetch reports."});
    return;
  }
  auto fetch = std::make_shared<Fetch>(Fetch{std::string(station), std::move(done), {}, {}});
  // Both requests at once: the pilot waits for the slower, never for the sum.
  request(get, station_report_url(service, StationProduct::metar, station), [fetch](HttpResult result) {
    fetch->metar = std::move(result);
    fetch->settle();
  });
  request(get, station_report_url(service, StationProduct::taf, station), [fetch](HttpResult result) {
    fetch->taf = std::move(result);
    fetch->settle();
  });
}

std::string station_reports_json(const StationReports& reports) {
  json value{{"station", reports.station}, {"metar", reports.metar}, {"taf", nullptr}, {"elevationFt", nullptr}};
  if (reports.taf) value["taf"] = *reports.taf;
  if (reports.elevation_ft) value["elevationFt"] = *reports.elevation_ft;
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
