/*
 * Fills task-dialog settings for a failed run and shows them, falling back to a plain message box.
 * Only the missing-runtime dialog carries a hyperlink. on_notification receives the dialog's own
 * TaskDialogSettings through the callback data, and opens a clicked link only when it equals the
 * stored one. show_failure_dialog picks the builder by failure cause, fills the settings in place,
 * and looks up TaskDialogIndirect at run time.
 */
#include "platform/win32/error_dialog.hpp"

#include <utility>

#include "platform/win32/navigation.hpp"
#include "platform/win32/text.hpp"

namespace nimbra::win32 {
namespace {

HRESULT CALLBACK on_notification(HWND, UINT notification, WPARAM, LPARAM lparam, LONG_PTR data) {
  if (notification != TDN_HYPERLINK_CLICKED) return S_OK;
  // lpCallbackData is the address that build_missing_runtime_dialog stored. It stays valid while
  // the dialog runs, because the settings live in show_failure_dialog's frame.
  const auto& dialog = *reinterpret_cast<const TaskDialogSettings*>(data);
  const auto* uri = reinterpret_cast<const wchar_t*>(lparam);
  // The dialog's text holds one link; nothing else is opened, whatever arrives here.
  if (uri && dialog.link == uri && dialog.open_link) {
    // Any exception from the opener is swallowed here, so none unwinds through the dialog's
    // callback.
    try {
      dialog.open_link(uri);
    } catch (...) {
    }
  }
  return S_OK;
}

using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// Looked up rather than imported: without the common controls 6 (a manifest problem)
// the program still starts and still says what is wrong.
TaskDialogIndirectFunction find_task_dialog() {
  HMODULE common_controls = GetModuleHandleW(L"comctl32.dll");
  // A copy already loaded into the process is used first; otherwise only the system directory is
  // searched.
  if (!common_controls) common_controls = LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!common_controls) return nullptr;
  return reinterpret_cast<TaskDialogIndirectFunction>(
      reinterpret_cast<void*>(GetProcAddress(common_controls, "TaskDialogIndirect")));
}

}  // namespace

void build_missing_runtime_dialog(TaskDialogSettings& dialog, const MissingRuntimeNotice& notice, HWND parent,
                                  LinkOpener open_link) {
  dialog.title = widen(notice.title);
  dialog.content = widen(notice_text_with_link_markup(notice));
  dialog.link = widen(notice.link);
  dialog.open_link = std::move(open_link);
  dialog.config = {};
  dialog.config.cbSize = sizeof dialog.config;
  dialog.config.hwndParent = parent;
  dialog.config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  dialog.config.dwCommonButtons = TDCBF_OK_BUTTON;
  dialog.config.pszWindowTitle = dialog.title.c_str();
  dialog.config.pszMainIcon = TD_ERROR_ICON;
  dialog.config.pszContent = dialog.content.c_str();
  dialog.config.nDefaultButton = IDOK;
  dialog.config.pfCallback = &on_notification;
  // The callback reaches the settings only through this pointer, so `dialog` must neither move nor
  // die before the dialog closes.
  dialog.config.lpCallbackData = reinterpret_cast<LONG_PTR>(&dialog);
}

void build_failure_dialog(TaskDialogSettings& dialog, const FailureNotice& notice, HWND parent) {
  dialog.title = widen(notice.title);
  dialog.content = widen(std::string(notice.headline) + "\n\n" + notice.details);
  dialog.link.clear();
  // Cleared so that settings reused from a missing-runtime dialog open nothing; config is reset
  // below, which drops the callback.
  dialog.open_link = nullptr;
  dialog.config = {};
  dialog.config.cbSize = sizeof dialog.config;
  dialog.config.hwndParent = parent;
  dialog.config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  dialog.config.dwCommonButtons = TDCBF_OK_BUTTON;
  dialog.config.pszWindowTitle = dialog.title.c_str();
  dialog.config.pszMainIcon = TD_ERROR_ICON;
  dialog.config.pszContent = dialog.content.c_str();
  dialog.config.nDefaultButton = IDOK;
}

void show_failure_dialog(HWND parent, const Failure& failure) {
  TaskDialogSettings dialog;
  std::wstring plain;  // the text without link markup, for the fall-back
  if (failure.cause == FailureCause::runtime_missing) {
    const MissingRuntimeNotice& notice = kWebView2MissingNotice;
    build_missing_runtime_dialog(dialog, notice, parent, &open_with_default_handler);
    // A message box cannot show links, so the fall-back spells the link out between its lead and
    // the closing.
    plain = widen(std::string(notice.headline) + "\n\n" + std::string(notice.link_lead) + std::string(notice.link) +
                  "\n\n" + std::string(notice.closing));
  } else {
    build_failure_dialog(dialog, failure_notice(failure), parent);
    plain = dialog.content;
  }
  if (const auto task_dialog = find_task_dialog()) {
    int button = 0;
    // Only a failed TaskDialogIndirect call falls through to the message box; on success it
    // returns after the user dismisses the dialog.
    if (SUCCEEDED(task_dialog(&dialog.config, &button, nullptr, nullptr))) return;
  }
  MessageBoxW(parent, plain.c_str(), dialog.title.c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace nimbra::win32
