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
#include "core/station_cache.hpp"

namespace nimbra {
namespace {

using nlohmann::json;

// The service answers with a flat array of flat records; anything deeper is not its answer.
constexpr int kMaxAnswerDepth = 8;

constexpr double kFeetPerMetre = 1.0 / 0.3048;

bool is_station_char(char c) noexcept { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

std::string seconds_text(std::chrono::milliseconds time) { return std::to_string((time.count() + 999) / 1000); }

std::string not_a_report(std::string_view station, std::string_view product) {
  return "The weather service's answer for " + std::string(station) + " is not a " + std::string(product) + ".";
}

// A blank 200 or a text that stops mid-way is a failed answer, not "no report": only a
// 204 or an empty array says that the service has none.
std::string incomplete(std::string_view station) {
  return "The weather service's answer for " + std::string(station) + " was incomplete. Try again later.";
}

std::string no_metar(std::string_view station) { return "No METAR found for " + std::string(station); }

// Why an answer gives nothing to show: none for a 200 or 204 within the size limit.
std::optional<std::string> failure_message(std::string_view station, const HttpResult& answer) {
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
  if (answer.body.size() > kStationAnswerLimitBytes) {
    return "The weather service's answer was larger than " + std::to_string(kStationAnswerLimitBytes / 1024) +
           " KiB, so it was not used.";
  }
  if (answer.status == 200 || answer.status == 204) return std::nullopt;
  if (answer.status == 429) return "The weather service is busy (too many requests). Try again in a minute.";
  return "The weather service answered with HTTP status " + std::to_string(answer.status) + ". Try again later.";
}

bool is_blank(std::string_view text) noexcept {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

const std::string* text_member(const json& record, const char* name) {
  const auto member = record.find(name);
  if (member == record.end() || !member->is_string()) return nullptr;
  return &member->get_ref<const std::string&>();
}

// The station's name as the service spells it, when it is one short line of plain text.
std::optional<std::string> station_name(const json& record) {
  const std::string* name = text_member(record, "name");
  if (!name || name->size() > kStationNameLimitBytes || !is_report_text(*name, false)) return std::nullopt;
  return *name;
}

// The station's position, when the record gives both coordinates as numbers in range.
std::optional<StationPosition> station_position(const json& record) {
  const auto coordinate = [&](const char* name, double limit) -> std::optional<double> {
    const auto member = record.find(name);
    if (member == record.end() || !member->is_number()) return std::nullopt;
    const double value = member->get<double>();
    if (!std::isfinite(value) || value < -limit || value > limit) return std::nullopt;
    return value;
  };
  const auto lat = coordinate("lat", 90);
  const auto lon = coordinate("lon", 180);
  if (!lat || !lon) return std::nullopt;
  return StationPosition{*lat, *lon};
}

// One answer split by station. `read(record, station)` gives the station's report from a
// record, or none when the record is not one of that station's.
template <class T, class Read>
std::vector<Result<std::optional<T>>> split_answer(std::span<const std::string> stations, std::string_view product,
                                                   const HttpResult& answer, Read read) {
  std::vector<Result<std::optional<T>>> results;
  const auto each = [&](const auto& message) {
    for (const std::string& station : stations) results.emplace_back(Error{message(station)});
    return std::move(results);
  };
  if (failure_message("", answer)) {
    return each([&](const std::string& station) { return *failure_message(station, answer); });
  }
  if (answer.status == 204) {
    results.assign(stations.size(), std::optional<T>{});
    return results;
  }
  if (is_blank(answer.body)) return each(incomplete);
  BoundedJson parsed = parse_bounded_json(answer.body, kMaxAnswerDepth);
  if (!parsed.valid() && parsed.cut_short && !parsed.too_deep) return each(incomplete);
  const auto refused = [&](const std::string& station) { return not_a_report(station, product); };
  if (!parsed.valid() || !parsed.value.is_array()) return each(refused);

  std::vector<std::optional<T>> found(stations.size());
  bool stray = false;  // a record that is nobody's report: the answer is not what was asked for
  for (const json& record : parsed.value) {
    bool placed = false;
    for (std::size_t i = 0; i < stations.size() && record.is_object() && !placed; ++i) {
      std::optional<T> report = read(record, stations[i]);
      if (!report) continue;
      placed = true;
      if (!found[i]) found[i] = std::move(report);  // later records of a station are older
    }
    stray = stray || !placed;
  }
  for (std::size_t i = 0; i < stations.size(); ++i) {
    if (found[i] || !stray) {
      results.emplace_back(std::move(found[i]));
    } else {
      results.emplace_back(Error{refused(stations[i])});
    }
  }
  return results;
}

std::optional<MetarAnswer> metar_of(const json& record, std::string_view station) {
  const std::string* raw = text_member(record, "rawOb");
  if (!raw || !is_report_text(*raw, false) || !metar_names_station(*raw, station)) return std::nullopt;
  std::optional<int> elevation;
  if (const auto elev = record.find("elev"); elev != record.end() && elev->is_number()) {
    elevation = metres_to_feet(elev->get<double>());
  }
  return MetarAnswer{*raw, elevation, station_name(record), station_position(record)};
}

std::optional<std::string> taf_of(const json& record, std::string_view station) {
  const std::string* raw = text_member(record, "rawTAF");
  if (!raw || !is_report_text(*raw, true) || !taf_names_station(*raw, station)) return std::nullopt;
  return *raw;
}

// Why the TAF is missing. Its wait may have been cut short once the METARs were in, so a
// time-out names no number of seconds.
std::string taf_failure(std::string_view station, const HttpResult& result, const std::string& message) {
  const std::string why =
      result.outcome == HttpResult::Outcome::timed_out ? "The weather service did not send it in time." : message;
  return "No TAF for " + std::string(station) + ". " + why;
}

// Both requests of one fetch, and the one answer it gives.
struct Fetch {
  std::vector<std::string> asked;          // the stations requested, not answered from the cache
  std::vector<StationAnswer> answers;      // every station of the fetch, in the order given
  std::vector<std::size_t> slots;          // where each asked station's answer goes
  std::shared_ptr<StationAnswerCache> cache;  // shared: a request may answer after its asker is gone
  StationAnswersDone done;                 // empty once answered
  HttpCall metar_call;
  HttpCall taf_call;
  std::optional<std::vector<Result<std::optional<MetarAnswer>>>> metars;
  std::optional<HttpResult> taf;

  void answer(Result<std::vector<StationAnswer>> result) {
    if (!done) return;
    StationAnswersDone answer_now = std::move(done);
    done = nullptr;
    // Nothing more is wanted of either request; a settled one ignores this.
    for (HttpCall* call : {&metar_call, &taf_call}) {
      if (call->cancel) call->cancel();
      *call = {};
    }
    answer_now(std::move(result));
  }

  // Fills the answer of asked station `i`; what the service said is kept for the next asker.
  void settle_station(std::size_t i, Result<StationReports> reports, bool from_service) {
    if (from_service && cache) cache->keep(asked[i], reports);
    answers[slots[i]].reports = std::move(reports);
  }

  void on_metar(const HttpResult& result) {
    if (!done) return;
    if (result.outcome == HttpResult::Outcome::cancelled) return answer(Error{std::string(kStationFetchSuperseded)});
    metars = read_metar_answers(asked, result);
    bool any = false;
    for (auto& metar : *metars) any = any || (metar && metar.value());
    if (!any) return settle();
    if (taf) return settle();
    if (taf_call.hurry) taf_call.hurry(kTafWaitAfterMetar);
  }

  void on_taf(HttpResult result) {
    if (!done) return;
    taf = std::move(result);
    if (metars) settle();
  }

  void settle() {
    std::vector<Result<std::optional<std::string>>> tafs;
    if (taf) tafs = read_taf_answers(asked, *taf);
    for (std::size_t i = 0; i < asked.size(); ++i) {
      auto& metar = (*metars)[i];
      if (!metar) {
        settle_station(i, Error{metar.error()}, false);
        continue;
      }
      if (!metar.value()) {
        settle_station(i, Error{no_metar(asked[i])}, true);
        continue;
      }
      MetarAnswer& found = *metar.value();
      StationReports reports{asked[i], std::move(found.metar), {}, found.elevation_ft, std::move(found.name), {},
                             found.position};
      if (i < tafs.size() && tafs[i]) {
        reports.taf = std::move(tafs[i].value());
      } else if (i < tafs.size()) {
        reports.taf_problem = taf_failure(asked[i], *taf, tafs[i].error());
      }
      settle_station(i, std::move(reports), true);
    }
    answer(std::move(answers));
  }
};

HttpCall request(const HttpGet& get, std::string url, std::function<void(HttpResult)> on_result) {
  HttpResult dropped;
  dropped.error = "the request was dropped unanswered";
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
  return {};
}

}  // namespace

bool is_station_code(std::string_view text) noexcept {
  return text.size() == 4 && std::all_of(text.begin(), text.end(), is_station_char);
}

Result<std::vector<std::string>> station_list(std::span<const std::string> stations) {
  std::vector<std::string> list;
  for (const std::string& station : stations) {
    if (!is_station_code(station)) return Error{"A station code is four letters or digits, such as EGLL."};
    if (std::find(list.begin(), list.end(), station) == list.end()) list.push_back(station);
  }
  if (list.empty()) return Error{"A station code is four letters or digits, such as EGLL."};
  if (list.size() > kMaxStationsPerFetch) {
    return Error{"At most " + std::to_string(kMaxStationsPerFetch) + " stations at a time."};
  }
  return list;
}

std::string station_report_url(std::string_view service, StationProduct product, std::string_view station) {
  if (!is_station_code(station)) return {};
  const std::string code(station);
  return station_report_url(service, product, std::span<const std::string>(&code, 1));
}

std::string station_report_url(std::string_view service, StationProduct product,
                               std::span<const std::string> stations) {
  const auto list = station_list(stations);
  if (!list || list.value().size() != stations.size()) return {};
  std::string ids;
  for (const std::string& station : list.value()) ids += (ids.empty() ? "" : ",") + station;
  const std::string_view path = product == StationProduct::metar ? "/api/data/metar" : "/api/data/taf";
  return std::string(service) + std::string(path) + "?ids=" + ids + "&format=json";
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
      if (metar.starts_with("COR ")) metar.remove_prefix(4);
      break;
    }
  }
  return metar.starts_with(station) && (metar.size() == station.size() || metar[station.size()] == ' ');
}

bool taf_names_station(std::string_view taf, std::string_view station) noexcept {
  if (!is_station_code(station)) return false;
  constexpr std::string_view kSpace = " \r\n";
  constexpr std::array<std::string_view, 4> kLeadingWords{"TAF", "AMD", "COR", "RTD"};
  for (;;) {
    const auto begin = taf.find_first_not_of(kSpace);
    if (begin == std::string_view::npos) return false;
    taf.remove_prefix(begin);
    const auto end = std::min(taf.find_first_of(kSpace), taf.size());
    const std::string_view word = taf.substr(0, end);
    if (std::find(kLeadingWords.begin(), kLeadingWords.end(), word) == kLeadingWords.end()) return word == station;
    taf.remove_prefix(end);
  }
}

std::vector<Result<std::optional<MetarAnswer>>> read_metar_answers(std::span<const std::string> stations,
                                                                   const HttpResult& answer) {
  return split_answer<MetarAnswer>(stations, "METAR", answer, metar_of);
}

std::vector<Result<std::optional<std::string>>> read_taf_answers(std::span<const std::string> stations,
                                                                 const HttpResult& answer) {
  return split_answer<std::string>(stations, "TAF", answer, taf_of);
}

Result<std::optional<MetarAnswer>> read_metar_answer(std::string_view station, const HttpResult& answer) {
  const std::string code(station);
  return std::move(read_metar_answers(std::span<const std::string>(&code, 1), answer).front());
}

Result<std::optional<std::string>> read_taf_answer(std::string_view station, const HttpResult& answer) {
  const std::string code(station);
  return std::move(read_taf_answers(std::span<const std::string>(&code, 1), answer).front());
}

std::function<void()> fetch_stations(std::span<const std::string> stations, std::string_view service,
                                     const HttpGet& get, std::shared_ptr<StationAnswerCache> cache,
                                     StationAnswersDone done) {
  auto list = station_list(stations);
  if (!list) {
    done(Error{list.error()});
    return [] {};
  }
  auto fetch = std::make_shared<Fetch>();
  fetch->cache = cache;  // kept by the fetch itself once requests are under way
  for (std::string& station : list.value()) {
    std::optional<StationAnswerCache::Kept> kept;
    if (cache) kept = cache->find(station);
    if (kept && kept->reports) kept->reports.value().age_seconds = static_cast<int>(kept->age.count());
    if (kept) {
      fetch->answers.push_back({std::move(station), std::move(kept->reports)});
    } else {
      fetch->slots.push_back(fetch->answers.size());
      fetch->asked.push_back(station);
      fetch->answers.push_back({std::move(station), Error{std::string(kStationFetchSuperseded)}});
    }
  }
  if (fetch->asked.empty()) {
    done(std::move(fetch->answers));
    return [] {};
  }
  if (!get) {
    done(Error{"This build of nimbra cannot fetch reports."});
    return [] {};
  }
  fetch->done = std::move(done);
  const std::weak_ptr<Fetch> weak = fetch;
  // Both requests at once: the pilot waits for the slower, never for the sum.
  HttpCall metar_call = request(get, station_report_url(service, StationProduct::metar, fetch->asked),
                                [fetch](HttpResult result) { fetch->on_metar(result); });
  fetch->metar_call = std::move(metar_call);
  if (fetch->done) {
    HttpCall taf_call = request(get, station_report_url(service, StationProduct::taf, fetch->asked),
                                [fetch](HttpResult result) { fetch->on_taf(std::move(result)); });
    fetch->taf_call = std::move(taf_call);
    if (fetch->done && fetch->metars && fetch->taf_call.hurry) fetch->taf_call.hurry(kTafWaitAfterMetar);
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

std::function<void()> fetch_station_reports(std::string_view station, std::string_view service, const HttpGet& get,
                                            StationReportsDone done, std::shared_ptr<StationAnswerCache> cache) {
  if (!is_station_code(station)) {
    done(Error{"A station code is four letters or digits, such as EGLL."});
    return [] {};
  }
  const std::string code(station);
  return fetch_stations(std::span<const std::string>(&code, 1), service, get, std::move(cache),
                        [done = std::move(done)](Result<std::vector<StationAnswer>> answers) {
                          if (!answers) return done(Error{answers.error()});
                          done(std::move(answers.value().front().reports));
                        });
}

void LatestStationFetch::fetch(std::string_view station, std::string_view service, const HttpGet& get,
                               StationReportsDone done, std::shared_ptr<StationAnswerCache> cache) {
  if (supersede_) std::exchange(supersede_, nullptr)();
  supersede_ = fetch_station_reports(station, service, get, std::move(done), std::move(cache));
}

void LatestStationFetch::fetch(std::span<const std::string> stations, std::string_view service, const HttpGet& get,
                               std::shared_ptr<StationAnswerCache> cache, StationAnswersDone done) {
  if (supersede_) std::exchange(supersede_, nullptr)();
  supersede_ = fetch_stations(stations, service, get, std::move(cache), std::move(done));
}

namespace {

json reports_value(const StationReports& reports) {
  json value{{"station", reports.station}, {"metar", reports.metar}, {"taf", nullptr},
             {"elevationFt", nullptr}, {"name", nullptr}, {"tafProblem", nullptr}, {"lat", nullptr}, {"lon", nullptr},
             {"ageSeconds", reports.age_seconds}};
  if (reports.taf) value["taf"] = *reports.taf;
  if (reports.elevation_ft) value["elevationFt"] = *reports.elevation_ft;
  if (reports.name) value["name"] = *reports.name;
  if (reports.taf_problem) value["tafProblem"] = *reports.taf_problem;
  if (reports.position) {
    value["lat"] = reports.position->lat;
    value["lon"] = reports.position->lon;
  }
  return value;
}

}  // namespace

std::string station_reports_json(const StationReports& reports) {
  return reports_value(reports).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string station_answers_json(const std::vector<StationAnswer>& answers) {
  json list = json::array();
  for (const StationAnswer& answer : answers) {
    if (answer.reports) {
      list.push_back(reports_value(answer.reports.value()));
    } else {
      list.push_back({{"station", answer.station}, {"error", answer.reports.error()}});
    }
  }
  return json{{"stations", std::move(list)}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::optional<std::string> loopback_weather_service(std::string_view port) {
  if (port.empty() || port.size() > 5) return std::nullopt;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
  if (error != std::errc() || end != port.data() + port.size() || value < 1 || value > 65535) return std::nullopt;
  return "http://127.0.0.1:" + std::to_string(value);
}

}  // namespace nimbra
