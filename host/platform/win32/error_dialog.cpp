#include "platform/win32/error_dialog.hpp"

#include <utility>

#include "platform/win32/navigation.hpp"
#include "platform/win32/text.hpp"

namespace nimbra::win32 {
namespace {

HRESULT CALLBACK on_notification(HWND, UINT notification, WPARAM, LPARAM lparam, LONG_PTR data) {
  if (notification != TDN_HYPERLINK_CLICKED) return S_OK;
  const auto& spec = *reinterpret_cast<const TaskDialogSpec*>(data);
  const auto* uri = reinterpret_cast<const wchar_t*>(lparam);
  // The dialog's text holds one link; nothing else is opened, whatever arrives here.
  if (uri && spec.link == uri && spec.open_link) {
    try {
      spec.open_link(uri);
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
  if (!common_controls) common_controls = LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!common_controls) return nullptr;
  return reinterpret_cast<TaskDialogIndirectFunction>(
      reinterpret_cast<void*>(GetProcAddress(common_controls, "TaskDialogIndirect")));
}

}  // namespace

void build_missing_runtime_dialog(TaskDialogSpec& spec, const MissingRuntimeNotice& notice, HWND parent,
                                  LinkOpener open_link) {
  spec.title = widen(notice.title);
  spec.content = widen(notice_text_with_link_markup(notice));
  spec.link = widen(notice.link);
  spec.open_link = std::move(open_link);
  spec.config = {};
  spec.config.cbSize = sizeof spec.config;
  spec.config.hwndParent = parent;
  spec.config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION | TDF_POSITION_RELATIVE_TO_WINDOW;
  spec.config.dwCommonButtons = TDCBF_OK_BUTTON;
  spec.config.pszWindowTitle = spec.title.c_str();
  spec.config.pszMainIcon = TD_ERROR_ICON;
  spec.config.pszContent = spec.content.c_str();
  spec.config.nDefaultButton = IDOK;
  spec.config.pfCallback = &on_notification;
  spec.config.lpCallbackData = reinterpret_cast<LONG_PTR>(&spec);
}

void show_missing_runtime_dialog(HWND parent) {
  TaskDialogSpec spec;
  build_missing_runtime_dialog(spec, kWebView2MissingNotice, parent, &open_with_default_handler);
  if (const auto task_dialog = find_task_dialog()) {
    int button = 0;
    if (SUCCEEDED(task_dialog(&spec.config, &button, nullptr, nullptr))) return;
  }
  const MissingRuntimeNotice& notice = kWebView2MissingNotice;
  const std::wstring text = widen(std::string(notice.headline) + "\n\n" + std::string(notice.link_lead) +
                                  std::string(notice.link) + "\n\n" + std::string(notice.closing));
  MessageBoxW(parent, text.c_str(), spec.title.c_str(), MB_OK | MB_ICONERROR);
}

}  // namespace nimbra::win32
