// Save to simulator through the whole host: the page in the real window and web view
// asks the command channel, the core finds the simulator's folder in a throwaway Steam
// (Proton) layout under the test's home, or GTK's save dialog asks where. Needs a
// display: run under Xvfb (CTest label "display").
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "core/preset_folders.hpp"
#include "platform/gtk/save_dialog.hpp"
#include "preset_test_files.hpp"
#include "script_runner.hpp"
#include "test_files.hpp"
#include "window_fixture.hpp"

namespace nimbra {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace testing;

// The home's Steam, which the tests fill and empty.
fs::path home_steam() { return fs::path(::getenv("HOME")) / ".local" / "share" / "Steam"; }

fs::path proton_simulator_folder() {
  return home_steam() / "steamapps" / "compatdata" / std::string(kMsfs2020SteamApp) / "pfx" / "drive_c" / "users" /
         "steamuser" / "AppData" / "Roaming" / "Microsoft Flight Simulator";
}

class PresetWindowTest : public MainWindowTest {
 protected:
  void TearDown() override {
    MainWindowTest::TearDown();
    std::error_code ignored;
    fs::remove_all(home_steam(), ignored);
  }

  // Presses Save to simulator as the page's own click would; the answer comes later.
  void press_save() {
    // The airport table arrives after the first results and parses them again, which clears
    // the save status: press once it has settled, so the status read is this save's.
    const ScriptOutcome outcome = run_script(web_view(), R"(
      while (airportTableArrival === null) await new Promise((go) => setTimeout(go, 50));
      await new Promise((go) => setTimeout(go, 200));
      document.getElementById('saveButton').click();
      return '';
    )");
    ASSERT_TRUE(outcome.ok) << outcome.text;
  }

  // What the page shows and announces once the save has been answered.
  json outcome() {
    return page_json(R"(
      const status = document.getElementById('saveStatus');
      const button = document.getElementById('saveButton');
      while (status.hidden || button.getAttribute('aria-busy') === 'true') {
        await new Promise((go) => setTimeout(go, 50));
      }
      return JSON.stringify({ shown: status.textContent,
                              announced: document.getElementById('announcer').textContent.trim() });
    )");
  }

  // The save dialog, once it is on screen.
  GtkDialog* wait_for_dialog() {
    GtkDialog* found = nullptr;
    wait_until(
        [&] {
          GList* windows = gtk_window_list_toplevels();
          for (GList* item = windows; item; item = item->next) {
            auto* window = GTK_WINDOW(item->data);
            if (GTK_IS_FILE_CHOOSER_DIALOG(window) && gtk_widget_get_visible(GTK_WIDGET(window)) &&
                g_strcmp0(gtk_window_get_title(window), gtk::kSaveDialogTitle) == 0) {
              found = GTK_DIALOG(window);
            }
          }
          g_list_free(windows);
          return found != nullptr;
        },
        10s);
    return found;
  }

  // Presses one of the dialog's own buttons.
  static void press(GtkDialog* dialog, GtkResponseType response) {
    gtk_button_clicked(GTK_BUTTON(gtk_dialog_get_widget_for_response(dialog, response)));
  }
};

TEST_F(PresetWindowTest, TheSampleLandsInTheProtonPrefixAsAValidPreset) {
  fs::create_directories(proton_simulator_folder());
  press_save();
  const json page = outcome();
  const std::string expected = "Saved for MSFS 2020 (Steam). If the simulator is running, restart it to see the preset.";
  EXPECT_EQ(page["shown"], expected);
  EXPECT_EQ(page["announced"], expected);
  const fs::path file = proton_simulator_folder() / "Weather" / "Presets" / "nimbra LHBP 111200Z.WPR";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_EQ(read_file(file), read_source_file("tests/host/presets/sample.WPR"));
  expect_valid_preset(file);

  press_save();  // the same report again: still one preset
  EXPECT_EQ(outcome()["shown"], expected);
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(PresetWindowTest, WithoutAFolderTheSaveDialogAsksAndCancelWritesNothing) {
  ScratchFolder chosen;
  press_save();
  GtkDialog* dialog = wait_for_dialog();
  ASSERT_NE(dialog, nullptr) << "no save dialog appeared";
  // The proposed name is a copy the caller frees.
  const std::unique_ptr<gchar, decltype(&g_free)> proposed(gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(dialog)), g_free);
  EXPECT_STREQ(proposed.get(), "nimbra LHBP 111200Z.WPR");
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), chosen.path().c_str());
  press(dialog, GTK_RESPONSE_CANCEL);
  EXPECT_EQ(outcome()["shown"], "Nothing was saved.");
  EXPECT_TRUE(fs::is_empty(chosen.path()));
  EXPECT_FALSE(fs::exists(home_steam()));

  press_save();
  dialog = wait_for_dialog();
  ASSERT_NE(dialog, nullptr) << "no save dialog appeared the second time";
  gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), chosen.path().c_str());
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), "my weather");
  run_loop_for(200ms);  // the chooser takes the folder change in on its loop
  press(dialog, GTK_RESPONSE_ACCEPT);
  const fs::path file = chosen.path() / "my weather.WPR";
  EXPECT_EQ(outcome()["shown"], "Saved as " + file.string() + ".");
  expect_valid_preset(file);
}

}  // namespace
}  // namespace nimbra
