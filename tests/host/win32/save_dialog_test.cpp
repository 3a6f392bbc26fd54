// The file-save dialog under Wine: it opens from the message loop with the proposed
// name and its title, and closing it answers "none" (nothing chosen).
#include "platform/win32/save_dialog.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "platform/win32/com.hpp"

namespace nimbra::win32 {
namespace {

TEST(SaveDialog, OpensFromTheLoopAndClosingItChoosesNothing) {
  const ComApartment com;
  ASSERT_TRUE(SUCCEEDED(com.result()));
  std::optional<std::optional<std::filesystem::path>> answer;
  const ChooseSaveFile choose = make_save_dialog(nullptr);
  choose("nimbra LHBP 111200Z.WPR", [&](std::optional<std::filesystem::path> chosen) { answer = std::move(chosen); });
  EXPECT_FALSE(answer) << "the dialog must not open inside the command's handler";

  // The pilot closes it: another thread finds the dialog by its title and closes it.
  std::atomic<bool> found{false};
  std::thread pilot([&] {
    for (int i = 0; i < 200 && !found; ++i) {
      if (HWND dialog = FindWindowW(nullptr, kSaveDialogTitle)) {
        found = true;
        PostMessageW(dialog, WM_CLOSE, 0, 0);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  MSG message;
  while (!answer && std::chrono::steady_clock::now() < deadline) {
    if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    } else {
      Sleep(10);
    }
  }
  pilot.join();
  EXPECT_TRUE(found) << "no window titled \"Save weather preset\" appeared";
  ASSERT_TRUE(answer) << "the dialog never answered";
  EXPECT_FALSE(*answer);
}

}  // namespace
}  // namespace nimbra::win32
