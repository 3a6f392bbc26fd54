// nimbra-window-probe: finds the visible top-level window of class and title "nimbra"
// and prints its client size in device pixels ("800 600"). Exit code 1 while there is
// no such window, so a test can poll.
#include <windows.h>

#include <cstdio>

int main() {
  const HWND window = FindWindowW(L"nimbra", L"nimbra");
  if (!window || !IsWindowVisible(window)) return 1;
  RECT client{};
  if (!GetClientRect(window, &client)) return 2;
  std::printf("%ld %ld\n", client.right - client.left, client.bottom - client.top);
  return 0;
}
