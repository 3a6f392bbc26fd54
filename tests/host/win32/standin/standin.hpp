// A stand-in WebView2 runtime for driving the real nimbra.exe under Wine, where no
// runtime exists. It is WebView2Loader.dll to the program: its
// CreateCoreWebView2EnvironmentWithOptions hands out an environment, a controller and a
// web view that keep the SDK's documented contracts for the members nimbra uses
// (reference counts, completions delivered on the UI thread through the message loop,
// registration tokens, E_INVALIDARG for a web message that is not a string) and answer
// every other member E_NOTIMPL. A scenario file (NIMBRA_STANDIN_SCENARIO) says what it
// does; a transcript (NIMBRA_STANDIN_TRANSCRIPT, JSON lines) says what nimbra did.
//
// The objects are built on the header's C interface (CINTERFACE): each vtable is filled
// with a not-implemented stub first, then the members below are set by name.
#pragma once

#define CINTERFACE
#define COBJMACROS
#include <windows.h>
#include <WebView2.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace standin {

using nlohmann::json;

std::string narrow(const wchar_t* text);
std::wstring widen(const std::string& text);
std::string hex(HRESULT result);
HRESULT parse_hresult(const json& value);

// The transcript: one JSON object a line, written at once (a crash loses nothing).
void record(json entry);

// Work for the UI thread, run from its message loop as the runtime's completions are.
void post(std::function<void()> task);
void post_after(unsigned milliseconds, std::function<void()> task);

// Every object handed out, counted until its last Release.
struct Object {
  const void* vtable;  // first: the COM pointer points here
  const char* kind;
  int serial;
  ULONG references;
  std::vector<const IID*> interfaces;
  void (*destroy)(Object*);
};

void register_object(Object* object, const char* kind, std::vector<const IID*> interfaces, void (*destroy)(Object*));
HRESULT query(Object* object, REFIID iid, void** out);
ULONG add_ref(Object* object);
ULONG release(Object* object);
int objects_alive();

// A handler nimbra gave the runtime (an IUnknown-based interface with Invoke).
struct HandlerRef {
  IUnknown* handler;
  EventRegistrationToken token;
};

// The runtime's side, entered from the exported function.
HRESULT create_environment(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);
// Called by the web view once the first page has loaded: the scenario's steps begin.
void page_loaded();
// The scenario as read from its file.
const json& scenario();

// What a scenario's steps do, through the open web view (nothing once it is closed).
json window_state();
HWND parent_window();
int posts_seen();
void request_step(const std::wstring& uri, int context, bool uri_fails, int response_failures);
void message_step(const std::wstring& source, const std::optional<std::wstring>& string, const std::wstring& json_text);
void navigation_step(const std::wstring& uri, bool user, bool frame);
void new_window_step(const std::wstring& uri, bool user);
void process_failed_step(const std::string& kind);
void context_menu_step(const std::vector<std::string>& names);

}  // namespace standin
