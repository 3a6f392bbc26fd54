// Reports by station code through the whole host: the page in the real window and web
// view asks the command channel, the core and libsoup ask a SoupServer on 127.0.0.1 that
// stands in for the weather service, and the page shows what came back. Needs a display:
// run under Xvfb (CTest label "display").
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <libsoup/soup.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/config.hpp"
#include "platform/gtk/handles.hpp"
#include "platform/gtk/main_window.hpp"
#include "script_runner.hpp"
#include "window_fixture.hpp"

namespace nimbra {
namespace {

using nlohmann::json;
using namespace testing;

const json kDenverMetar = json::array({{{"icaoId", "KDEN"},
                                        {"rawOb", "KDEN 171353Z 22010KT 10SM FEW080 SCT200 M02/M12 A3012 RMK AO2"},
                                        {"elev", 1655}}});
const json kDenverTaf = json::array({{{"icaoId", "KDEN"}, {"rawTAF", "TAF KDEN 171120Z 1712/1818 22012KT P6SM SCT080"}}});

// The service's answers by station: KDEN has both reports; JUNK answers a web page;
// HUGE more than 64 KiB; SLOW never; every other station has none (204).
void serve(SoupServer*, SoupServerMessage* message, const char*, GHashTable* query, gpointer) {
  const char* ids = query ? static_cast<const char*>(g_hash_table_lookup(query, "ids")) : nullptr;
  const std::string station = ids ? ids : "";
  const std::string path = g_uri_get_path(soup_server_message_get_uri(message));
  const auto respond = [&](guint status, const char* type, const std::string& body) {
    soup_server_message_set_status(message, status, nullptr);
    soup_server_message_set_response(message, type, SOUP_MEMORY_COPY, body.data(), body.size());
  };
  if (station == "KDEN") {
    return respond(200, "application/json", (path.ends_with("/taf") ? kDenverTaf : kDenverMetar).dump());
  }
  if (station == "JUNK") return respond(200, "text/html", "<html><body>Service maintenance</body></html>");
  if (station == "HUGE") return respond(200, "application/json", "[" + std::string(70 * 1024, ' ') + "]");
  if (station == "SLOW") return soup_server_message_pause(message);
  soup_server_message_set_status(message, 204, nullptr);
}

// The window of the other window tests, with the weather service pointed at a local
// SoupServer that is listening before the page loads.
class StationWindowTest : public testing::MainWindowTest {
 protected:
  void SetUp() override {
    server_.reset(soup_server_new(nullptr, nullptr));
    gtk::ErrorSlot error;
    ASSERT_TRUE(soup_server_listen_local(server_.get(), 0, SOUP_SERVER_LISTEN_IPV4_ONLY, error.out()));
    soup_server_add_handler(server_.get(), nullptr, &serve, nullptr, nullptr);
    GSList* uris = soup_server_get_uris(server_.get());
    ASSERT_NE(uris, nullptr);
    service_ = "http://127.0.0.1:" + std::to_string(g_uri_get_port(static_cast<GUri*>(uris->data)));
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    MainWindowTest::SetUp();
  }

  void TearDown() override {
    MainWindowTest::TearDown();
    server_.reset();
  }

  AppConfig config() const override {
    AppConfig config = kAppConfig;
    config.weather_service = service_;
    return config;
  }

  // Types `station` into the METAR field, presses Enter in it, waits for the fetch to end
  // and says what the page then shows.
  json fetch(const std::string& station, std::chrono::milliseconds timeout = 10s) {
    const ScriptOutcome outcome = run_script(window_->web_view(), R"(
      // The airport table comes after the first results; a slow machine (ASan) may still be
      // loading it, and the fetch is to be judged with the table in.
      while (airportTableArrival === null) await new Promise((go) => setTimeout(go, 50));
      const metar = document.getElementById('metarInput');
      metar.value = )" + json(station).dump() + R"(;
      metar.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
      const button = document.getElementById('fetchButton');
      const busy = button.getAttribute('aria-busy');
      while (button.getAttribute('aria-busy') === 'true') await new Promise((go) => setTimeout(go, 50));
      const placeholder = document.getElementById('placeholder');
      const inView = () => {
        const box = document.querySelector('#msfs-section .section-title').getBoundingClientRect();
        return box.top >= 0 && box.bottom <= innerHeight;
      };
      // The scroll to the results is smooth: give it time to arrive.
      for (let i = 0; i < 60 && placeholder.hidden && !inView(); i += 1) await new Promise((go) => setTimeout(go, 50));
      return JSON.stringify({
        busy,
        metar: metar.value,
        taf: document.getElementById('tafInput').value,
        elevation: document.getElementById('airportElevation').value,
        message: placeholder.hidden ? null : placeholder.textContent,
        headingInView: placeholder.hidden ? inView() : null,
        icao: document.querySelector('#info-grid .result-item .value').textContent,
      });
    )", nullptr, timeout);
    EXPECT_TRUE(outcome.ok) << outcome.text;
    return outcome.ok ? json::parse(outcome.text) : json();
  }

  gtk::ObjectPtr<SoupServer> server_;
  std::string service_;
};

TEST_F(StationWindowTest, StationCodeFillsBothReportsAndTheElevationAndShowsTheResults) {
  const json page = fetch("kden");
  EXPECT_EQ(page["busy"], "true");
  EXPECT_EQ(page["metar"], kDenverMetar[0]["rawOb"]);
  EXPECT_EQ(page["taf"], kDenverTaf[0]["rawTAF"]);
  // The airport table's 5431 ft wins over the service's 1655 m (5430 ft).
  EXPECT_EQ(page["elevation"], "5431");
  EXPECT_EQ(page["message"], nullptr);
  EXPECT_EQ(page["icao"], "KDEN");
  EXPECT_EQ(page["headingInView"], true);
}

TEST_F(StationWindowTest, EveryFailureIsAPlainMessageWithTheFieldsKept) {
  struct Case {
    const char* station;
    const char* message;
  };
  for (const Case& c : {
           Case{"ZZZZ", "No METAR found for ZZZZ"},
           Case{"JUNK", "The weather service's answer for JUNK is not a METAR."},
           Case{"HUGE", "The weather service's answer was larger than 64 KiB, so it was not used."},
       }) {
    SCOPED_TRACE(c.station);
    const json page = fetch(c.station);
    EXPECT_EQ(page["message"], c.message);
    EXPECT_EQ(page["metar"], c.station);
    EXPECT_EQ(page["elevation"], "495") << "the sample's elevation stays";
  }
}

TEST_F(StationWindowTest, ASilentServiceTimesOut) {
  const auto started = std::chrono::steady_clock::now();
  const json page = fetch("SLOW", 25s);
  EXPECT_EQ(page["message"], "The weather service did not answer within 10 seconds. Try again later.");
  EXPECT_GE(std::chrono::steady_clock::now() - started, 9s);
  EXPECT_EQ(page["metar"], "SLOW");
}

TEST_F(StationWindowTest, AServiceThatIsDownIsUnreachable) {
  soup_server_disconnect(server_.get());
  const json page = fetch("KDEN");
  EXPECT_EQ(page["message"], "Could not reach the weather service. Check the network connection and try again.");
  EXPECT_EQ(page["metar"], "KDEN");
}

}  // namespace
}  // namespace nimbra
