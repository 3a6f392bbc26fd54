/*
 * Tests fetching METARs and TAFs from the aviation weather data API. Helpers check station codes,
 * build URLs, convert elevation and validate report text. read_metar_answer and read_taf_answer,
 * and their plural forms for several stations, turn an HttpResult into a report, no report, or a
 * plain message. fetch_station_reports and fetch_stations send one METAR and one TAF request
 * through an injected HttpGet, give the TAF at most three more seconds once the METAR is in, and
 * answer exactly once. LatestStationFetch supersedes the fetch under way, and StationAnswerCache
 * reuses answers for a period. FakeHttp holds each callback so a test picks the answer order.
 */
#include "core/station_reports.hpp"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/commands.hpp"

namespace nimbra {
namespace {

using nlohmann::json;

// The readers build URLs by appending /api/data/<product>?ids=...&format=json to this base.
constexpr std::string_view kService = "https://aviationweather.gov";

// Builds a completed HTTP exchange with a status and a body; the error text is left empty.
HttpResult answered(int status, std::string body) {
  HttpResult result;
  result.outcome = HttpResult::Outcome::answered;
  result.status = status;
  result.body = std::move(body);
  return result;
}

// Builds an exchange that produced no status. The error text is arbitrary, because the tests check
// only the message the readers derive from outcome.
HttpResult failed(HttpResult::Outcome outcome) {
  HttpResult result;
  result.outcome = outcome;
  result.error = "test";
  return result;
}

// Wraps one record in a JSON array, the shape the service answers with.
std::string metar_body(const json& record) { return json::array({record}).dump(); }

// This record carries every field the reader uses: icaoId, rawOb, elev in metres, name, lat and
// lon. Tests copy it and change one field at a time.
const json kDenverMetar = {{"icaoId", "KDEN"},
                           {"rawOb", "KDEN 171353Z 22010KT 10SM FEW080 SCT200 M02/M12 A3012 RMK AO2 SLP226"},
                           {"elev", 1655},
                           {"name", "Denver Intl, CO, US"},
                           {"lat", 39.8328},
                           {"lon", -104.6575}};
const json kDenverTaf = {{"icaoId", "KDEN"},
                         {"rawTAF", "TAF KDEN 171120Z 1712/1818 22012KT P6SM SCT080\n  FM171800 25015G25KT P6SM BKN100"}};

TEST(StationReports, StationCodesAreFourCapitalLettersOrDigits) {
  for (const char* code : {"KDEN", "EGLL", "LHBP", "K0A9", "0000", "ZZZZ"}) {
    EXPECT_TRUE(is_station_code(code)) << code;
  }
  // These are refused: wrong length, lower case, a space inside or at either end, punctuation that
  // could alter a URL, non-ASCII bytes and an embedded NUL. The (pointer, 4) constructor keeps the
  // NUL, which a C string literal would cut off.
  const std::array<std::string, 14> refused{
      "",     "KDE",  "KDENX", "kden", "Kden",  "KD N", " KDEN", "KDEN ", "KD-N",
      "KD&N", "../a", "KDÉN",  "KDE\xC3", std::string("KD\0N", 4)};
  for (const std::string& text : refused) {
    EXPECT_FALSE(is_station_code(text)) << text;
    // An invalid code yields an empty URL, so no request can be built from it.
    EXPECT_EQ(station_report_url(kService, StationProduct::metar, text), "") << "no URL is built from " << text;
  }
}

TEST(StationReports, UrlsAskTheDataApiForOneStationAsJson) {
  EXPECT_EQ(station_report_url(kService, StationProduct::metar, "KDEN"),
            "https://aviationweather.gov/api/data/metar?ids=KDEN&format=json");
  EXPECT_EQ(station_report_url(kService, StationProduct::taf, "EGLL"),
            "https://aviationweather.gov/api/data/taf?ids=EGLL&format=json");
  // Any base, such as a loopback test server, is joined the same way.
  EXPECT_EQ(station_report_url("http://127.0.0.1:8123", StationProduct::metar, "ZZZZ"),
            "http://127.0.0.1:8123/api/data/metar?ids=ZZZZ&format=json");
}

TEST(StationReports, ElevationInMetresBecomesWholeFeet) {
  struct Case {
    double metres;
    std::optional<int> feet;
  };
  // Feet are metres / 0.3048 rounded with halves upward: 1655 m is 5429.8 ft, giving 5430, and
  // -0.1524 m is exactly -0.5 ft, giving 0. Values outside the accepted band (-501 m and 6001 m
  // are both refused) or not finite give nullopt.
  const std::array<Case, 12> cases{{
      {1655, 5430},  // Denver: 5429.8 ft
      {151, 495},    // Budapest: 495.4 ft
      {0, 0},
      {-0.1, 0},               // -0.33 ft rounds to zero
      {0.1524, 1},             // exactly half a foot rounds up
      {-0.1524, 0},            // and from below toward zero
      {-420, -1378},           // below sea level
      {4411, 14472},           // among the highest aerodromes
      {-501, std::nullopt},    // no aerodrome lies this low
      {6001, std::nullopt},    // nor this high
      {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
      {std::numeric_limits<double>::infinity(), std::nullopt},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.metres);
    EXPECT_EQ(metres_to_feet(c.metres), c.feet);
  }
}

// Text on a single line must be printable ASCII with something besides spaces. The second argument
// allows CR/LF breaks, as TAFs have, but text made only of breaks is still refused. Markup
// characters count as ordinary text.
TEST(StationReports, ReportTextIsPrintableAscii) {
  EXPECT_TRUE(is_report_text("KDEN 171353Z 22010KT", false));
  EXPECT_TRUE(is_report_text("KDEN <b>&amp;</b>", false)) << "markup characters are text; the page shows them as such";
  EXPECT_TRUE(is_report_text("TAF KDEN 171120Z\r\n  FM171800 25015KT", true));
  for (const char* text : {"", "   ", "KDEN\n171353Z", "KDEN\t171353Z", "KDEN \x1b[31m", "KDEN \x7f", "KDEN 17°",
                           "KDEN \xE2\x80\xA8"}) {
    EXPECT_FALSE(is_report_text(text, false)) << text;
  }
  EXPECT_FALSE(is_report_text("\r\n", true));
  EXPECT_FALSE(is_report_text("TAF KDEN\x01", true));
}

// The station must be the first word, optionally after METAR or SPECI and at most one COR, each
// followed by exactly one space. Lower case, a double space, a longer word such as KDENX, or the
// station appearing later all fail.
TEST(StationReports, MetarMustBeginWithTheStation) {
  for (const char* metar : {"KDEN 171353Z 22010KT", "METAR KDEN 171353Z", "SPECI KDEN 171353Z", "KDEN",
                            "METAR COR KDEN 171353Z", "SPECI COR KDEN 171353Z"}) {
    EXPECT_TRUE(metar_names_station(metar, "KDEN")) << metar;
  }
  for (const char* metar : {"KDENX 171353Z", "LHBP 171353Z KDEN", " KDEN 171353Z", "METAR  KDEN", "METAR SPECI KDEN",
                            "TAF KDEN 171120Z", "kden 171353Z", "METARKDEN", "", "METAR COR COR KDEN",
                            "COR METAR KDEN", "METAR CORKDEN"}) {
    EXPECT_FALSE(metar_names_station(metar, "KDEN")) << metar;
  }
  // The second argument must itself be a station code, so a two-character 'KD' never matches.
  EXPECT_FALSE(metar_names_station("KD 1", "KD")) << "only a station code is looked for";
}

// Leading TAF, AMD, COR and RTD words are skipped, separated by any whitespace including CR/LF.
// The next word must be the station exactly, and a later mention does not count.
TEST(StationReports, TafStationIsTheFirstWordAfterTheTafAndAmendmentWords) {
  for (const char* taf : {"TAF KDEN 171120Z", "TAF AMD KDEN 171120Z", "KDEN 171120Z 1712/1818", "TAF\nKDEN 1712",
                          "TAF AMD COR KDEN 171120Z", "TAF COR KDEN", "TAF RTD KDEN", "AMD KDEN", "TAF  \r\n KDEN"}) {
    EXPECT_TRUE(taf_names_station(taf, "KDEN")) << taf;
  }
  for (const char* taf : {"TAF LHBP 171120Z KDEN", "TAF KDENX", "", "TAF AMD", "KXYZ TAF KDEN 171120Z",
                          "TAF 171120Z KDEN", "METAR KDEN"}) {
    EXPECT_FALSE(taf_names_station(taf, "KDEN")) << taf;
  }
  EXPECT_FALSE(taf_names_station("KXYZ TAF COT6 171120Z", "COT6")) << "the station is the first word, not any of three";
}

TEST(StationReports, MetarAnswerGivesTheReportAndTheElevation) {
  const auto read = read_metar_answer("KDEN", answered(200, metar_body(kDenverMetar)));
  ASSERT_TRUE(read) << read.error();
  ASSERT_TRUE(read.value());
  EXPECT_EQ(read.value()->metar, kDenverMetar["rawOb"]);
  EXPECT_EQ(read.value()->elevation_ft, 5430);

  // The first record is the latest; an elevation that is missing or not a number is left out.
  json without_elevation = kDenverMetar;
  without_elevation.erase("elev");
  json elevation_as_text = kDenverMetar;
  elevation_as_text["elev"] = "1655";
  json older = kDenverMetar;
  older["rawOb"] = "KDEN 171253Z 00000KT";
  for (const json& body : {json::array({without_elevation, older}), json::array({elevation_as_text})}) {
    const auto result = read_metar_answer("KDEN", answered(200, body.dump()));
    ASSERT_TRUE(result && result.value()) << body;
    EXPECT_EQ(result.value()->metar, kDenverMetar["rawOb"]);
    EXPECT_EQ(result.value()->elevation_ft, std::nullopt);
  }
}

TEST(StationReports, OnlyA204OrAnEmptyArrayMeansNoReport) {
  // No report comes only from a 204 or from an array with no records, with surrounding whitespace
  // allowed. The Result then holds an empty optional, which is distinct from a failure.
  for (const HttpResult& answer : {answered(204, ""), answered(200, "[]"), answered(200, " [ ]\n")}) {
    SCOPED_TRACE(answer.body);
    const auto metar = read_metar_answer("ZZZZ", answer);
    ASSERT_TRUE(metar) << metar.error();
    EXPECT_FALSE(metar.value());
    const auto taf = read_taf_answer("ZZZZ", answer);
    ASSERT_TRUE(taf) << taf.error();
    EXPECT_FALSE(taf.value());
  }
}

TEST(StationReports, EveryFailureIsAPlainMessage) {
  struct Case {
    HttpResult answer;
    std::string_view message;  // part of it
  };
  // Any status other than 200 and 204 fails, and 429 has its own wording. A body over
  // kStationAnswerLimitBytes fails like a transport too_large. Forty nested opening brackets,
  // closed or not, count as not a METAR rather than incomplete. JSON that stops early counts as
  // incomplete.
  const std::array<Case, 22> cases{{
      {failed(HttpResult::Outcome::unreachable), "Could not reach the weather service"},
      {failed(HttpResult::Outcome::timed_out), "did not answer within 10 seconds"},
      {failed(HttpResult::Outcome::too_large), "larger than 64 KiB"},
      {answered(200, std::string(kStationAnswerLimitBytes + 1, ' ')), "larger than 64 KiB"},
      {answered(500, "oops"), "HTTP status 500"},
      {answered(404, ""), "HTTP status 404"},
      {answered(301, ""), "HTTP status 301"},
      {answered(429, ""), "too many requests"},
      // Answers that are not the service's records.
      {answered(200, "<html>maintenance</html>"), "is not a METAR"},
      {answered(200, R"({"rawOb":"KDEN 171353Z"})"), "is not a METAR"},
      {answered(200, R"(["KDEN 171353Z"])"), "is not a METAR"},
      {answered(200, R"([{"rawOb":42}])"), "is not a METAR"},
      {answered(200, R"([{"rawOb":"LHBP 171350Z 27015KT"}])"), "is not a METAR"},
      {answered(200, R"([{"rawOb":"KDEN 171353Z\u0000 RMK"}])"), "is not a METAR"},
      {answered(200, R"([{"rawOb":"KDEN 171353Z\n22010KT"}])"), "is not a METAR"},
      {answered(200, std::string(40, '[') + std::string(40, ']')), "is not a METAR"},
      {answered(200, std::string(40, '[')), "is not a METAR"},
      // A blank or cut answer is a failed answer, never "no report".
      {answered(200, ""), "answer for KDEN was incomplete"},
      {answered(200, " \r\n"), "answer for KDEN was incomplete"},
      {answered(200, R"([{"rawOb":"KDEN 171353Z 22010)"), "answer for KDEN was incomplete"},
      {answered(200, R"([{"rawOb":"KDEN 171353Z 22010KT"})"), "answer for KDEN was incomplete"},
      {answered(200, R"([{"rawOb":"KDEN 171353Z 22010KT"},)"), "answer for KDEN was incomplete"},
  }};
  // Each case is read both as a METAR and as a TAF; only the METAR message is compared, and the
  // TAF read just has to fail.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.body.substr(0, 60));
    const auto read = read_metar_answer("KDEN", c.answer);
    ASSERT_FALSE(read);
    EXPECT_NE(read.error().find(c.message), std::string::npos) << read.error();
    const auto taf = read_taf_answer("KDEN", c.answer);
    ASSERT_FALSE(taf) << "a TAF answer fails alike";
  }
}

TEST(StationReports, TafAnswerIsCheckedLikeTheMetar) {
  // The TAF keeps its newline and leading spaces. Another station, a null rawTAF, a control
  // character and a record without rawTAF all give one fixed not-a-TAF message.
  const auto read = read_taf_answer("KDEN", answered(200, json::array({kDenverTaf}).dump()));
  ASSERT_TRUE(read && read.value());
  EXPECT_EQ(*read.value(), kDenverTaf["rawTAF"]) << "line breaks of a TAF are kept as received";

  for (const char* body : {R"([{"rawTAF":"TAF LHBP 171100Z 1712/1812 27015KT"}])", R"([{"rawTAF":null}])",
                           R"([{"rawTAF":"TAF KDEN \u001b[2J"}])", R"([{"rawOb":"KDEN 171353Z"}])"}) {
    SCOPED_TRACE(body);
    const auto refused = read_taf_answer("KDEN", answered(200, body));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "The weather service's answer for KDEN is not a TAF.");
  }
}

// A stand-in for the platform's HTTP GET: keeps each request and answers when told;
// records what the caller did with each call.
struct FakeHttp {
  // These are parallel vectors indexed by request order: the request, its unanswered callback
  // (null once answered), the number of cancels, and the last limit passed to hurry.
  std::vector<HttpRequest> requests;
  std::vector<HttpDone> pending;
  std::vector<int> cancels;
  std::vector<std::optional<std::chrono::milliseconds>> hurried;

  // The returned HttpCall holds a cancel function and a hurry function. Both capture the request's
  // index, so each acts on its own request even after more are added.
  HttpGet get() {
    return [this](HttpRequest request, HttpDone done) {
      const std::size_t index = requests.size();
      requests.push_back(std::move(request));
      pending.push_back(std::move(done));
      cancels.push_back(0);
      hurried.emplace_back();
      return HttpCall{[this, index] {
                        // Forgotten by clear(), or answered: nothing to cancel.
                        if (index >= pending.size() || !pending[index]) return;
                        ++cancels[index];
                        // As a platform does: a cancelled request answers so.
                        std::exchange(pending[index], nullptr)(failed(HttpResult::Outcome::cancelled));
                      },
                      [this, index](std::chrono::milliseconds left) {
                        // The hurry function only records the limit; tests read it to see the
                        // fetch shorten the TAF's wait.
                        if (index < hurried.size()) hurried[index] = left;
                      }};
    };
  }
  // Forgets every request; callbacks still pending are destroyed unanswered, last.
  void clear() {
    // Swapping empties pending at once, and the dropped callbacks are destroyed when this function
    // returns, after the other vectors are cleared. The tests below show a fetch answering at that
    // moment with a could-not-reach message.
    std::vector<HttpDone> dropped;
    dropped.swap(pending);
    requests.clear();
    cancels.clear();
    hurried.clear();
  }
  // Skips answered requests, whose callback is null. It returns requests.size() when nothing
  // matches, and answer treats that as not found.
  std::size_t index_of(std::string_view part, std::size_t from = 0) const {
    for (std::size_t i = from; i < requests.size(); ++i) {
      if (requests[i].url.find(part) != std::string::npos && pending[i]) return i;
    }
    return requests.size();
  }
  // Answers the first pending request whose URL contains `part` ("/metar?" or "/taf?").
  void answer(std::string_view part, HttpResult result) {
    const std::size_t i = index_of(part);
    if (i == requests.size()) {
      ADD_FAILURE() << "no pending request for " << part;
      return;
    }
    // std::exchange nulls the slot before the call, so a cancel triggered from inside the callback
    // finds nothing to cancel and cannot answer twice.
    std::exchange(pending[i], nullptr)(std::move(result));
  }
};

// The call count lets every test assert that a fetch answered exactly once.
struct Outcome {
  int calls = 0;
  std::optional<StationReports> reports;
  std::string error;
};

// Captures outcome by reference, so outcome must outlive any pending callback; tests call
// http.clear() before it goes out of scope.
StationReportsDone record(Outcome& outcome) {
  return [&outcome](Result<StationReports> result) {
    ++outcome.calls;
    if (result) {
      outcome.reports = std::move(result).value();
    } else {
      outcome.error = result.error();
    }
  };
}

// Each request gets a 10 s time limit, a 15 s overall limit and a 64 KiB body cap. The METAR
// request is always made first (index 0) and the TAF request second (index 1).
TEST(StationReports, FetchAsksForBothReportsWithinTheLimitsAndAnswersOnceBothAreIn) {
  FakeHttp http;
  Outcome outcome;
  fetch_station_reports("KDEN", kService, http.get(), record(outcome));
  ASSERT_EQ(http.requests.size(), 2u);
  for (const HttpRequest& request : http.requests) {
    EXPECT_EQ(request.time_limit, std::chrono::seconds(10));
    EXPECT_EQ(request.overall_limit, std::chrono::seconds(15));
    EXPECT_EQ(request.size_limit, 64u * 1024u);
  }
  EXPECT_EQ(http.requests[0].url, "https://aviationweather.gov/api/data/metar?ids=KDEN&format=json");
  EXPECT_EQ(http.requests[1].url, "https://aviationweather.gov/api/data/taf?ids=KDEN&format=json");

  // The TAF may come first; nothing is answered until both are in.
  http.answer("/taf?", answered(200, json::array({kDenverTaf}).dump()));
  EXPECT_EQ(outcome.calls, 0);
  http.answer("/metar?", answered(200, metar_body(kDenverMetar)));
  ASSERT_EQ(outcome.calls, 1);
  ASSERT_TRUE(outcome.reports) << outcome.error;
  EXPECT_EQ(outcome.reports->station, "KDEN");
  EXPECT_EQ(outcome.reports->metar, kDenverMetar["rawOb"]);
  EXPECT_EQ(outcome.reports->taf, kDenverTaf["rawTAF"]);
  EXPECT_EQ(outcome.reports->elevation_ft, 5430);
  EXPECT_EQ(outcome.reports->name, "Denver Intl, CO, US");
  EXPECT_EQ(http.hurried[1], std::nullopt) << "the TAF was in before the METAR";

  // The page's JSON uses camelCase keys and null for absent values. ageSeconds is 0 for an answer
  // that did not come from a cache.
  const json reply = json::parse(station_reports_json(*outcome.reports));
  EXPECT_EQ(reply, (json{{"station", "KDEN"},
                         {"metar", kDenverMetar["rawOb"]},
                         {"taf", kDenverTaf["rawTAF"]},
                         {"elevationFt", 5430},
                         {"name", "Denver Intl, CO, US"},
                         {"tafProblem", nullptr},
                         {"lat", 39.8328},
                         {"lon", -104.6575},
                         {"ageSeconds", 0}}));
}

// The page's airport table takes the position where it has none of its own.
TEST(StationReports, StationPositionIsTakenWhenBothCoordinatesAreNumbersInRange) {
  struct Case {
    json lat;
    json lon;
    std::optional<StationPosition> expected;
  };
  // A position is kept only when latitude lies in -90..90 and longitude in -180..180, ends
  // included, and both are JSON numbers. A string, a null, an array or an out-of-range value drops
  // it.
  const std::array<Case, 7> cases{{
      {39.8328, -104.6575, StationPosition{39.8328, -104.6575}},
      {-90, 180, StationPosition{-90, 180}},
      {90.5, 0, std::nullopt},
      {0, -180.01, std::nullopt},
      {"39.8", -104.6, std::nullopt},
      {nullptr, -104.6, std::nullopt},
      {39.8, json::array({-104.6}), std::nullopt},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lat.dump() + " " + c.lon.dump());
    json record = kDenverMetar;
    record["lat"] = c.lat;
    record["lon"] = c.lon;
    const auto read = read_metar_answer("KDEN", answered(200, metar_body(record)));
    ASSERT_TRUE(read && read.value());
    EXPECT_EQ(read.value()->position, c.expected);
  }
  json without = kDenverMetar;
  without.erase("lon");
  const auto read = read_metar_answer("KDEN", answered(200, metar_body(without)));
  ASSERT_TRUE(read && read.value());
  EXPECT_EQ(read.value()->position, std::nullopt) << "half a position is none";

  // A StationReports with empty optionals still carries lat and lon in the JSON, as null.
  StationReports reports{"KDEN", "KDEN 171353Z 22010KT", {}, {}, {}, {}, {}};
  const json reply = json::parse(station_reports_json(reports));
  EXPECT_EQ(reply["lat"], nullptr);
  EXPECT_EQ(reply["lon"], nullptr);
}

TEST(StationReports, StationNameIsTakenWhenItIsOneShortLineOfText) {
  // The name is kept exactly as received, markup included, unless it spans lines, is blank, is not
  // a string or has 101 characters.
  const std::array<std::pair<json, std::optional<std::string>>, 6> cases{{
      {"Denver Intl, CO, US", "Denver Intl, CO, US"},
      {"<img src=x onerror=alert(1)>", "<img src=x onerror=alert(1)>"},  // text; the page shows it as such
      {"Denver\nIntl", std::nullopt},
      {std::string(101, 'a'), std::nullopt},
      {"  ", std::nullopt},
      {42, std::nullopt},
  }};
  for (const auto& [name, expected] : cases) {
    SCOPED_TRACE(name.dump());
    json record = kDenverMetar;
    record["name"] = name;
    const auto read = read_metar_answer("KDEN", answered(200, metar_body(record)));
    ASSERT_TRUE(read && read.value());
    EXPECT_EQ(read.value()->name, expected);
  }
}

// The METAR decides, and once it is in the TAF waits no longer than it has to.
TEST(StationReports, FetchOutcomes) {
  struct Case {
    const char* name;
    std::optional<HttpResult> metar;  // none: never answers
    std::optional<HttpResult> taf;
    std::string error;                // empty: success
    std::string taf_problem;          // empty: none
  };
  // This METAR record has no elev or name, so the success cases also check that those come back
  // empty.
  const json no_taf_metar = {{"rawOb", "KDEN 171353Z 22010KT"}};
  const std::string metar = metar_body(no_taf_metar);
  // A failed or empty METAR answers the fetch at once and cancels the TAF, so any TAF result given
  // in such a case is never delivered.
  const std::array<Case, 12> cases{{
      {"unknown station", answered(204, ""), std::nullopt, "No METAR found for KDEN", ""},
      {"unknown station, TAF failing too", answered(200, "[]"), failed(HttpResult::Outcome::timed_out),
       "No METAR found for KDEN", ""},
      {"a METAR and no TAF (204)", answered(200, metar), answered(204, ""), "", ""},
      {"a METAR and no TAF (empty array)", answered(200, metar), answered(200, "[]"), "", ""},
      {"dead service", failed(HttpResult::Outcome::unreachable), std::nullopt,
       "Could not reach the weather service. Check the network connection and try again.", ""},
      {"blank METAR answer", answered(200, ""), std::nullopt,
       "The weather service's answer for KDEN was incomplete. Try again later.", ""},
      {"TAF timed out", answered(200, metar), failed(HttpResult::Outcome::timed_out), "",
       "No TAF for KDEN. The weather service did not send it in time."},
      {"TAF not a TAF", answered(200, metar), answered(200, "{}"), "",
       "No TAF for KDEN. The weather service's answer for KDEN is not a TAF."},
      {"TAF 500", answered(200, metar), answered(500, "oops"), "",
       "No TAF for KDEN. The weather service answered with HTTP status 500. Try again later."},
      {"TAF 429", answered(200, metar), answered(429, ""), "",
       "No TAF for KDEN. The weather service is busy (too many requests). Try again in a minute."},
      {"TAF too large", answered(200, metar), failed(HttpResult::Outcome::too_large), "",
       "No TAF for KDEN. The weather service's answer was larger than 64 KiB, so it was not used."},
      {"TAF cut short", answered(200, metar), answered(200, R"([{"rawTAF":"TAF KD)"), "",
       "No TAF for KDEN. The weather service's answer for KDEN was incomplete. Try again later."},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHttp http;
    Outcome outcome;
    fetch_station_reports("KDEN", kService, http.get(), record(outcome));
    if (c.metar) http.answer("/metar?", *c.metar);
    if (c.error.empty()) {
      EXPECT_EQ(outcome.calls, 0) << "a good METAR waits for the TAF";
      // A good METAR hurries the TAF request to three seconds. A TAF failure then becomes
      // taf_problem, 'No TAF for KDEN. ' followed by the reader's message, and never fails the
      // fetch.
      EXPECT_EQ(http.hurried[1], std::chrono::seconds(3)) << "for three seconds more at most";
    } else {
      ASSERT_EQ(outcome.calls, 1) << "a failed METAR answers at once";
      EXPECT_EQ(http.cancels[1], 1) << "and gives up the TAF";
    }
    // The TAF is answered only if it is still pending; after a failed METAR, the cancel has
    // already answered it as cancelled.
    if (c.taf && http.pending[1]) http.answer("/taf?", *c.taf);
    ASSERT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.error, c.error);
    if (c.error.empty()) {
      ASSERT_TRUE(outcome.reports);
      EXPECT_EQ(outcome.reports->taf, std::nullopt);
      EXPECT_EQ(outcome.reports->elevation_ft, std::nullopt);
      EXPECT_EQ(outcome.reports->taf_problem.value_or(""), c.taf_problem);
      const json reply = json::parse(station_reports_json(*outcome.reports));
      EXPECT_EQ(reply["taf"], nullptr);
      EXPECT_EQ(reply["tafProblem"], c.taf_problem.empty() ? json() : json(c.taf_problem));
    }
  }
}

TEST(StationReports, ANewFetchSupersedesTheOneUnderWay) {
  FakeHttp http;
  LatestStationFetch latest;
  Outcome first;
  Outcome second;
  latest.fetch("SLOW", kService, http.get(), record(first));
  latest.fetch("KDEN", kService, http.get(), record(second));
  // The second fetch cancels both of the first fetch's requests. The first callback gets
  // kStationFetchSuperseded, and the cancels' own cancelled answers must not cause a second call.
  ASSERT_EQ(first.calls, 1);
  EXPECT_EQ(first.error, kStationFetchSuperseded);
  EXPECT_EQ(http.cancels[0], 1);
  EXPECT_EQ(http.cancels[1], 1);
  EXPECT_EQ(second.calls, 0);

  // The URL part includes the station so that the answer reaches KDEN's requests.
  http.answer("/metar?ids=KDEN", answered(200, metar_body(kDenverMetar)));
  http.answer("/taf?ids=KDEN", answered(200, json::array({kDenverTaf}).dump()));
  ASSERT_EQ(second.calls, 1);
  EXPECT_TRUE(second.reports) << second.error;
  EXPECT_EQ(first.calls, 1);

  // A fetch that has answered is left alone by the next.
  Outcome third;
  latest.fetch("EGLL", kService, http.get(), record(third));
  // Indexes 2 and 3 are KDEN's finished requests; a new fetch does not cancel a fetch that has
  // already answered.
  EXPECT_EQ(http.cancels[2] + http.cancels[3], 0);
  EXPECT_EQ(second.calls, 1);
  EXPECT_EQ(third.calls, 0);
  http.clear();  // the last fetch answers now, while its outcome is still there
  EXPECT_EQ(third.calls, 1);
}

TEST(StationReports, FetchAlwaysAnswersExactlyOnce) {
  {
    SCOPED_TRACE("an invalid code is refused at once, and nothing is requested");
    FakeHttp http;
    Outcome outcome;
    // The lower-case code fails validation synchronously, before any HttpGet call.
    fetch_station_reports("kden", kService, http.get(), record(outcome));
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.error, "A station code is four letters or digits, such as EGLL.");
    EXPECT_TRUE(http.requests.empty());
  }
  {
    SCOPED_TRACE("no HTTP client");
    Outcome outcome;
    // An empty HttpGet cannot make a request, but the fetch must still answer, with some error.
    fetch_station_reports("KDEN", kService, HttpGet{}, record(outcome));
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.error.empty());
  }
  {
    SCOPED_TRACE("a platform that answers at once, and twice");
    Outcome outcome;
    // This platform calls done synchronously inside get, and twice; only the first answer, a 204
    // meaning no report, counts.
    const HttpGet twice = [](HttpRequest, HttpDone done) {
      done(answered(204, ""));
      done(answered(200, metar_body(kDenverMetar)));
      return HttpCall{};
    };
    fetch_station_reports("KDEN", kService, twice, record(outcome));
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_EQ(outcome.error, "No METAR found for KDEN");
  }
  {
    SCOPED_TRACE("a platform that throws");
    Outcome outcome;
    // An exception thrown by the platform is turned into the unreachable-service message instead
    // of escaping.
    const HttpGet throwing = [](HttpRequest, HttpDone) -> HttpCall { throw std::runtime_error("no sockets"); };
    fetch_station_reports("KDEN", kService, throwing, record(outcome));
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_NE(outcome.error.find("Could not reach"), std::string::npos) << outcome.error;
  }
  {
    SCOPED_TRACE("a platform that drops its callbacks unanswered");
    FakeHttp http;
    Outcome outcome;
    // Callbacks that are destroyed unanswered count as an unreachable service.
    fetch_station_reports("KDEN", kService, http.get(), record(outcome));
    EXPECT_EQ(outcome.calls, 0);
    http.clear();
    EXPECT_EQ(outcome.calls, 1);
    EXPECT_NE(outcome.error.find("Could not reach"), std::string::npos) << outcome.error;
  }
}

// The command as the page calls it: the reply comes when the service has answered.
TEST(StationReports, CommandRepliesLater) {
  FakeHttp http;
  // The services bundle the HTTP getter with the base URL used for every request.
  const CommandServices services{http.get(), "http://127.0.0.1:8123"};
  std::vector<CommandReply> replies;
  handle_command_message(R"({"cmd":"station_reports","args":{"station":"KDEN"}})", services,
                         [&](CommandReply reply) { replies.push_back(std::move(reply)); });
  // handle_command_message returns before replying; the reply comes after both answers are in.
  EXPECT_TRUE(replies.empty());
  ASSERT_EQ(http.requests.size(), 2u);
  EXPECT_EQ(http.requests[0].url, "http://127.0.0.1:8123/api/data/metar?ids=KDEN&format=json");
  http.answer("/metar?", answered(200, metar_body(kDenverMetar)));
  http.answer("/taf?", answered(204, ""));
  ASSERT_EQ(replies.size(), 1u);
  ASSERT_TRUE(replies[0].ok) << replies[0].text;
  const json value = json::parse(replies[0].text);
  EXPECT_EQ(value["metar"], kDenverMetar["rawOb"]);
  EXPECT_EQ(value["taf"], nullptr);
  EXPECT_EQ(value["elevationFt"], 5430);
  EXPECT_EQ(value["name"], "Denver Intl, CO, US");

  // The page's next fetch supersedes the one under way, through any copy of the services.
  replies.clear();
  // The copy shares state with services, so the EGLL fetch through the copy supersedes the SLOW
  // fetch made through the original.
  const CommandServices copy = services;
  handle_command_message(R"({"cmd":"station_reports","args":{"station":"SLOW"}})", services,
                         [&](CommandReply reply) { replies.push_back(std::move(reply)); });
  handle_command_message(R"({"cmd":"station_reports","args":{"station":"EGLL"}})", copy,
                         [&](CommandReply reply) { replies.push_back(std::move(reply)); });
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].text, kStationFetchSuperseded);
  // Answering everything left with 204 lets EGLL's fetch reply, bringing the count to two.
  for (HttpDone& done : http.pending) {
    if (done) std::exchange(done, nullptr)(answered(204, ""));
  }
  ASSERT_EQ(replies.size(), 2u);

  struct Refusal {
    const char* message;
    const char* error;
  };
  // A wrong argument shape gets one message and a bad code gets the other. An empty stations list
  // counts as a bad code, not a bad shape.
  for (const Refusal& c : {
           Refusal{R"({"cmd":"station_reports"})",
                   "station_reports needs the text argument station or the list of texts stations"},
           Refusal{R"({"cmd":"station_reports","args":{"station":1234}})",
                   "station_reports needs the text argument station or the list of texts stations"},
           Refusal{R"({"cmd":"station_reports","args":{"stations":"KDEN,KCOS"}})",
                   "station_reports needs the text argument station or the list of texts stations"},
           Refusal{R"({"cmd":"station_reports","args":{"stations":["KDEN",7]}})",
                   "station_reports needs the text argument station or the list of texts stations"},
           Refusal{R"({"cmd":"station_reports","args":{"stations":[]}})",
                   "A station code is four letters or digits, such as EGLL."},
           Refusal{R"({"cmd":"station_reports","args":{"stations":["KDEN","kcos"]}})",
                   "A station code is four letters or digits, such as EGLL."},
           Refusal{R"({"cmd":"station_reports","args":{"station":"KDEN&x=1"}})",
                   "A station code is four letters or digits, such as EGLL."},
           Refusal{R"({"cmd":"station_reports","args":{"station":"ZZZZ"}})", "No METAR found for ZZZZ"},
       }) {
    SCOPED_TRACE(c.message);
    http.clear();
    replies.clear();
    handle_command_message(c.message, services, [&](CommandReply reply) { replies.push_back(std::move(reply)); });
    // Each request that was made is answered with 204. Refused messages make none, and ZZZZ's 204
    // yields no METAR.
    for (std::size_t i = 0; i < http.pending.size(); ++i) {
      if (http.pending[i]) http.pending[i](answered(204, ""));
    }
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_FALSE(replies[0].ok);
    EXPECT_EQ(replies[0].text, c.error);
  }
}

// Several stations: Denver, Colorado Springs (no TAF) and Pueblo (no METAR).
const json kSpringsMetar = {{"icaoId", "KCOS"}, {"rawOb", "METAR KCOS 171354Z 18008KT 10SM BKN090 M01/M10 A3010"},
                            {"elev", 1881}, {"name", "Colorado Springs Muni, CO, US"}};
// In the answers below, KPUB has a TAF but no METAR and KCOS a METAR but no TAF.
const json kPuebloTaf = {{"icaoId", "KPUB"}, {"rawTAF", "TAF KPUB 171130Z 1712/1812 20010KT P6SM SKC"}};
const std::vector<std::string> kThree{"KDEN", "KCOS", "KPUB"};

// Duplicates are dropped while keeping the first occurrence's order. The limit of ten counts
// distinct stations, so twenty KDENs are accepted as one.
TEST(StationReports, StationListsAreCodesInTheOrderTypedEachOnceAtMostTen) {
  const auto list = station_list(std::vector<std::string>{"KDEN", "KCOS", "KDEN", "KPUB", "KCOS"});
  ASSERT_TRUE(list) << list.error();
  EXPECT_EQ(list.value(), kThree);
  EXPECT_EQ(station_report_url(kService, StationProduct::metar, kThree),
            "https://aviationweather.gov/api/data/metar?ids=KDEN,KCOS,KPUB&format=json");
  EXPECT_EQ(station_report_url(kService, StationProduct::taf, kThree),
            "https://aviationweather.gov/api/data/taf?ids=KDEN,KCOS,KPUB&format=json");

  std::vector<std::string> ten;
  for (int i = 0; i < 10; ++i) ten.push_back("KAA" + std::to_string(i));
  EXPECT_TRUE(station_list(ten));
  EXPECT_NE(station_report_url(kService, StationProduct::metar, ten), "");
  std::vector<std::string> eleven = ten;
  eleven.push_back("KBBB");
  ASSERT_FALSE(station_list(eleven));
  EXPECT_EQ(station_list(eleven).error(), "At most 10 stations at a time.");
  EXPECT_EQ(station_report_url(kService, StationProduct::metar, eleven), "");
  // Twenty times the same station is one station.
  EXPECT_EQ(station_list(std::vector<std::string>(20, "KDEN")).value(), std::vector<std::string>{"KDEN"});

  for (const std::vector<std::string>& refused :
       {std::vector<std::string>{}, std::vector<std::string>{"KDEN", "KCO&"}, std::vector<std::string>{"KDEN,KCOS"},
        std::vector<std::string>{"KDEN", ""}, std::vector<std::string>{"kden"}}) {
    EXPECT_FALSE(station_list(refused));
    EXPECT_EQ(station_report_url(kService, StationProduct::metar, refused), "") << "no URL from a refused list";
  }
  // The URL builder refuses a duplicate instead of removing it; only station_list removes them.
  EXPECT_EQ(station_report_url(kService, StationProduct::metar, std::vector<std::string>{"KDEN", "KDEN"}), "")
      << "a URL names each station once";
}

TEST(StationReports, AnAnswerForSeveralStationsIsSplitByTheStationEachRecordNames) {
  json older_denver = kDenverMetar;
  older_denver["rawOb"] = "KDEN 171253Z 00000KT";
  // Any order; the latest of a station first; a record without icaoId is placed by its text.
  json springs = kSpringsMetar;
  springs.erase("icaoId");
  // Results come back in kThree's order whatever order the records arrive in. A station without a
  // record is ok with nothing in it.
  const auto metars =
      read_metar_answers(kThree, answered(200, json::array({springs, kDenverMetar, older_denver}).dump()));
  ASSERT_EQ(metars.size(), 3u);
  ASSERT_TRUE(metars[0] && metars[0].value());
  EXPECT_EQ(metars[0].value()->metar, kDenverMetar["rawOb"]);
  EXPECT_EQ(metars[0].value()->elevation_ft, 5430);
  ASSERT_TRUE(metars[1] && metars[1].value());
  EXPECT_EQ(metars[1].value()->name, "Colorado Springs Muni, CO, US");
  ASSERT_TRUE(metars[2]) << metars[2].error();
  EXPECT_FALSE(metars[2].value()) << "nothing for Pueblo: no report";

  const auto tafs = read_taf_answers(kThree, answered(200, json::array({kPuebloTaf, kDenverTaf}).dump()));
  ASSERT_EQ(tafs.size(), 3u);
  EXPECT_EQ(tafs[0].value(), kDenverTaf["rawTAF"]);
  EXPECT_EQ(tafs[1].value(), std::nullopt);
  EXPECT_EQ(tafs[2].value(), kPuebloTaf["rawTAF"]);

  // A record of a station nobody asked for, or a broken one: the stations it could have
  // been for are refused, the ones found stand.
  for (const json& stray : {json{{"rawOb", "LHBP 171350Z 27015KT"}}, json{{"rawOb", 42}}, json("KPUB 171354Z")}) {
    SCOPED_TRACE(stray.dump());
    // The stray record cannot be tied to KDEN, which was already found, so it spoils KCOS and
    // KPUB, the stations that had no record of their own.
    const auto read = read_metar_answers(kThree, answered(200, json::array({kDenverMetar, stray}).dump()));
    EXPECT_TRUE(read[0] && read[0].value());
    ASSERT_FALSE(read[1]);
    EXPECT_EQ(read[1].error(), "The weather service's answer for KCOS is not a METAR.");
    ASSERT_FALSE(read[2]);
    EXPECT_EQ(read[2].error(), "The weather service's answer for KPUB is not a METAR.");
  }
  // A failed request fails every station alike, each named in its own message.
  const auto cut = read_metar_answers(kThree, answered(200, R"([{"rawOb":"KDEN 171353Z)"));
  ASSERT_EQ(cut.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    ASSERT_FALSE(cut[i]);
    EXPECT_EQ(cut[i].error(), "The weather service's answer for " + kThree[i] + " was incomplete. Try again later.");
  }
}

struct ManyOutcome {
  int calls = 0;
  std::vector<StationAnswer> answers;
  std::string error;
};

// This is the same counting recorder as above, for the several-station callback.
StationAnswersDone record(ManyOutcome& outcome) {
  return [&outcome](Result<std::vector<StationAnswer>> result) {
    ++outcome.calls;
    if (result) {
      outcome.answers = std::move(result).value();
    } else {
      outcome.error = result.error();
    }
  };
}

// A clock the test moves by hand.
struct TestClock {
  std::chrono::steady_clock::time_point now{std::chrono::hours(1000)};
  // The lambda captures this, so the TestClock must outlive any cache built from it; tests only
  // move now forward.
  StationAnswerCache::Clock clock() {
    return [this] { return now; };
  }
};

TEST(StationReports, SeveralStationsAreOneMetarRequestAndOneTafRequest) {
  FakeHttp http;
  ManyOutcome outcome;
  // The duplicate KDEN is dropped before the URL is built. A null cache means nothing is reused or
  // kept.
  fetch_stations(std::vector<std::string>{"KDEN", "KCOS", "KDEN", "KPUB"}, kService, http.get(), nullptr,
                 record(outcome));
  ASSERT_EQ(http.requests.size(), 2u);
  EXPECT_EQ(http.requests[0].url, "https://aviationweather.gov/api/data/metar?ids=KDEN,KCOS,KPUB&format=json");
  EXPECT_EQ(http.requests[1].url, "https://aviationweather.gov/api/data/taf?ids=KDEN,KCOS,KPUB&format=json");
  http.answer("/metar?", answered(200, json::array({kSpringsMetar, kDenverMetar}).dump()));
  EXPECT_EQ(outcome.calls, 0) << "the METARs are in: the TAFs are waited for";
  EXPECT_EQ(http.hurried[1], std::chrono::seconds(3));
  http.answer("/taf?", answered(200, json::array({kDenverTaf, kPuebloTaf}).dump()));
  ASSERT_EQ(outcome.calls, 1);
  ASSERT_EQ(outcome.answers.size(), 3u);
  EXPECT_EQ(outcome.answers[0].station, "KDEN");
  ASSERT_TRUE(outcome.answers[0].reports);
  EXPECT_EQ(outcome.answers[0].reports.value().taf, kDenverTaf["rawTAF"]);
  ASSERT_TRUE(outcome.answers[1].reports);
  EXPECT_EQ(outcome.answers[1].reports.value().taf, std::nullopt);
  EXPECT_EQ(outcome.answers[1].reports.value().taf_problem, std::nullopt) << "no TAF is not a problem";
  ASSERT_FALSE(outcome.answers[2].reports);
  EXPECT_EQ(outcome.answers[2].reports.error(), "No METAR found for KPUB");

  const json reply = json::parse(station_answers_json(outcome.answers));
  ASSERT_EQ(reply["stations"].size(), 3u);
  EXPECT_EQ(reply["stations"][0]["metar"], kDenverMetar["rawOb"]);
  EXPECT_EQ(reply["stations"][1]["name"], "Colorado Springs Muni, CO, US");
  // A station without a METAR becomes just its code and the error in the JSON.
  EXPECT_EQ(reply["stations"][2], (json{{"station", "KPUB"}, {"error", "No METAR found for KPUB"}}));

  // A failed TAF request is each station's problem; the METARs still stand.
  ManyOutcome late;
  fetch_stations(std::vector<std::string>{"KDEN", "KCOS"}, kService, http.get(), nullptr, record(late));
  http.answer("/metar?", answered(200, json::array({kDenverMetar, kSpringsMetar}).dump()));
  http.answer("/taf?", failed(HttpResult::Outcome::timed_out));
  ASSERT_EQ(late.answers.size(), 2u);
  EXPECT_EQ(late.answers[1].reports.value().taf_problem,
            "No TAF for KCOS. The weather service did not send it in time.");

  // No METAR for any of them: the TAF request is given up.
  ManyOutcome none;
  // With no METAR for any station, the TAF request, which is the last one made, is cancelled.
  fetch_stations(std::vector<std::string>{"ZZZZ", "YYYY"}, kService, http.get(), nullptr, record(none));
  const std::size_t taf = http.requests.size() - 1;
  http.answer("/metar?", answered(200, "[]"));
  ASSERT_EQ(none.calls, 1);
  EXPECT_EQ(http.cancels[taf], 1);
  EXPECT_EQ(none.answers[1].reports.error(), "No METAR found for YYYY");

  // A refused list asks for nothing.
  ManyOutcome refused;
  const std::size_t asked = http.requests.size();
  // The bad code refuses the whole list before any request is made.
  fetch_stations(std::vector<std::string>{"KDEN", "kpub"}, kService, http.get(), nullptr, record(refused));
  EXPECT_EQ(refused.calls, 1);
  EXPECT_FALSE(refused.error.empty());
  EXPECT_EQ(http.requests.size(), asked);
}

// Whoever asks within five minutes of the service's answer gets that answer, with its age.
TEST(StationReports, AnAnswerIsReusedForFiveMinutesWhoeverAsks) {
  FakeHttp http;
  TestClock clock;
  const auto cache = std::make_shared<StationAnswerCache>(clock.clock());
  ManyOutcome first;
  fetch_stations(std::vector<std::string>{"KDEN", "KPUB"}, kService, http.get(), cache, record(first));
  http.answer("/metar?", answered(200, metar_body(kDenverMetar)));
  http.answer("/taf?", answered(200, json::array({kDenverTaf, kPuebloTaf}).dump()));
  ASSERT_EQ(first.calls, 1);
  ASSERT_EQ(http.requests.size(), 2u);

  // At 299 s the answer is still within the period; ages are measured with the cache's clock.
  clock.now += std::chrono::seconds(299);
  ManyOutcome again;
  // The order is the caller's, KPUB first this time, and the cached no-report for KPUB is reused
  // too.
  fetch_stations(std::vector<std::string>{"KPUB", "KDEN"}, kService, http.get(), cache, record(again));
  ASSERT_EQ(again.calls, 1) << "answered at once";
  EXPECT_EQ(http.requests.size(), 2u) << "nothing asked";
  EXPECT_EQ(again.answers[0].reports.error(), "No METAR found for KPUB") << "a station without a report, too";
  ASSERT_TRUE(again.answers[1].reports);
  EXPECT_EQ(again.answers[1].reports.value().age_seconds, 299);
  EXPECT_EQ(again.answers[1].reports.value().taf, kDenverTaf["rawTAF"]);
  EXPECT_EQ(json::parse(station_answers_json(again.answers))["stations"][1]["ageSeconds"], 299);

  // One station asked for alone, through the pilot's fetch: the same answer.
  Outcome single;
  LatestStationFetch latest;
  // The single-station fetch reads the same shared cache, so it makes no request either.
  latest.fetch("KDEN", kService, http.get(), record(single), cache);
  ASSERT_EQ(single.calls, 1);
  EXPECT_EQ(single.reports->age_seconds, 299);
  EXPECT_EQ(http.requests.size(), 2u);

  // A list with one new station asks for that one only.
  ManyOutcome mixed;
  // Only KCOS is requested. KDEN comes from the cache aged 299 s, and KCOS arrives fresh with age
  // 0.
  fetch_stations(std::vector<std::string>{"KDEN", "KCOS"}, kService, http.get(), cache, record(mixed));
  ASSERT_EQ(http.requests.size(), 4u);
  EXPECT_EQ(http.requests[2].url, "https://aviationweather.gov/api/data/metar?ids=KCOS&format=json");
  http.answer("/metar?", answered(200, metar_body(kSpringsMetar)));
  http.answer("/taf?", answered(200, "[]"));
  ASSERT_EQ(mixed.calls, 1);
  EXPECT_EQ(mixed.answers[0].reports.value().age_seconds, 299);
  EXPECT_EQ(mixed.answers[1].reports.value().age_seconds, 0);

  // Five minutes on, Denver is asked again; Colorado Springs (answered a second later) is not.
  clock.now += std::chrono::seconds(1);
  ManyOutcome later;
  fetch_stations(std::vector<std::string>{"KDEN", "KCOS"}, kService, http.get(), cache, record(later));
  // At 300 s KDEN's entry has expired, while KCOS, answered at 299 s, is only 1 s old, so request
  // 4 asks for KDEN alone.
  ASSERT_EQ(http.requests.size(), 6u);
  EXPECT_EQ(http.requests[4].url, "https://aviationweather.gov/api/data/metar?ids=KDEN&format=json");
  http.clear();  // the last fetch answers now, while its outcome is still there
}

// The test build shortens the reuse period: an answer is served until the period is over, then asked again.
TEST(StationReports, AnAnswerIsReusedForTheCachesOwnPeriod) {
  TestClock clock;
  StationAnswerCache cache(clock.clock(), std::chrono::milliseconds(4000));
  // A no-report error is kept like a report.
  cache.keep("KPUB", Error{"No METAR found for KPUB"});
  clock.now += std::chrono::milliseconds(3999);
  const auto kept = cache.find("KPUB");
  ASSERT_TRUE(kept);
  // The age is whole seconds, so 3999 ms shows as 3.
  EXPECT_EQ(kept->age, std::chrono::seconds(3));
  clock.now += std::chrono::milliseconds(1);
  // At exactly 4000 ms the entry has expired, so the end of the period is excluded.
  EXPECT_FALSE(cache.find("KPUB"));
}

TEST(StationReports, OnlyWhatTheServiceAnsweredIsKept) {
  FakeHttp http;
  TestClock clock;
  const auto cache = std::make_shared<StationAnswerCache>(clock.clock());
  LatestStationFetch latest;
  const std::vector<std::string> denver{"KDEN"};
  struct Case {
    const char* name;
    HttpResult metar;
  };
  // Transport failures, a 429 and an unreadable body are not kept, so every pass makes two new
  // requests.
  for (const Case& c : {Case{"unreachable", failed(HttpResult::Outcome::unreachable)},
                        Case{"timed out", failed(HttpResult::Outcome::timed_out)},
                        Case{"busy", answered(429, "")},
                        Case{"not a METAR", answered(200, "<html>")}}) {
    SCOPED_TRACE(c.name);
    ManyOutcome outcome;
    const std::size_t before = http.requests.size();
    fetch_stations(denver, kService, http.get(), cache, record(outcome));
    http.answer("/metar?", c.metar);
    ASSERT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.answers.at(0).reports);
    EXPECT_EQ(http.requests.size(), before + 2) << "asked again after a failure";
  }
  // A fetch superseded before the service answered keeps nothing.
  ManyOutcome superseded;
  // The KCOS fetch supersedes this one before the service answers, and the next KDEN fetch must
  // ask again.
  latest.fetch(denver, kService, http.get(), cache, record(superseded));
  ManyOutcome next;
  latest.fetch(std::vector<std::string>{"KCOS"}, kService, http.get(), cache, record(next));
  EXPECT_EQ(superseded.error, kStationFetchSuperseded);
  ManyOutcome asked;
  const std::size_t before = http.requests.size();
  fetch_stations(denver, kService, http.get(), cache, record(asked));
  EXPECT_EQ(http.requests.size(), before + 2);
  http.clear();
}

TEST(StationReports, CommandForSeveralStationsRepliesWithOneAnswerEach) {
  FakeHttp http;
  const CommandServices services{http.get(), "http://127.0.0.1:8123"};
  std::vector<CommandReply> replies;
  const auto keep = [&](CommandReply reply) { replies.push_back(std::move(reply)); };
  handle_command_message(R"({"cmd":"station_reports","args":{"stations":["KDEN","KCOS","KPUB"]}})", services, keep);
  ASSERT_EQ(http.requests.size(), 2u);
  EXPECT_EQ(http.requests[0].url, "http://127.0.0.1:8123/api/data/metar?ids=KDEN,KCOS,KPUB&format=json");
  http.answer("/metar?", answered(200, json::array({kDenverMetar, kSpringsMetar}).dump()));
  http.answer("/taf?", answered(200, json::array({kDenverTaf}).dump()));
  ASSERT_EQ(replies.size(), 1u);
  ASSERT_TRUE(replies[0].ok) << replies[0].text;
  const json value = json::parse(replies[0].text);
  ASSERT_EQ(value["stations"].size(), 3u);
  EXPECT_EQ(value["stations"][2]["error"], "No METAR found for KPUB");

  // Another copy of the services (the page's next request) shares the kept answers.
  const CommandServices copy = services;
  replies.clear();
  handle_command_message(R"({"cmd":"station_reports","args":{"station":"KCOS"}})", copy, keep);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(http.requests.size(), 2u);
  EXPECT_EQ(json::parse(replies[0].text)["metar"], kSpringsMetar["rawOb"]);
}

TEST(StationReports, LoopbackServiceOfATestBuild) {
  EXPECT_EQ(loopback_weather_service("8123"), "http://127.0.0.1:8123");
  EXPECT_EQ(loopback_weather_service("65535"), "http://127.0.0.1:65535");
  // Only a plain decimal port from 1 to 65535 is accepted: no sign, space, path, extra digits or
  // host name.
  for (const char* port : {"", "0", "65536", "99999", "-1", "+80", "80a", " 80", "80/evil", "123456", "example.com"}) {
    EXPECT_EQ(loopback_weather_service(port), std::nullopt) << port;
  }
}

}  // namespace
}  // namespace nimbra
