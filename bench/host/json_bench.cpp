// nimbra-json-bench: how long the host takes to read the largest JSON it accepts when the
// text is shaped to be slow: sibling objects by the hundred thousand. Prints a Markdown
// table of the median of a few runs per case.
//
//   nimbra-json-bench [runs]    (default 5)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/bridge_envelope.hpp"
#include "core/commands.hpp"
#include "core/station_reports.hpp"

namespace {

using namespace nimbra;
using Clock = std::chrono::steady_clock;

// `head` + "{}" siblings + `tail`, as long as `size` allows.
std::string siblings(const std::string& head, const std::string& tail, std::size_t size) {
  std::string text = head + "{}";
  while (text.size() + 3 + tail.size() <= size) text += ",{}";
  return text + tail;
}

double median_ms(int runs, const std::function<void()>& work) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    const auto started = Clock::now();
    work();
    times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // A command message at the channel's size limit: {"cmd":"greet","args":{"name":"x","pad":[{},{},...]}}.
  const std::string message =
      siblings(R"({"id":"c1","cmd":"greet","args":{"name":"x","pad":[)", "]}}", kMaxCommandMessageBytes);
  // A weather answer at its size limit: one record, then empty objects.
  const std::string answer = siblings(
      R"([{"rawOb":"KDEN 171353Z 22010KT 10SM FEW080 SCT200 M02/M12 A3012","elev":1655},)", "]",
      kStationAnswerLimitBytes);

  struct Row {
    const char* what;
    std::size_t bytes;
    double ms;
  };
  std::vector<Row> rows;
  rows.push_back({"command message, {} siblings", message.size(), median_ms(runs, [&] {
                    handle_command_message(message, CommandServices{}, [](CommandReply reply) {
                      if (!reply.ok) std::fprintf(stderr, "refused: %s\n", reply.text.c_str());
                    });
                  })});
  rows.push_back({"call id of the same message", message.size(), median_ms(runs, [&] {
                    if (bridge_call_id(message) != "c1") std::fprintf(stderr, "call id not found\n");
                  })});
  HttpResult http;
  http.outcome = HttpResult::Outcome::answered;
  http.status = 200;
  http.body = answer;
  rows.push_back({"weather answer, record then {} siblings", answer.size(), median_ms(runs, [&] {
                    if (!read_metar_answer("KDEN", http)) std::fprintf(stderr, "answer refused\n");
                  })});

  std::printf("| JSON read (median of %d) | Bytes | ms |\n|---|---|---|\n", runs);
  for (const Row& row : rows) std::printf("| %s | %zu | %.1f |\n", row.what, row.bytes, row.ms);
  return 0;
}
