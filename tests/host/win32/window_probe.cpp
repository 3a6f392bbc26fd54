// nimbra-window-probe [--icon]: finds the top-level window of class and title "nimbra"
// and prints its client size ("800 600"); with --icon, also the size of its small
// class icon. Exit code 1 while there is no such window, so a test can poll.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const HWND window = FindWindowW(L"nimbra", L"nimbra");
  if (!window || !IsWindowVisible(window)) return 1;
  RECT client{};
  if (!GetClientRect(window, &client)) return 2;
  std::printf("%ld %ld", client.right - client.left, client.bottom - client.top);
  if (argc > 1 && std::strcmp(argv[1], "--icon") == 0) {
    const auto icon = reinterpret_cast<HICON>(GetClassLongPtrW(window, GCLP_HICONSM));
    ICONINFO info{};
    BITMAP bitmap{};
    if (!icon || !GetIconInfo(icon, &info) || !GetObjectW(info.hbmColor, sizeof bitmap, &bitmap)) {
      std::printf(" no-icon");
    } else {
      std::printf(" icon %ldx%ld", bitmap.bmWidth, bitmap.bmHeight);
    }
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
  }
  std::printf("\n");
  return 0;
}
