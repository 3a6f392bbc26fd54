#include "platform/win32/save_dialog.hpp"

#include <shobjidl.h>

#include <map>
#include <optional>
#include <utility>

#include "platform/win32/com.hpp"
#include "platform/win32/text.hpp"

namespace nimbra::win32 {
namespace {

struct PendingDialog {
  HWND owner;
  std::wstring file_name;
  FileChosen chosen;
};

// Dialogs waiting for the window's loop, by the id of the one-shot timer that opens them.
// Only the UI thread touches this.
std::map<UINT_PTR, PendingDialog>& pending_dialogs() {
  static std::map<UINT_PTR, PendingDialog> dialogs;
  return dialogs;
}

// The path chosen, none when the pilot cancelled (or the dialog could not be shown).
std::optional<std::filesystem::path> show(HWND owner, const std::wstring& file_name) {
  ComPtr<IFileSaveDialog> dialog;
  if (FAILED(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileSaveDialog,
                              reinterpret_cast<void**>(dialog.put())))) {
    return std::nullopt;
  }
  const COMDLG_FILTERSPEC types[] = {{L"Weather presets (*.WPR)", L"*.WPR"}};
  dialog->SetFileTypes(1, types);
  dialog->SetDefaultExtension(L"WPR");
  dialog->SetTitle(kSaveDialogTitle);
  dialog->SetFileName(file_name.c_str());
  FILEOPENDIALOGOPTIONS options = 0;
  dialog->GetOptions(&options);
  // An existing file is replaced only when nimbra wrote it; the core decides, not a question.
  dialog->SetOptions((options | FOS_FORCEFILESYSTEM | FOS_NOREADONLYRETURN) & ~FOS_OVERWRITEPROMPT);
  if (FAILED(dialog->Show(owner))) return std::nullopt;  // cancelled, among others
  ComPtr<IShellItem> item;
  if (FAILED(dialog->GetResult(item.put()))) return std::nullopt;
  CoTaskStringSlot path;
  if (FAILED(item->GetDisplayName(SIGDN_FILESYSPATH, path.out()))) return std::nullopt;
  return std::filesystem::path(path.get());
}

void CALLBACK open_pending(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  auto& dialogs = pending_dialogs();
  const auto found = dialogs.find(id);
  if (found == dialogs.end()) return;
  PendingDialog dialog = std::move(found->second);
  dialogs.erase(found);
  try {
    dialog.chosen(show(dialog.owner, dialog.file_name));
  } catch (...) {
    // Out of memory: the command's reply, dropped with `dialog`, still settles the page.
  }
}

}  // namespace

ChooseSaveFile make_save_dialog(HWND owner) {
  return [owner](std::string file_name, FileChosen chosen) {
    const UINT_PTR id = SetTimer(nullptr, 0, 0, &open_pending);
    if (id == 0) return chosen(std::nullopt);
    pending_dialogs().emplace(id, PendingDialog{owner, widen(file_name), std::move(chosen)});
  };
}

}  // namespace nimbra::win32
