// Reports by station code through the core and libsoup against a hostile stand-in of
// the weather service on 127.0.0.1: raw bytes per station, as a broken proxy or server
// might send them. What the pilot is told for each. No display needed.
#include <arpa/inet.h>
#include <gio/gio.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/station_reports.hpp"
#include "platform/gtk/handles.hpp"
#include "platform/gtk/http_get.hpp"

namespace nimbra {
namespace {

using namespace std::chrono_literals;

// Both answers name KDEN, which the test rewrites to each case's own station code before serving.
const std::string kMetarJson = R"([{"rawOb":"METAR KDEN 171353Z 22010KT 10SM FEW080 M02/M12 A3012","elev":1655}])";
const std::string kTafJson = R"([{"rawTAF":"TAF KDEN 171120Z 1712/1818 22012KT P6SM SCT080"}])";

// Builds a whole HTTP/1.1 response whose Content-Length matches the body. Extra headers go in just
// before the blank line, so each must end in \r\n. For example, http("204 No Content", "")
// declares a Content-Length of 0.
std::string http(std::string_view status, std::string_view body, std::string_view headers = {}) {
  return "HTTP/1.1 " + std::string(status) + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nContent-Type: application/json\r\nConnection: close\r\n" + std::string(headers) + "\r\n" +
         std::string(body);
}

// `text` gzip-compressed, by GLib's zlib converter.
std::string gzip(const std::string& text) {
  // Level 9 in gzip format. Leaving 256 spare bytes over the input gives room for the gzip header
  // and trailer, and for short or incompressible text, in a single call marked as the end of the
  // input.
  gtk::ObjectPtr<GZlibCompressor> compressor{g_zlib_compressor_new(G_ZLIB_COMPRESSOR_FORMAT_GZIP, 9)};
  std::string out(text.size() + 256, '\0');
  gsize read = 0;
  gsize written = 0;
  g_converter_convert(G_CONVERTER(compressor.get()), text.data(), text.size(), out.data(), out.size(),
                      G_CONVERTER_INPUT_AT_END, &read, &written, nullptr);
  // Only the bytes actually written are kept.
  out.resize(written);
  return out;
}

// Answers each connection with the bytes given for its path (empty: silence until the
// server goes), then closes it. Serves on a thread of its own.
class HostileService {
 public:
  // Binding to loopback port 0 lets the kernel pick a free port, and getsockname reads it back for
  // url. The accepting thread starts only once the socket is listening.
  explicit HostileService(std::map<std::string, std::string> answers) : answers_(std::move(answers)) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    listen(listener_, 16);
    thread_ = std::thread([this] { accept_all(); });
  }
  // stop_ is set first so that silent answers stop waiting. Shutting down the listener makes the
  // blocked accept fail, which ends accept_all. The accepting thread is joined before clients_ is
  // walked, since it is the only thread that adds to clients_.
  ~HostileService() {
    stop_ = true;
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
    for (std::thread& client : clients_) client.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  // Each connection gets a thread of its own, so one silent answer never holds up the next
  // request.
  void accept_all() {
    for (;;) {
      const int client = accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      clients_.emplace_back([this, client] { answer(client); });
    }
  }
  // Reads until the end of the headers or until the peer closes; request bodies are never read.
  void answer(int client) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t got = recv(client, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      request.append(buffer, static_cast<std::size_t>(got));
    }
    // Takes the text between the first two spaces of the request line, query included, so each
    // station gets its own answer; for example, "GET /api/data/metar?ids=BLNK&format=json
    // HTTP/1.1" gives "/api/data/metar?ids=BLNK&format=json".
    const auto begin = request.find(' ') + 1;
    const std::string path = request.substr(begin, request.find(' ', begin) - begin);
    const auto found = answers_.find(path);
    // A path with no answer set gets an empty 204.
    const std::string bytes = found == answers_.end() ? http("204 No Content", "") : found->second;
    // An empty answer keeps the connection open without a byte until the destructor sets stop_, so
    // the client sees a server that never answers.
    if (bytes.empty()) {
      while (!stop_) std::this_thread::sleep_for(20ms);
    } else {
      // MSG_NOSIGNAL stops a client that has already gone from raising SIGPIPE and ending the test
      // process.
      send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }
    shutdown(client, SHUT_RDWR);
    close(client);
  }

  std::map<std::string, std::string> answers_;
  int listener_ = -1;
  unsigned short port_ = 0;
  std::thread thread_;
  std::vector<std::thread> clients_;  // joined at the end; only the accepting thread adds
  std::atomic<bool> stop_{false};
};

// Answers are keyed by these exact strings, so a request whose path differs in any way falls back
// to 204.
std::string metar_path(const char* station) { return std::string("/api/data/metar?ids=") + station + "&format=json"; }
std::string taf_path(const char* station) { return std::string("/api/data/taf?ids=") + station + "&format=json"; }

struct Told {
  std::string error;                      // the message, when the fetch failed
  std::optional<std::string> taf_problem; // the note, when it succeeded without a TAF
  bool has_taf = false;
  std::chrono::milliseconds took{};
};

// Uses a fresh HttpGet for each call and polls the default context without blocking until the
// callback has set result or 30 s have passed; took counts from just before the fetch starts.
Told fetch(const std::string& service, const char* station) {
  const HttpGet get = gtk::make_http_get("nimbra-test/1");
  std::optional<Result<StationReports>> result;
  const auto started = std::chrono::steady_clock::now();
  fetch_station_reports(station, service, get, [&](Result<StationReports> answer) { result = std::move(answer); });
  const auto give_up = started + 30s;
  while (!result && std::chrono::steady_clock::now() < give_up) g_main_context_iteration(nullptr, FALSE);
  Told told;
  told.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  // An empty result means the callback never ran, which is kept apart from a reported error.
  if (!result) {
    told.error = "no answer";
  } else if (!*result) {
    told.error = result->error();
  } else {
    told.taf_problem = result->value().taf_problem;
    told.has_taf = result->value().taf.has_value();
  }
  return told;
}

TEST(StationFetch, HostileAnswersAreToldForWhatTheyAre) {
  // The Content-Length covers exactly these bytes, so the body arrives complete and only
  // decompressing it can fail.
  const std::string truncated_gzip = [] {
    const std::string packed = gzip(kMetarJson);
    return packed.substr(0, packed.size() / 2);
  }();
  const std::string incomplete = "The weather service's answer for %s was incomplete. Try again later.";
  struct Case {
    const char* station;
    std::string metar;  // raw answer to the METAR request
    std::string taf;    // raw answer to the TAF request; empty: silence
    std::string error;  // %s: the station
    std::optional<std::string> taf_problem;
  };
  // CHNK announces a chunk far larger than the bytes that follow, and CUTS declares 500 bytes but
  // sends 20 before closing. An empty taf field means silence for that path.
  const std::vector<Case> cases{
      {"BLNK", http("200 OK", ""), http("200 OK", ""), incomplete, {}},
      {"GZIP", http("200 OK", truncated_gzip, "Content-Encoding: gzip\r\n"), http("204 No Content", ""), incomplete,
       {}},
      {"CHNK",
       "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"
       "ffffffffffffffff\r\n[{\"rawOb\":",
       http("204 No Content", ""), incomplete, {}},
      {"CUTS", "HTTP/1.1 200 OK\r\nContent-Length: 500\r\nConnection: close\r\n\r\n" + kMetarJson.substr(0, 20),
       http("204 No Content", ""), incomplete, {}},
      {"NONE", http("204 No Content", ""), "", "No METAR found for NONE", {}},
      {"EMPT", http("200 OK", "[]"), "", "No METAR found for EMPT", {}},
      {"BUSY", http("429 Too Many Requests", ""), "",
       "The weather service is busy (too many requests). Try again in a minute.", {}},
      // A good METAR is shown whatever became of the TAF.
      {"KDEN", http("200 OK", kMetarJson), http("200 OK", kTafJson), "", std::nullopt},
      {"T500", http("200 OK", kMetarJson), http("500 Internal Server Error", "oops"), "",
       "No TAF for T500. The weather service answered with HTTP status 500. Try again later."},
      {"TBIG", http("200 OK", kMetarJson), http("200 OK", std::string(70 * 1024, ' ')), "",
       "No TAF for TBIG. The weather service's answer was larger than 64 KiB, so it was not used."},
      {"TNOT", http("200 OK", kMetarJson), http("200 OK", kMetarJson), "",
       "No TAF for TNOT. The weather service's answer for TNOT is not a TAF."},
      {"TCUT", http("200 OK", kMetarJson), http("200 OK", kTafJson.substr(0, 30)), "",
       "No TAF for TCUT. The weather service's answer for TCUT was incomplete. Try again later."},
      {"TSIL", http("200 OK", kMetarJson), "", "", "No TAF for TSIL. The weather service did not send it in time."},
  };
  std::map<std::string, std::string> answers;
  for (const Case& c : cases) {
    // Each station's METAR names that station.
    std::string metar = c.metar;
    // Station codes here are four characters like KDEN, so each replacement keeps the length;
    // skipping 4 past each hit, for example turning every KDEN into T500, never finds the same
    // spot twice.
    for (auto at = metar.find("KDEN"); at != std::string::npos; at = metar.find("KDEN", at + 4)) {
      metar.replace(at, 4, c.station);
    }
    std::string taf = c.taf;
    for (auto at = taf.find("KDEN"); at != std::string::npos; at = taf.find("KDEN", at + 4)) taf.replace(at, 4, c.station);
    answers[metar_path(c.station)] = metar;
    answers[taf_path(c.station)] = taf;
  }
  // One service, built only once every answer is in the map, serves all the cases in turn.
  const HostileService service(answers);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.station);
    const Told told = fetch(service.url(), c.station);
    std::string error = c.error;
    // Only the first %s is replaced; for BLNK this gives "The weather service's answer for BLNK
    // was incomplete. Try again later."
    if (const auto at = error.find("%s"); at != std::string::npos) error.replace(at, 2, c.station);
    EXPECT_EQ(told.error, error);
    // Cases that expect an error stop here, so report details and timing are checked only for a
    // good METAR.
    if (!error.empty()) continue;
    EXPECT_EQ(told.taf_problem, c.taf_problem);
    // A TAF is expected exactly when no TAF problem is expected.
    EXPECT_EQ(told.has_taf, !c.taf_problem);
    // A silent TAF costs the few seconds of its wait after the METAR, not the whole limit.
    EXPECT_LT(told.took, kTafWaitAfterMetar + 2s);
  }
}

}  // namespace
}  // namespace nimbra
