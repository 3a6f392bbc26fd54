#!/usr/bin/env bash
# nimbra.exe's resources and imports, read back from Linux: the version record, the
# icon group of four images (256 stored as PNG), the manifest, a windowed program that
# imports Windows' own DLLs only.
#   tests/windows/resources_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
build="$1"
source_dir="$2"
exe="$build/nimbra.exe"
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# --- version record: language neutral, Unicode code page -------------------------------
wrestool -x --raw -t 16 "$exe" >"$work/version.bin" 2>/dev/null
x86_64-w64-mingw32-strings -el "$work/version.bin" >"$work/version.txt"
value_of() { grep -A1 -x "$1" "$work/version.txt" | tail -1; }
check "version record exists" test -s "$work/version.bin"
check "string table 000004b0 (neutral, Unicode)" grep -qx '000004b0' "$work/version.txt"
check "FileVersion 0.1.0" test "$(value_of FileVersion)" = "0.1.0"
check "ProductVersion 0.1.0" test "$(value_of ProductVersion)" = "0.1.0"
check "ProductName nimbra" test "$(value_of ProductName)" = "nimbra"
check "FileDescription nimbra" test "$(value_of FileDescription)" = "nimbra"
check "CompanyName korvath" test "$(value_of CompanyName)" = "korvath"
# VarFileInfo\Translation is the pair 0x0000, 1200 (0x04b0), little-endian, at the end.
check "Translation 0x0000, 1200" test "$(tail -c 4 "$work/version.bin" | od -An -tx1 | tr -d ' \n')" = "0000b004"
check "every resource is language neutral" \
  bash -c "! wrestool -l '$exe' | grep -v -- '--language=0 '"

# --- icon group ---------------------------------------------------------------------
mkdir -p "$work/icons"
wrestool -x -t 14 "$exe" -o "$work/group.ico" 2>/dev/null
icotool -l "$work/group.ico" >"$work/icons.txt" 2>/dev/null
cat "$work/icons.txt" | sed 's/^/# /'
check "icon group holds four images" test "$(grep -c -- '--icon' "$work/icons.txt")" -eq 4
for size in 16 32 128 256; do
  check "icon ${size}x${size} in 32-bit colour" grep -q -- "--width=$size --height=$size --bit-depth=32" "$work/icons.txt"
done
pngs=0 png_is_256=0
for name in $(wrestool -l -t 3 "$exe" | grep -o -- '--name=[0-9]*' | cut -d= -f2); do
  image="$work/icons/image-$name"
  wrestool -x --raw -t 3 -n "$name" "$exe" >"$image" 2>/dev/null
  if [ "$(head -c 8 "$image" | od -An -tx1 | tr -d ' \n')" = "89504e470d0a1a0a" ]; then
    pngs=$((pngs + 1))
    cmp -s "$image" "$source_dir/host/icons/256x256.png" && png_is_256=1
  fi
done
check "exactly one image is stored as PNG" test "$pngs" -eq 1
check "the PNG image is host/icons/256x256.png" test "$png_is_256" -eq 1
icotool -x -o "$work/icons" "$work/group.ico" 2>/dev/null
check "the 16x16 image is host/icons/16x16.png, pixel for pixel" \
  cmp -s <(convert "$work"/icons/group_*16x16x32.png rgba:- 2>/dev/null) \
  <(convert "$source_dir/host/icons/16x16.png" rgba:- 2>/dev/null)

# --- manifest -----------------------------------------------------------------------
wrestool -x --raw -t 24 "$exe" >"$work/manifest.xml" 2>/dev/null
check "manifest depends on the common controls 6.0.0.0" \
  bash -c "tr -s ' \n' ' ' <'$work/manifest.xml' | grep -q 'name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"'"
check "manifest declares per-monitor DPI awareness" grep -q 'PerMonitorV2' "$work/manifest.xml"
check "manifest asks for no elevation" grep -q 'level="asInvoker"' "$work/manifest.xml"

# --- program kind and imports ---------------------------------------------------------
x86_64-w64-mingw32-objdump -p "$exe" >"$work/headers.txt"
check "a windowed program (GUI subsystem, no console)" grep -q 'Subsystem.*(Windows GUI)' "$work/headers.txt"
grep 'DLL Name:' "$work/headers.txt" | awk '{print $3}' >"$work/imports.txt"
echo "# imports: $(tr '\n' ' ' <"$work/imports.txt")"
windows_own='^(KERNEL32|USER32|GDI32|SHELL32|SHLWAPI|ole32|OLEAUT32|ADVAPI32|COMCTL32|WINHTTP|WS2_32|msvcrt|api-ms-win-[a-z0-9-]+)\.dll$'
check "imports only Windows' own DLLs" bash -c "! grep -Eiv '$windows_own' '$work/imports.txt'"
check "no mingw runtime DLL is imported" bash -c "! grep -Eiq 'libstdc|libgcc|libwinpthread' '$work/imports.txt'"
check "WebView2Loader.dll is loaded at run time, not imported" bash -c "! grep -iq webview2loader '$work/imports.txt'"

finish
