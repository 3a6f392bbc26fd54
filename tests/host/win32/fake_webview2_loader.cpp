// A stand-in for WebView2Loader.dll, for driving nimbra.exe down the paths the real
// loader without a runtime never takes. NIMBRA_FAKE_LOADER chooses what it does:
//   silent  never answers: the window stays up with no web view (to test closing it)
//   denied  answers E_ACCESSDENIED: a failure that is not a missing runtime
#include <windows.h>
#include <WebView2.h>

#include <cstring>

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*, ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
  char mode[16] = {};
  GetEnvironmentVariableA("NIMBRA_FAKE_LOADER", mode, sizeof mode);
  if (std::strcmp(mode, "denied") == 0 && done) done->Invoke(E_ACCESSDENIED, nullptr);
  return S_OK;
}
