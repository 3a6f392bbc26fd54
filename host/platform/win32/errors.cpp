/*
 * Turns an HRESULT into a one-line description: the caller's label, the system's text for the code
 * with trailing line breaks, spaces and full stops trimmed, then the code in hexadecimal.
 */
#include "platform/win32/errors.hpp"

#include <cstdio>
#include <memory>

#include "platform/win32/text.hpp"

namespace nimbra::win32 {
namespace {

struct LocalRelease {
  void operator()(wchar_t* text) const noexcept { LocalFree(text); }
};

std::string system_text(HRESULT result) {
  wchar_t* raw = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(result), 0, reinterpret_cast<LPWSTR>(&raw), 0, nullptr);
  const std::unique_ptr<wchar_t, LocalRelease> owned(raw);
  // When FormatMessageW finds no text, raw stays null and the view is empty; the description then
  // holds only the label and the code.
  std::wstring_view text(raw ? raw : L"", raw ? length : 0);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.')) {
    text.remove_suffix(1);
  }
  return narrow(text);
}

}  // namespace

std::string describe_failure(std::string_view what, HRESULT result) {
  char code[16];
  // Eight hex digits after "0x", plus the terminator, need 11 of the 16 bytes.
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(result));
  std::string text = system_text(result);
  std::string description(what);
  description.append(": ");
  if (!text.empty()) description.append(text).append(" ");
  return description.append("(").append(code).append(")");
}

std::string describe_last_error(std::string_view what) { return describe_failure(what, HRESULT_FROM_WIN32(GetLastError())); }

}  // namespace nimbra::win32
