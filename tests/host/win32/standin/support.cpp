// The stand-in's plumbing: transcript, UI-thread queue, object counts, the dialog
// watcher and the exported entry point.
#include <cstdio>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>

#include "standin.hpp"

namespace standin {
namespace {

// A private message that tells the queue window to drain g_tasks. One is posted per task, but one
// drain empties the whole queue, so later messages may find nothing left to run.
constexpr UINT kRunTasks = WM_APP + 7;
// This is the timer id of the dialog watcher. The ids handed out by post_after start at 100, so
// they do not reuse it.
constexpr UINT_PTR kDialogWatch = 1;

// The handle stays invalid until load_scenario opens a transcript; while it is invalid, record
// writes nothing.
HANDLE g_transcript = INVALID_HANDLE_VALUE;
json g_scenario = json::object();
// A message-only window that receives both the task messages and the timers. start_queue creates
// it on the first call into the exported function.
HWND g_queue_window = nullptr;
std::deque<std::function<void()>> g_tasks;
// One-shot tasks keyed by their timer id. Each runs once and is then erased.
std::map<UINT_PTR, std::function<void()>> g_timers;
UINT_PTR g_next_timer = 100;
// g_serial counts every object ever registered and also numbers them. g_alive counts those whose
// references have not yet reached zero.
int g_serial = 0;
int g_alive = 0;
std::map<std::string, int> g_alive_by_kind;

// Returns empty when the variable is unset or empty, or when it does not fit. In that last case
// GetEnvironmentVariableA returns the size it needs, which is at least the buffer's size.
std::string environment(const char* name) {
  char value[1024] = {};
  const DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
  return length > 0 && length < sizeof value ? std::string(value, length) : std::string();
}

std::string window_text(HWND window) {
  wchar_t text[2048] = {};
  GetWindowTextW(window, text, 2048);
  return narrow(text);
}

std::string class_name(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return narrow(name);
}

// Enumeration callbacks get their output through LPARAM, as a pointer to the caller's local
// variable.
BOOL CALLBACK collect_text(HWND child, LPARAM data) {
  auto& texts = *reinterpret_cast<std::vector<std::string>*>(data);
  const std::string text = window_text(child);
  if (!text.empty()) texts.push_back(text);
  return TRUE;
}

// Stores the first child that is a button labelled OK, and stops the enumeration there.
BOOL CALLBACK find_ok_button(HWND child, LPARAM data) {
  if (class_name(child) == "Button" && window_text(child) == "OK") {
    *reinterpret_cast<HWND*>(data) = child;
    return FALSE;
  }
  return TRUE;
}

// A dialog titled "Error" on this thread: its words go to the transcript, and it is
// dismissed with its OK button as a user would.
std::vector<HWND> g_dismissed;

// Returns FALSE once it has handled a new dialog, so each 50 ms tick handles at most one new
// dialog. Dialogs already in g_dismissed are skipped while their click is still on its way.
BOOL CALLBACK watch_dialog(HWND window, LPARAM) {
  if (!IsWindowVisible(window) || window_text(window) != "Error") return TRUE;
  for (const HWND seen : g_dismissed) {
    if (seen == window) return TRUE;  // its OK button has been pressed already
  }
  g_dismissed.push_back(window);
  std::vector<std::string> texts;
  EnumChildWindows(window, &collect_text, reinterpret_cast<LPARAM>(&texts));
  const HWND owner = GetWindow(window, GW_OWNER);
  record({{"event", "dialog"},
          {"title", "Error"},
          {"texts", texts},
          {"owner", owner ? class_name(owner) : std::string()}});
  HWND ok = nullptr;
  EnumChildWindows(window, &find_ok_button, reinterpret_cast<LPARAM>(&ok));
  if (ok) {
    // The click is posted rather than sent, so the dialog's own modal loop handles it after this
    // callback returns. A dialog without an OK button is asked to close instead.
    PostMessageW(ok, BM_CLICK, 0, 0);
  } else {
    PostMessageW(window, WM_CLOSE, 0, 0);
  }
  return FALSE;
}

LRESULT CALLBACK queue_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunTasks) {
    // Each task is moved out and popped before it runs. A task that posts more work therefore
    // appends to the deque, and that work runs in this same drain.
    while (!g_tasks.empty()) {
      auto task = std::move(g_tasks.front());
      g_tasks.pop_front();
      task();
    }
    return 0;
  }
  if (message == WM_TIMER) {
    if (wparam == kDialogWatch) {
      EnumThreadWindows(GetCurrentThreadId(), &watch_dialog, 0);
      return 0;
    }
    // Windows timers repeat, so each one-shot timer is killed first. Its task is moved out and
    // erased before it runs, so the task may call post_after again.
    KillTimer(window, wparam);
    const auto found = g_timers.find(wparam);
    if (found != g_timers.end()) {
      auto task = std::move(found->second);
      g_timers.erase(found);
      task();
    }
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// Does nothing after the first call, so the window and the watcher timer exist once per process.
void start_queue() {
  if (g_queue_window) return;
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = &queue_procedure;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"nimbra-standin-queue";
  RegisterClassW(&window_class);
  g_queue_window = CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                   window_class.hInstance, nullptr);
  // The dialog watcher fires every 50 ms for as long as the queue window lives.
  SetTimer(g_queue_window, kDialogWatch, 50, nullptr);
}

void load_scenario() {
  const std::string transcript = environment("NIMBRA_STANDIN_TRANSCRIPT");
  if (!transcript.empty()) {
    // The file is opened for appending and shared, so several runs write into one transcript
    // without truncating it.
    g_transcript = CreateFileW(widen(transcript).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  const std::string path = environment("NIMBRA_STANDIN_SCENARIO");
  if (path.empty()) return;
  std::ifstream file(widen(path).c_str(), std::ios::binary);
  std::stringstream text;
  text << file.rdbuf();
  // Parsing does not throw. Bad JSON, or a missing file read as empty text, gives a discarded
  // value, which the object check below turns into a bad_scenario record and an empty scenario.
  g_scenario = json::parse(text.str(), nullptr, false);
  if (!g_scenario.is_object()) {
    record({{"event", "bad_scenario"}, {"path", path}});
    g_scenario = json::object();
  }
}

// This is the answer of every vtable slot that is not set by name.
HRESULT STDMETHODCALLTYPE not_implemented() { return E_NOTIMPL; }

}  // namespace

// Returns the stub as a plain pointer, so it can fill vtable slots of any signature.
void* not_implemented_slot() { return reinterpret_cast<void*>(&not_implemented); }

// The first call's size counts the terminating NUL, so the string is one byte shorter. For
// example, a two-letter text gives a size of 3 and a 2-byte result.
std::string narrow(const wchar_t* text) {
  if (!text || !*text) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(size > 0 ? size - 1 : 0, '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

// The length is passed explicitly, so embedded NULs are kept and no terminator is counted.
std::wstring widen(const std::string& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(size, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// For example, E_NOTIMPL becomes "0x80004001": eight upper-case hex digits after 0x.
std::string hex(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

// Accepts a number, or a string in any base std::stoul reads (hex with a 0x prefix, for instance).
// A value of any other type gives S_OK.
HRESULT parse_hresult(const json& value) {
  if (value.is_number()) return static_cast<HRESULT>(value.get<std::int64_t>());
  if (value.is_string()) return static_cast<HRESULT>(std::stoul(value.get<std::string>(), nullptr, 0));
  return S_OK;
}

void record(json entry) {
  if (g_transcript == INVALID_HANDLE_VALUE) return;
  // Invalid UTF-8 is replaced instead of throwing, so a bad string still produces a line.
  const std::string line = entry.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
  DWORD written = 0;
  WriteFile(g_transcript, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
}

// The message goes to g_queue_window, so start_queue must have run first for the tasks to be
// drained.
void post(std::function<void()> task) {
  g_tasks.push_back(std::move(task));
  PostMessageW(g_queue_window, kRunTasks, 0, 0);
}

// Each call takes a new id, so pending timers never replace one another.
void post_after(unsigned milliseconds, std::function<void()> task) {
  const UINT_PTR id = g_next_timer++;
  g_timers[id] = std::move(task);
  SetTimer(g_queue_window, id, milliseconds, nullptr);
}

const json& scenario() { return g_scenario; }

void register_object(Object* object, const char* kind, std::vector<const IID*> interfaces, void (*destroy)(Object*)) {
  object->kind = kind;
  object->serial = ++g_serial;
  object->references = 1;
  object->interfaces = std::move(interfaces);
  object->destroy = destroy;
  ++g_alive;
  ++g_alive_by_kind[kind];
}

// Every object answers IUnknown and the IIDs it registered with. In every case it returns its own
// address, where its single vtable pointer sits, and adds a reference.
HRESULT query(Object* object, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (IsEqualIID(iid, IID_IUnknown)) {
    add_ref(object);
    *out = object;
    return S_OK;
  }
  for (const IID* known : object->interfaces) {
    if (IsEqualIID(iid, *known)) {
      add_ref(object);
      *out = object;
      return S_OK;
    }
  }
  return E_NOINTERFACE;
}

ULONG add_ref(Object* object) { return ++object->references; }

// Every release is recorded with the count that is left. At zero the counts drop and destroy is
// called, after which the object must not be touched.
ULONG release(Object* object) {
  const ULONG left = --object->references;
  record({{"event", "release"}, {"object", std::string(object->kind) + "#" + std::to_string(object->serial)},
          {"references", left}});
  if (left == 0) {
    --g_alive;
    --g_alive_by_kind[object->kind];
    object->destroy(object);
  }
  return left;
}

int objects_alive() { return g_alive; }

}  // namespace standin

extern "C" __declspec(dllexport) HRESULT STDAPICALLTYPE CreateCoreWebView2EnvironmentWithOptions(
    PCWSTR browser_folder, PCWSTR user_data_folder, ICoreWebView2EnvironmentOptions* options,
    ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  // The queue has to exist before create_environment posts its completion.
  standin::start_queue();
  standin::record({{"event", "create_environment"},
                   {"browser_folder", browser_folder ? standin::narrow(browser_folder) : std::string()},
                   {"user_data_folder", user_data_folder ? standin::narrow(user_data_folder) : std::string()},
                   {"options", options != nullptr}});
  return standin::create_environment(handler);
}

// The scenario and transcript are loaded at attach, before any export is called. At detach the
// totals are recorded, listing only the kinds whose count is not zero, so a leak shows up as a
// kind with a count.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  using namespace standin;
  if (reason == DLL_PROCESS_ATTACH) load_scenario();
  if (reason == DLL_PROCESS_DETACH) {
    json alive = json::object();
    for (const auto& [kind, count] : g_alive_by_kind) {
      if (count != 0) alive[kind] = count;
    }
    record({{"event", "objects"}, {"handed_out", g_serial}, {"alive", g_alive}, {"alive_by_kind", alive}});
    if (g_transcript != INVALID_HANDLE_VALUE) CloseHandle(g_transcript);
  }
  return TRUE;
}
