#!/usr/bin/env bash
# The installer's silent round trip under Wine: installed per user with a Start-menu
# shortcut and an Apps entry, then uninstalled without a trace; and the portable zip.
#   tests/windows/installer_test.sh SETUP_EXE PORTABLE_ZIP
set -uo pipefail
setup="$1"
portable="$2"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

local_appdata="$(windows_folder LOCALAPPDATA)"
appdata="$(windows_folder APPDATA)"
install_dir="$local_appdata/Programs/nimbra"
shortcut="$appdata/Microsoft/Windows/Start Menu/Programs/nimbra.lnk"
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\nimbra'
echo "# install folder: $install_dir"

wine "$setup" /S
status=$?
check "silent install exits 0 (got $status)" test "$status" -eq 0
for file in nimbra.exe WebView2Loader.dll uninstall.exe; do
  check "installed: $file" test -f "$install_dir/$file"
done
check "Start-menu shortcut" test -f "$shortcut"
check "Apps entry under the current user" bash -c "wine reg query '$key' /v DisplayName 2>/dev/null | grep -q nimbra"
check "Apps entry has the uninstaller" bash -c "wine reg query '$key' /v UninstallString 2>/dev/null | grep -q uninstall.exe"
check "nothing written for all users (HKLM)" \
  bash -c "! wine reg query 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\nimbra' >/dev/null 2>&1"

wine "$install_dir/uninstall.exe" /S
# The uninstaller returns at once and goes on from a copy in %TEMP%.
gone() { [ ! -e "$install_dir" ]; }
check "silent uninstall removes the install folder" wait_for 30 gone
check "uninstall removes the shortcut" test ! -e "$shortcut"
check "uninstall removes the Apps entry" bash -c "! wine reg query '$key' >/dev/null 2>&1"

# The portable zip: the program and its loader, nothing else, at its top level.
zip -sf "$portable" | sed -n 's/^  //p' | LC_ALL=C sort >"${TMPDIR:-/tmp}/nimbra-zip-$$.txt"
check "portable zip holds nimbra.exe and WebView2Loader.dll only" \
  test "$(tr '\n' ' ' <"${TMPDIR:-/tmp}/nimbra-zip-$$.txt")" = "WebView2Loader.dll nimbra.exe "
rm -f "${TMPDIR:-/tmp}/nimbra-zip-$$.txt"

finish
