# Shared by the Windows tests: checks that count, and Wine in the private prefix that
# scripts/windows.sh prepares (WINEPREFIX, DISPLAY and the rest come from there).
# Each test file prints "ok - ..." or "not ok - ..." per check and closes with
# "N passed, N failed".

passed=0
failed=0

check() {
  local name="$1"
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "ok - $name"
  else
    failed=$((failed + 1))
    echo "not ok - $name"
  fi
}

finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

# Polls COMMAND (a function or program) every 0.2 s for up to SECONDS.
wait_for() {
  local seconds="$1"
  shift
  local tries=$((seconds * 5))
  while [ "$tries" -gt 0 ]; do
    "$@" && return 0
    sleep 0.2
    tries=$((tries - 1))
  done
  return 1
}

# A Windows folder of the prefix's user (LOCALAPPDATA, APPDATA) as a Linux path.
windows_folder() {
  local path
  path="$(wine cmd /c echo "%$1%" 2>/dev/null | tr -d '\r')"
  winepath -u "$path" 2>/dev/null
}
