// The pilot's choice of where to save a file: Windows' file-save dialog, modal to the window.
#pragma once

#include <windows.h>

#include "core/commands.hpp"

namespace nimbra::win32 {

// Title of the dialog, by which tests find it too.
inline constexpr const wchar_t* kSaveDialogTitle = L"Save weather preset";

// A ChooseSaveFile that shows the file-save dialog over `owner`, proposing the file
// name, and answers when the pilot saves or cancels. The dialog runs a message loop of
// its own, so it is opened from the window's loop after the command's handler has
// returned, never inside WebView2's event.
ChooseSaveFile make_save_dialog(HWND owner);

}  // namespace nimbra::win32
