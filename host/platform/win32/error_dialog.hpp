// The "Error" task dialog shown before a failed run ends: the missing-runtime notice
// with its link, or the plain sentence of the failure and its description.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <string>

#include "core/failure.hpp"

namespace nimbra::win32 {

// Hands a clicked link to the system. Tests put a recorder in its place.
using LinkOpener = std::function<void(const wchar_t* uri)>;

// The dialog as the task dialog API takes it, owning its texts. Kept in one place so
// that a test can read every setting without showing anything.
struct TaskDialogSettings {
  std::wstring title;
  std::wstring content;  // with the link as <a href="...">...</a>
  std::wstring link;     // the only link the dialog opens
  LinkOpener open_link;
  TASKDIALOGCONFIG config{};  // points into the members above: do not copy or move a dialog
};

// Fills `dialog` for `notice`, modal over `parent` (may be null).
void build_missing_runtime_dialog(TaskDialogSettings& dialog, const MissingRuntimeNotice& notice, HWND parent,
                                  LinkOpener open_link);

// Fills `dialog` for a failure other than a missing runtime: no links, the
// description shown as text.
void build_failure_dialog(TaskDialogSettings& dialog, const FailureNotice& notice, HWND parent);

// Shows the dialog for `failure` and returns once the user has dismissed it. Where the
// common controls 6 are missing it falls back to a plain message box.
void show_failure_dialog(HWND parent, const Failure& failure);

}  // namespace nimbra::win32
