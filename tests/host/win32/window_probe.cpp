// nimbra-window-probe [--icon]: finds the top-level window of class and title "nimbra"
// and prints its client size ("800 600"); with --icon, also whether its class has its
// icons. Exit code 1 while there is no such window, so a test can poll.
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
    // Icons of another process cannot be read back here, only whether the class has them.
    const bool has_icons = GetClassLongPtrW(window, GCLP_HICON) != 0 && GetClassLongPtrW(window, GCLP_HICONSM) != 0;
    std::printf(has_icons ? " icons" : " no-icons");
  }
  std::printf("\n");
  return 0;
}
