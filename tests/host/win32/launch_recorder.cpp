// nimbra-launch-recorder URL: the prefix's handler of http and https links in the
// scenario tests. It notes each link it is asked to open, one a line, in the file named
// by NIMBRA_LAUNCH_LOG, instead of opening a browser.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const char* log = std::getenv("NIMBRA_LAUNCH_LOG");
  if (!log || argc < 2) return 1;
  std::FILE* file = std::fopen(log, "a");
  if (!file) return 1;
  std::fprintf(file, "%s\n", argv[1]);
  std::fclose(file);
  return 0;
}
