// nimbra-window-probe [--close]: finds the visible top-level window of class and title
// "nimbra" and prints its client size in device pixels ("800 600"); with --close, asks
// it to close as its close button would. Exit code 1 while there is no such window, so
// a test can poll.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const HWND window = FindWindowW(L"nimbra", L"nimbra");
  if (!window || !IsWindowVisible(window)) return 1;
  RECT client{};
  if (!GetClientRect(window, &client)) return 2;
  std::printf("%ld %ld\n", client.right - client.left, client.bottom - client.top);
  if (argc > 1 && std::strcmp(argv[1], "--close") == 0) PostMessageW(window, WM_CLOSE, 0, 0);
  return 0;
}
