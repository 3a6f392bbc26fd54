// The stand-in's environment, controller, web view and the objects they hand out.
#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "standin.hpp"

namespace standin {

// Every vtable slot that no table below fills gets the pointer this returns, so a call to an
// interface method these objects do not implement goes there.
void* not_implemented_slot();

namespace {

// --- the COM plumbing ---------------------------------------------------------------

template <class Table>
Table stub_table() {
  // The C Vtbl structs consist of function pointers only, so the table is walked as an array of
  // sizeof(Table)/sizeof(void*) slots and each slot is set before any is replaced.
  Table table;
  void** slots = reinterpret_cast<void**>(&table);
  for (std::size_t i = 0; i < sizeof(Table) / sizeof(void*); ++i) slots[i] = not_implemented_slot();
  return table;
}

// The IUnknown entries shared by every table treat the interface pointer as the Object itself and
// pass it to query, add_ref and release, whatever interface the caller holds.
template <class I>
HRESULT STDMETHODCALLTYPE unknown_query(I* self, REFIID iid, void** out) {
  return query(reinterpret_cast<Object*>(self), iid, out);
}
template <class I>
ULONG STDMETHODCALLTYPE unknown_add_ref(I* self) {
  return add_ref(reinterpret_cast<Object*>(self));
}
template <class I>
ULONG STDMETHODCALLTYPE unknown_release(I* self) {
  return release(reinterpret_cast<Object*>(self));
}

// Sets the three IUnknown slots, the first entries of every COM table, after stub_table has filled
// all of them.
template <class I, class Table>
void set_unknown(Table& table) {
  table.QueryInterface = &unknown_query<I>;
  table.AddRef = &unknown_add_ref<I>;
  table.Release = &unknown_release<I>;
}

// Deleter given to register_object: it deletes the object as its own type T, so T's destructor
// runs and releases whatever T holds.
template <class T>
void destroy_as(Object* object) {
  std::unique_ptr<T> owned(static_cast<T*>(object));
}

// Builds a T whose vtable points at the shared static table, registers it under kind with the IIDs
// query may answer for, and hands out the raw pointer. From then on its life is governed by
// add_ref and release, and each caller below gives back its own reference with release.
template <class T, class Table>
T* make(const Table& table, const char* kind, std::vector<const IID*> interfaces) {
  auto object = std::make_unique<T>();
  object->vtable = &table;
  register_object(object.get(), kind, std::move(interfaces), &destroy_as<T>);
  return object.release();
}

// Turns an interface pointer back into the concrete type: reinterpret as the Object, then
// static_cast down to T.
template <class T, class I>
T* self_of(I* pointer) {
  return static_cast<T*>(reinterpret_cast<Object*>(pointer));
}

// Copies text and its terminating null into CoTaskMemAlloc memory, the form WebView2 getters hand
// strings out in for the caller to free with CoTaskMemFree. L"GET" takes 4 wide characters. A
// failed allocation returns null.
LPWSTR co_string(const std::wstring& text) {
  auto* copy = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
  if (copy) std::copy(text.c_str(), text.c_str() + text.size() + 1, copy);
  return copy;
}

// AddRef and Release through the C vtable, for handlers and streams that come from the caller
// rather than from make.
void unknown_add_ref_of(void* pointer) {
  auto* unknown = static_cast<IUnknown*>(pointer);
  unknown->lpVtbl->AddRef(unknown);
}
void unknown_release_of(void* pointer) {
  auto* unknown = static_cast<IUnknown*>(pointer);
  unknown->lpVtbl->Release(unknown);
}

// Base64 with '=' padding, used to put response bodies into the record as text. Each 3 bytes
// become 4 digits; a trailing byte gives 2 digits and "==", two trailing bytes give 3 digits and
// "=". For example, "Ma" is 0x4D 0x61, so n = 0x4D6100; the digit indexes 19, 22 and 4 give
// "TWE=".
std::string base64(const std::string& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  // i + 2 < size keeps the loop to whole groups of three. For 5 bytes it runs once at i = 0 and
  // leaves i = 3 for the two-byte tail.
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += {kDigits[n >> 18], kDigits[(n >> 12) & 63], kDigits[(n >> 6) & 63], kDigits[n & 63]};
  }
  if (i + 1 == bytes.size()) {
    const unsigned n = static_cast<unsigned char>(bytes[i]) << 16;
    out += {kDigits[n >> 18], kDigits[(n >> 12) & 63], '=', '='};
  } else if (i + 2 == bytes.size()) {
    const unsigned n = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += {kDigits[n >> 18], kDigits[(n >> 12) & 63], kDigits[(n >> 6) & 63], '='};
  }
  return out;
}

// A RECT as [left, top, right, bottom] for the record.
json rect_json(const RECT& rect) { return json::array({rect.left, rect.top, rect.right, rect.bottom}); }

// --- responses and requests ---------------------------------------------------------

struct Response : Object {
  // Holds its own reference to the stream, taken in CreateWebResourceResponse and released by the
  // destructor.
  IStream* content = nullptr;
  int status = 0;
  std::wstring reason;
  std::wstring headers;
  ~Response() {
    if (content) unknown_release_of(content);
  }
  // Reads the whole stream from its start in 64 KiB chunks until Read fails or returns nothing,
  // appending whatever each read returned. The stream is left positioned at its end. Null content
  // gives an empty body.
  std::string body() const {
    std::string bytes;
    if (!content) return bytes;
    LARGE_INTEGER zero{};
    content->lpVtbl->Seek(content, zero, STREAM_SEEK_SET, nullptr);
    char buffer[65536];
    for (;;) {
      ULONG read = 0;
      const HRESULT result = content->lpVtbl->Read(content, buffer, sizeof buffer, &read);
      bytes.append(buffer, read);
      if (FAILED(result) || read == 0) break;
    }
    return bytes;
  }
};

// Built once, on first call, into a static that every Response points at. Each getter answers
// E_POINTER for a null out parameter. get_Content adds a reference to the stream it hands out, so
// the caller owns one.
const ICoreWebView2WebResourceResponseVtbl& response_table() {
  static const auto table = [] {
    auto t = stub_table<ICoreWebView2WebResourceResponseVtbl>();
    set_unknown<ICoreWebView2WebResourceResponse>(t);
    t.get_Content = [](ICoreWebView2WebResourceResponse* self, IStream** content) -> HRESULT {
      if (!content) return E_POINTER;
      *content = self_of<Response>(self)->content;
      if (*content) unknown_add_ref_of(*content);
      return S_OK;
    };
    t.get_StatusCode = [](ICoreWebView2WebResourceResponse* self, int* status) -> HRESULT {
      if (!status) return E_POINTER;
      *status = self_of<Response>(self)->status;
      return S_OK;
    };
    t.get_ReasonPhrase = [](ICoreWebView2WebResourceResponse* self, LPWSTR* reason) -> HRESULT {
      if (!reason) return E_POINTER;
      *reason = co_string(self_of<Response>(self)->reason);
      return S_OK;
    };
    return t;
  }();
  return table;
}

struct Request : Object {
  std::wstring uri;
  // Makes get_Uri answer E_FAIL, for scenario requests whose URI cannot be read.
  bool uri_fails = false;
};

// Every request reports GET, and get_Content hands out a null stream with S_OK, so requests never
// have a body.
const ICoreWebView2WebResourceRequestVtbl& request_table() {
  static const auto table = [] {
    auto t = stub_table<ICoreWebView2WebResourceRequestVtbl>();
    set_unknown<ICoreWebView2WebResourceRequest>(t);
    t.get_Uri = [](ICoreWebView2WebResourceRequest* self, LPWSTR* uri) -> HRESULT {
      if (!uri) return E_POINTER;
      if (self_of<Request>(self)->uri_fails) return E_FAIL;
      *uri = co_string(self_of<Request>(self)->uri);
      return S_OK;
    };
    t.get_Method = [](ICoreWebView2WebResourceRequest*, LPWSTR* method) -> HRESULT {
      if (!method) return E_POINTER;
      *method = co_string(L"GET");
      return S_OK;
    };
    t.get_Content = [](ICoreWebView2WebResourceRequest*, IStream** content) -> HRESULT {
      if (!content) return E_POINTER;
      *content = nullptr;
      return S_OK;
    };
    return t;
  }();
  return table;
}

// Owns one reference to its request and one to whatever response was put on it, both dropped by
// the destructor. response stays null until a handler calls put_Response.
struct ResourceArgs : Object {
  Request* request = nullptr;
  Response* response = nullptr;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context = COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
  ~ResourceArgs() {
    if (request) release(request);
    if (response) release(response);
  }
};

const ICoreWebView2WebResourceRequestedEventArgsVtbl& resource_args_table() {
  static const auto table = [] {
    auto t = stub_table<ICoreWebView2WebResourceRequestedEventArgsVtbl>();
    set_unknown<ICoreWebView2WebResourceRequestedEventArgs>(t);
    t.get_Request = [](ICoreWebView2WebResourceRequestedEventArgs* self, ICoreWebView2WebResourceRequest** request)
        -> HRESULT {
      if (!request) return E_POINTER;
      Request* held = self_of<ResourceArgs>(self)->request;
      add_ref(held);
      *request = reinterpret_cast<ICoreWebView2WebResourceRequest*>(held);
      return S_OK;
    };
    t.get_Response = [](ICoreWebView2WebResourceRequestedEventArgs* self,
                        ICoreWebView2WebResourceResponse** response) -> HRESULT {
      if (!response) return E_POINTER;
      Response* held = self_of<ResourceArgs>(self)->response;
      // When no handler has answered, *response is set to null and S_OK is still returned.
      if (held) add_ref(held);
      *response = reinterpret_cast<ICoreWebView2WebResourceResponse*>(held);
      return S_OK;
    };
    t.put_Response = [](ICoreWebView2WebResourceRequestedEventArgs* self,
                        ICoreWebView2WebResourceResponse* response) -> HRESULT {
      // The new response is AddRef'd before the old one is released, so putting the same response
      // twice never drops its count to zero in between. Passing null clears it.
      auto* args = self_of<ResourceArgs>(self);
      if (response) add_ref(reinterpret_cast<Object*>(response));
      if (args->response) release(args->response);
      args->response = static_cast<Response*>(reinterpret_cast<Object*>(response));
      return S_OK;
    };
    t.get_ResourceContext = [](ICoreWebView2WebResourceRequestedEventArgs* self,
                               COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) -> HRESULT {
      if (!context) return E_POINTER;
      *context = self_of<ResourceArgs>(self)->context;
      return S_OK;
    };
    return t;
  }();
  return table;
}

// --- navigation, new windows, process failures, messages ------------------------------

struct NavigationArgs : Object {
  std::wstring uri;
  BOOL user = FALSE;
  // Set by a handler through put_Cancel; navigate reads it once all handlers have run.
  BOOL cancel = FALSE;
  // Taken from the web view's next_navigation, so the completion of a navigation carries the same
  // id as its start.
  UINT64 id = 0;
};

const ICoreWebView2NavigationStartingEventArgsVtbl& navigation_args_table() {
  static const auto table = [] {
    auto t = stub_table<ICoreWebView2NavigationStartingEventArgsVtbl>();
    set_unknown<ICoreWebView2NavigationStartingEventArgs>(t);
    t.get_Uri = [](ICoreWebView2NavigationStartingEventArgs* self, LPWSTR* uri) -> HRESULT {
      if (!uri) return E_POINTER;
      *uri = co_string(self_of<NavigationArgs>(self)->uri);
      return S_OK;
    };
    t.get_IsUserInitiated = [](ICoreWebView2NavigationStartingEventArgs* self, BOOL* user) -> HRESULT {
      if (!user) return E_POINTER;
      *user = self_of<NavigationArgs>(self)->user;
      return S_OK;
    };
    // No redirect is ever simulated, so this always answers FALSE.
    t.get_IsRedirected = [](ICoreWebView2NavigationStartingEventArgs*, BOOL* redirected) -> HRESULT {
      if (!redirected) return E_POINTER;
      *redirected = FALSE;
      return S_OK;
    };
    t.get_Cancel = [](ICoreWebView2NavigationStartingEventArgs* self, BOOL* cancel) -> HRESULT {
      if (!cancel) return E_POINTER;
      *cancel = self_of<NavigationArgs>(self)->cancel;
      return S_OK;
    };
    t.put_Cancel = [](ICoreWebView2NavigationStartingEventArgs* self, BOOL cancel) -> HRESULT {
      self_of<NavigationArgs>(self)->cancel = cancel;
      return S_OK;
    };
    t.get_NavigationId = [](ICoreWebView2NavigationStartingEventArgs* self, UINT64* id) -> HRESULT {
      if (!id) return E_POINTER;
      *id = self_of<NavigationArgs>(self)->id;
      return S_OK;
    };
    return t;
  }();
  return table;
}

struct CompletedArgs : Object {
  BOOL success = FALSE;
  // On success navigate leaves this at UNKNOWN; a failure sets CONNECTION_ABORTED or
  // OPERATION_CANCELED.
  COREWEBVIEW2_WEB_ERROR_STATUS status = COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN;
  UINT64 id = 0;
};

const ICoreWebView2NavigationCompletedEventArgsVtbl& completed_args_table() {
  static const auto table = [] {
    auto t = stub_table<ICoreWebView2NavigationCompletedEventArgsVtbl>();
    set_unknown<ICoreWebView2NavigationCompletedEventArgs>(t);
    t.get_IsSuccess = [](ICoreWebView2NavigationCompletedEventArgs* self, BOOL* success) -> HRESULT {
      if (!success) return E_POINTER;
      *success = self_of<CompletedArgs>(self)->success;
      return S_OK;
    };
    t.get_WebErrorStatus = [](ICoreWebView2NavigationCompletedEventArgs* self,
                              COREWEBVIEW2_WEB_ERROR_STATUS* status) -> HRESULT {
      if (!status) return E_POINTER;
      *status = self_of<CompletedArgs>(self)->status;
      return S_OK;
    };
    t.get_NavigationId = [](ICoreWebView2NavigationCompletedEventArgs* self, UINT64* id) -> HRESULT {
      if (!id) return E_POINTER;
      *id = self_of<CompletedArgs>(self)->id;
      return S_OK;
    };
    return t;
  }();
  return table;
}

struct NewWindowArgs : Object {
  std::wstring uri;
  BOOL user = FALSE;
  BOOL handled = FALSE;
  // Records only that put_NewWindow was called; the web view passed in is neither kept nor
  // referenced.
  bool new_window_set = false;
};

const ICoreWebView2NewWindowRequestedEventArgsVtbl& new_window_args_table() {
  static const auto table = [] {
    auto t = stub_table<ICoreWebView2NewWindowRequestedEventArgsVtbl>();
    set_unknown<ICoreWebView2NewWindowRequestedEventArgs>(t);
    t.get_Uri = [](ICoreWebView2NewWindowRequestedEventArgs* self, LPWSTR* uri) -> HRESULT {
      if (!uri) return E_POINTER;
      *uri = co_string(self_of<NewWindowArgs>(self)->uri);
      return S_OK;
    };
    t.get_IsUserInitiated = [](ICoreWebView2NewWindowRequestedEventArgs* self, BOOL* user) -> HRESULT {
      if (!user) return E_POINTER;
      *user = self_of<NewWindowArgs>(self)->user;
      return S_OK;
    };
    t.put_Handled = [](ICoreWebView2NewWindowRequestedEventArgs* self, BOOL handled) -> HRESULT {
      self_of<NewWindowArgs>(self)->handled = handled;
      return S_OK;
    };
    t.get_Handled = [](ICoreWebView2NewWindowRequestedEventArgs* self, BOOL* handled) -> HRESULT {
      if (!handled) return E_POINTER;
      *handled = self_of<NewWindowArgs>(self)->handled;
      return S_OK;
    };
    t.put_NewWindow = [](ICoreWebView2NewWindowRequestedEventArgs* self, ICoreWebView2*) -> HRESULT {
      self_of<NewWindowArgs>(self)->new_window_set = true;
      return S_OK;
    };
    return t;
  }();
  return table;
}

struct ProcessFailedArgs : Object {
  // The only field these args carry, set by process_failed_step from the scenario's name through
  // process_kind.
  COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
};

const ICoreWebView2ProcessFailedEventArgsVtbl& process_failed_args_table() {
  static const auto table = [] {
    auto t = stub_table<ICoreWebView2ProcessFailedEventArgsVtbl>();
    set_unknown<ICoreWebView2ProcessFailedEventArgs>(t);
    t.get_ProcessFailedKind = [](ICoreWebView2ProcessFailedEventArgs* self,
                                 COREWEBVIEW2_PROCESS_FAILED_KIND* kind) -> HRESULT {
      if (!kind) return E_POINTER;
      *kind = self_of<ProcessFailedArgs>(self)->kind;
      return S_OK;
    };
    return t;
  }();
  return table;
}

struct MessageArgs : Object {
  std::wstring source;
  std::wstring json_text;                 // the message as JSON, as the runtime gives it
  std::optional<std::wstring> string;     // set when the page posted a string
};

const ICoreWebView2WebMessageReceivedEventArgsVtbl& message_args_table() {
  static const auto table = [] {
    auto t = stub_table<ICoreWebView2WebMessageReceivedEventArgsVtbl>();
    set_unknown<ICoreWebView2WebMessageReceivedEventArgs>(t);
    t.get_Source = [](ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* source) -> HRESULT {
      if (!source) return E_POINTER;
      *source = co_string(self_of<MessageArgs>(self)->source);
      return S_OK;
    };
    t.get_WebMessageAsJson = [](ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* text) -> HRESULT {
      if (!text) return E_POINTER;
      *text = co_string(self_of<MessageArgs>(self)->json_text);
      return S_OK;
    };
    // The SDK: E_INVALIDARG when the message is not a string.
    t.TryGetWebMessageAsString = [](ICoreWebView2WebMessageReceivedEventArgs* self, LPWSTR* text) -> HRESULT {
      if (!text) return E_POINTER;
      *text = nullptr;
      // text was set to null above, so a caller gets null together with E_INVALIDARG when the page
      // did not post a string.
      const auto& string = self_of<MessageArgs>(self)->string;
      if (!string) return E_INVALIDARG;
      *text = co_string(*string);
      return S_OK;
    };
    return t;
  }();
  return table;
}

// --- the context menu ------------------------------------------------------------------

struct MenuItem : Object {
  std::wstring name;
};

const ICoreWebView2ContextMenuItemVtbl& menu_item_table() {
  static const auto table = [] {
    auto t = stub_table<ICoreWebView2ContextMenuItemVtbl>();
    set_unknown<ICoreWebView2ContextMenuItem>(t);
    t.get_Name = [](ICoreWebView2ContextMenuItem* self, LPWSTR* name) -> HRESULT {
      if (!name) return E_POINTER;
      *name = co_string(self_of<MenuItem>(self)->name);
      return S_OK;
    };
    return t;
  }();
  return table;
}

struct MenuItems : Object {
  // Holds one reference to each item. RemoveValueAtIndex releases the one it removes, and the
  // destructor releases the rest.
  std::vector<MenuItem*> items;
  ~MenuItems() {
    for (MenuItem* item : items) release(item);
  }
};

const ICoreWebView2ContextMenuItemCollectionVtbl& menu_items_table() {
  static const auto table = [] {
    auto t = stub_table<ICoreWebView2ContextMenuItemCollectionVtbl>();
    set_unknown<ICoreWebView2ContextMenuItemCollection>(t);
    t.get_Count = [](ICoreWebView2ContextMenuItemCollection* self, UINT32* count) -> HRESULT {
      if (!count) return E_POINTER;
      *count = static_cast<UINT32>(self_of<MenuItems>(self)->items.size());
      return S_OK;
    };
    t.GetValueAtIndex = [](ICoreWebView2ContextMenuItemCollection* self, UINT32 index,
                           ICoreWebView2ContextMenuItem** item) -> HRESULT {
      auto& items = self_of<MenuItems>(self)->items;
      if (!item) return E_POINTER;
      // Indexes at or past the count are E_INVALIDARG; an item handed out carries a new reference
      // for the caller.
      if (index >= items.size()) return E_INVALIDARG;
      add_ref(items[index]);
      *item = reinterpret_cast<ICoreWebView2ContextMenuItem*>(items[index]);
      return S_OK;
    };
    t.RemoveValueAtIndex = [](ICoreWebView2ContextMenuItemCollection* self, UINT32 index) -> HRESULT {
      auto& items = self_of<MenuItems>(self)->items;
      if (index >= items.size()) return E_INVALIDARG;
      release(items[index]);
      // Erasing shifts later items down. Removing index 1 of [a, b, c] leaves [a, c], and c is now
      // at index 1.
      items.erase(items.begin() + index);
      return S_OK;
    };
    return t;
  }();
  return table;
}

struct MenuArgs : Object {
  MenuItems* items = nullptr;
  BOOL handled = FALSE;
  ~MenuArgs() { release(items); }
};

const ICoreWebView2ContextMenuRequestedEventArgsVtbl& menu_args_table() {
  static const auto table = [] {
    auto t = stub_table<ICoreWebView2ContextMenuRequestedEventArgsVtbl>();
    set_unknown<ICoreWebView2ContextMenuRequestedEventArgs>(t);
    t.get_MenuItems = [](ICoreWebView2ContextMenuRequestedEventArgs* self,
                         ICoreWebView2ContextMenuItemCollection** items) -> HRESULT {
      if (!items) return E_POINTER;
      // Always set by context_menu_step before the event is raised; the caller gets its own
      // reference.
      MenuItems* held = self_of<MenuArgs>(self)->items;
      add_ref(held);
      *items = reinterpret_cast<ICoreWebView2ContextMenuItemCollection*>(held);
      return S_OK;
    };
    t.put_Handled = [](ICoreWebView2ContextMenuRequestedEventArgs* self, BOOL handled) -> HRESULT {
      self_of<MenuArgs>(self)->handled = handled;
      return S_OK;
    };
    t.get_Handled = [](ICoreWebView2ContextMenuRequestedEventArgs* self, BOOL* handled) -> HRESULT {
      if (!handled) return E_POINTER;
      *handled = self_of<MenuArgs>(self)->handled;
      return S_OK;
    };
    return t;
  }();
  return table;
}

// --- settings -----------------------------------------------------------------------

struct Settings : Object {
  // Every setting starts TRUE, so a get before any put answers TRUE. The keys are the property
  // names the macro below passes as #Name.
  std::map<std::string, BOOL> values{
      {"IsScriptEnabled", TRUE},         {"IsWebMessageEnabled", TRUE},  {"AreDefaultScriptDialogsEnabled", TRUE},
      {"IsStatusBarEnabled", TRUE},      {"AreDevToolsEnabled", TRUE},   {"AreDefaultContextMenusEnabled", TRUE},
      {"AreHostObjectsAllowed", TRUE},   {"IsZoomControlEnabled", TRUE}, {"IsBuiltInErrorPageEnabled", TRUE},
      {"AreBrowserAcceleratorKeysEnabled", TRUE}};
  // Each put is recorded, even one that sets a value the setting already has.
  HRESULT put(const char* name, BOOL value) {
    values[name] = value;
    record({{"event", "setting"}, {"name", name}, {"value", value != FALSE}});
    return S_OK;
  }
  HRESULT get(const char* name, BOOL* value) {
    if (!value) return E_POINTER;
    *value = values[name];
    return S_OK;
  }
};

// Fills put_ and get_ for one BOOL property and routes both to Settings under the stringized name.
// For example, NIMBRA_STANDIN_SETTING(t, IsScriptEnabled) uses the key "IsScriptEnabled". The
// lambdas take ICoreWebView2Settings3*, the type of the table's slots.
#define NIMBRA_STANDIN_SETTING(table, Name)                                                          \
  table.put_##Name = [](ICoreWebView2Settings3* self, BOOL value) -> HRESULT {                      \
    return self_of<Settings>(self)->put(#Name, value);                                               \
  };                                                                                                 \
  table.get_##Name = [](ICoreWebView2Settings3* self, BOOL* value) -> HRESULT {                     \
    return self_of<Settings>(self)->get(#Name, value);                                               \
  }

// Only the ten BOOL properties are filled; every other slot of the three settings interfaces keeps
// the stub.
const ICoreWebView2Settings3Vtbl& settings_table() {
  static const auto table = [] {
    auto t = stub_table<ICoreWebView2Settings3Vtbl>();
    set_unknown<ICoreWebView2Settings3>(t);
    NIMBRA_STANDIN_SETTING(t, IsScriptEnabled);
    NIMBRA_STANDIN_SETTING(t, IsWebMessageEnabled);
    NIMBRA_STANDIN_SETTING(t, AreDefaultScriptDialogsEnabled);
    NIMBRA_STANDIN_SETTING(t, IsStatusBarEnabled);
    NIMBRA_STANDIN_SETTING(t, AreDevToolsEnabled);
    NIMBRA_STANDIN_SETTING(t, AreDefaultContextMenusEnabled);
    NIMBRA_STANDIN_SETTING(t, AreHostObjectsAllowed);
    NIMBRA_STANDIN_SETTING(t, IsZoomControlEnabled);
    NIMBRA_STANDIN_SETTING(t, IsBuiltInErrorPageEnabled);
    NIMBRA_STANDIN_SETTING(t, AreBrowserAcceleratorKeysEnabled);
    return t;
  }();
  return table;
}

// --- the web view -------------------------------------------------------------------

struct WebView;
// The web view of the open controller. make_controller sets it and Controller::close clears it.
// Each scenario step below that touches the web view does nothing while it is null.
WebView* g_web_view = nullptr;
// Counts PostWebMessageAsString calls for posts_seen.
int g_posts = 0;
// request_step sets this count and each refusal counts it down. A value of 2 refuses the next two
// responses that have content and lets the third through; responses without content never count.
int g_response_failures = 0;  // responses with a body still to refuse, as if out of memory  // the one web view while its controller is open
// The parent HWND from the latest CreateCoreWebView2Controller, read by the bounds record,
// get_ParentWindow and window_state.
HWND g_parent = nullptr;

struct Filter {
  // The pattern from AddWebResourceRequestedFilter, compared against the whole request URI by
  // matches.
  std::wstring pattern;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
};

// The SDK's filter: '*' matches any run of characters.
bool matches(const wchar_t* pattern, const wchar_t* text) {
  // An empty pattern matches only empty text, so the whole URI must be consumed.
  if (*pattern == L'\0') return *text == L'\0';
  if (*pattern == L'*') return matches(pattern + 1, text) || (*text != L'\0' && matches(pattern, text + 1));
  return *text == *pattern && matches(pattern + 1, text + 1);
}

struct WebView : Object {
  Settings* settings = nullptr;
  // Handlers by event name, each holding the reference taken in add. Tokens are unique within one
  // web view because next_token only grows.
  std::map<std::string, std::vector<HandlerRef>> handlers;
  std::vector<Filter> filters;
  // Answered by get_Source; it changes only when a top-level navigation completes successfully.
  std::wstring source = L"about:blank";
  INT64 next_token = 1;
  UINT64 next_navigation = 1;
  // Set by Controller::close. From then on add, Navigate, AddScriptToExecuteOnDocumentCreated and
  // both post methods answer ERROR_INVALID_STATE, and navigate does nothing.
  bool closed = false;
  // Makes page_loaded run after the first successful top-level navigation only.
  bool loaded_once = false;

  ~WebView() {
    // The handlers' references go before the settings reference; both are held by this view alone.
    drop_handlers();
    if (settings) release(settings);
  }

  HRESULT add(const char* event, void* handler, EventRegistrationToken* token) {
    // A null handler or token is refused before the closed check. Tokens start at 1 and count up,
    // so three registrations get 1, 2 and 3, whatever their events.
    if (!handler || !token) return E_POINTER;
    if (closed) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    unknown_add_ref_of(handler);
    token->value = next_token++;
    handlers[event].push_back({static_cast<IUnknown*>(handler), *token});
    record({{"event", "add_handler"}, {"name", event}});
    return S_OK;
  }

  HRESULT remove(const char* event, EventRegistrationToken token) {
    // An unknown event or token is ignored and S_OK is returned. The entry is erased before its
    // handler is released, so code run by that Release no longer finds it in the list.
    auto& list = handlers[event];
    for (auto it = list.begin(); it != list.end(); ++it) {
      if (it->token.value == token.value) {
        IUnknown* handler = it->handler;
        list.erase(it);
        unknown_release_of(handler);
        break;
      }
    }
    return S_OK;
  }

  void drop_handlers() {
    // The map is moved out first, and the clear leaves handlers certainly empty before any Release
    // runs, so a handler released here that calls remove finds nothing to erase.
    auto all = std::move(handlers);
    handlers.clear();
    for (auto& [name, list] : all) {
      for (auto& ref : list) unknown_release_of(ref.handler);
    }
  }

  // Calls each handler of `event` as the runtime does: with the web view and the args.
  template <class Handler, class Args>
  void raise(const char* event, Args* args) {
    const auto list = handlers[event];  // a handler may add or remove handlers
    // Each handler holds an extra reference for the whole raise. One removed by an earlier handler
    // in the same raise is still alive, and it is still invoked because list is the copy taken
    // before.
    for (const auto& ref : list) unknown_add_ref_of(ref.handler);
    for (const auto& ref : list) {
      auto* handler = reinterpret_cast<Handler*>(ref.handler);
      // Invoke's HRESULT is ignored, so a failing handler does not stop the ones after it.
      handler->lpVtbl->Invoke(handler, reinterpret_cast<ICoreWebView2*>(this), args);
    }
    for (const auto& ref : list) unknown_release_of(ref.handler);
  }
};

// Asks nimbra for `uri` as the runtime does for a filtered request, and records the answer.
// Returns the status, 0 when nothing answered (the request would go to the network).
int request_resource(WebView* view, const std::wstring& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                     bool uri_fails = false) {
  // A request reaches the handlers only if some filter's context is ALL or equals the request's
  // context and its pattern matches the whole URI. Otherwise it is recorded as going to the
  // network and 0 is returned.
  const bool filtered = std::any_of(view->filters.begin(), view->filters.end(), [&](const Filter& filter) {
    return (filter.context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || filter.context == context) &&
           matches(filter.pattern.c_str(), uri.c_str());
  });
  if (!filtered) {
    record({{"event", "response"}, {"uri", narrow(uri.c_str())}, {"filtered", false}, {"network", true}});
    return 0;
  }
  // Fresh args for each request, with a new Request that the args own.
  auto* args = make<ResourceArgs>(resource_args_table(), "resource_args",
                                  {&IID_ICoreWebView2WebResourceRequestedEventArgs});
  args->request = make<Request>(request_table(), "request", {&IID_ICoreWebView2WebResourceRequest});
  args->request->uri = uri;
  args->request->uri_fails = uri_fails;
  args->context = context;
  view->raise<ICoreWebView2WebResourceRequestedEventHandler>(
      "WebResourceRequested", reinterpret_cast<ICoreWebView2WebResourceRequestedEventArgs*>(args));
  int status = 0;
  // A handler answered if it put a response on the args. Its status, reason, headers and base64
  // body go into the record; a 200 with body "Ma" records body_base64 "TWE=".
  if (const Response* response = args->response) {
    status = response->status;
    record({{"event", "response"},
            {"uri", narrow(uri.c_str())},
            {"status", response->status},
            {"reason", narrow(response->reason.c_str())},
            {"headers", narrow(response->headers.c_str())},
            {"body_base64", base64(response->body())}});
  } else {
    // The real runtime would now fetch it from the network.
    record({{"event", "response"}, {"uri", narrow(uri.c_str())}, {"filtered", true}, {"network", true}});
  }
  // Releasing the args also drops their references to the request and any response.
  release(args);
  return status;
}

// Any name not listed, including an empty one, maps to FRAME_RENDER_PROCESS_EXITED.
COREWEBVIEW2_PROCESS_FAILED_KIND process_kind(const std::string& name) {
  if (name == "browser_exited") return COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED;
  if (name == "render_exited") return COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED;
  if (name == "render_unresponsive") return COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE;
  if (name == "gpu_exited") return COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED;
  if (name == "utility_exited") return COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED;
  return COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED;
}

// A navigation of the top document (or of a frame), from its start to its completion.
void navigate(WebView* view, const std::wstring& uri, bool user, bool frame) {
  // Navigate runs this from its posted function, so the controller may have been closed by then; a
  // closed view starts nothing.
  if (view->closed) return;
  auto* args = make<NavigationArgs>(navigation_args_table(), "navigation_args",
                                    {&IID_ICoreWebView2NavigationStartingEventArgs});
  args->uri = uri;
  args->user = user ? TRUE : FALSE;
  args->id = view->next_navigation++;
  view->raise<ICoreWebView2NavigationStartingEventHandler>(frame ? "FrameNavigationStarting" : "NavigationStarting",
                                                          reinterpret_cast<ICoreWebView2NavigationStartingEventArgs*>(args));
  // The cancel flag and the id are read before the args are released.
  const bool cancelled = args->cancel != FALSE;
  const UINT64 id = args->id;
  release(args);
  record({{"event", "navigation_starting"}, {"uri", narrow(uri.c_str())}, {"user", user}, {"frame", frame},
          {"cancelled", cancelled}});
  // Frame navigations end at their starting event. A handler may also have closed the controller
  // during NavigationStarting, and then no completion is raised.
  if (frame || view->closed) return;

  auto* completed = make<CompletedArgs>(completed_args_table(), "completed_args",
                                        {&IID_ICoreWebView2NavigationCompletedEventArgs});
  completed->id = id;
  // A cancelled navigation never requests the document and completes as a failure with
  // OPERATION_CANCELED.
  if (cancelled) {
    completed->status = COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED;
  } else {
    const int status = request_resource(view, uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT);
    // Only a status from 200 to 399 counts as success. A 0, meaning no handler answered, fails
    // with CONNECTION_ABORTED, and so does 404. A 302, by contrast, succeeds and sets source to
    // the uri.
    completed->success = status >= 200 && status < 400 ? TRUE : FALSE;
    completed->status = completed->success ? COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN
                                           : COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED;
    if (completed->success) view->source = uri;
  }
  // Read before the args are released, for the record and the page_loaded check.
  const bool success = completed->success != FALSE;
  view->raise<ICoreWebView2NavigationCompletedEventHandler>(
      "NavigationCompleted", reinterpret_cast<ICoreWebView2NavigationCompletedEventArgs*>(completed));
  release(completed);
  record({{"event", "navigation_completed"}, {"uri", narrow(uri.c_str())}, {"success", success}});
  if (success && !view->loaded_once) {
    view->loaded_once = true;
    page_loaded();
  }
}

// Fills add_ and remove_ for one event, keyed by its stringized name, so NavigationStarting's
// handlers are raised under "NavigationStarting". FrameNavigationStarting uses the same handler
// type under its own key.
#define NIMBRA_STANDIN_EVENT(table, Event, Handler)                                                        \
  table.add_##Event = [](ICoreWebView2_11* self, Handler* handler, EventRegistrationToken* token) -> HRESULT { \
    return self_of<WebView>(self)->add(#Event, handler, token);                                            \
  };                                                                                                       \
  table.remove_##Event = [](ICoreWebView2_11* self, EventRegistrationToken token) -> HRESULT {                \
    return self_of<WebView>(self)->remove(#Event, token);                                                  \
  }

const ICoreWebView2_11Vtbl& web_view_table() {
  static const auto table = [] {
    auto t = stub_table<ICoreWebView2_11Vtbl>();
    set_unknown<ICoreWebView2_11>(t);
    // The caller gets its own reference to the one Settings object of this view.
    t.get_Settings = [](ICoreWebView2_11* self, ICoreWebView2Settings** settings) -> HRESULT {
      if (!settings) return E_POINTER;
      Settings* held = self_of<WebView>(self)->settings;
      add_ref(held);
      *settings = reinterpret_cast<ICoreWebView2Settings*>(held);
      return S_OK;
    };
    t.get_Source = [](ICoreWebView2_11* self, LPWSTR* uri) -> HRESULT {
      if (!uri) return E_POINTER;
      *uri = co_string(self_of<WebView>(self)->source);
      return S_OK;
    };
    // The view gets a reference that the posted function drops after navigating, so the view
    // outlives a controller released in between. The navigation and its events run in that posted
    // function.
    t.Navigate = [](ICoreWebView2_11* self, LPCWSTR uri) -> HRESULT {
      auto* view = self_of<WebView>(self);
      if (!uri) return E_INVALIDARG;
      if (view->closed) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
      record({{"event", "navigate"}, {"uri", narrow(uri)}});
      add_ref(view);
      post([view, target = std::wstring(uri)] {
        navigate(view, target, false, false);
        release(view);
      });
      return S_OK;
    };
    t.AddScriptToExecuteOnDocumentCreated =
        [](ICoreWebView2_11* self, LPCWSTR script,
           ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) -> HRESULT {
      if (!script) return E_INVALIDARG;
      if (self_of<WebView>(self)->closed) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
      record({{"event", "script"}, {"text", narrow(script)}});
      // The result comes from the scenario's "script_result", which defaults to json 0. The
      // handler keeps a reference until the posted function invokes it, with a fixed id on success
      // and null on failure.
      if (handler) {
        unknown_add_ref_of(handler);
        const HRESULT result = parse_hresult(scenario().value("script_result", json(0)));
        post([handler, result] {
          handler->lpVtbl->Invoke(handler, result, SUCCEEDED(result) ? L"standin-script-1" : nullptr);
          unknown_release_of(handler);
        });
      }
      return S_OK;
    };
    t.PostWebMessageAsString = [](ICoreWebView2_11* self, LPCWSTR text) -> HRESULT {
      if (!text) return E_INVALIDARG;
      if (self_of<WebView>(self)->closed) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
      record({{"event", "post"}, {"text", narrow(text)}});
      ++g_posts;
      return S_OK;
    };
    // Recorded as post_json but not counted in g_posts, which counts string posts only.
    t.PostWebMessageAsJson = [](ICoreWebView2_11* self, LPCWSTR text) -> HRESULT {
      if (!text) return E_INVALIDARG;
      if (self_of<WebView>(self)->closed) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
      record({{"event", "post_json"}, {"text", narrow(text)}});
      return S_OK;
    };
    t.AddWebResourceRequestedFilter = [](ICoreWebView2_11* self, LPCWSTR uri,
                                         COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) -> HRESULT {
      if (!uri) return E_INVALIDARG;
      // Filters accumulate. A duplicate is stored twice, which request_resource treats the same as
      // once, because any_of needs only one match.
      self_of<WebView>(self)->filters.push_back({uri, context});
      record({{"event", "filter"}, {"uri", narrow(uri)}, {"context", static_cast<int>(context)}});
      return S_OK;
    };
    NIMBRA_STANDIN_EVENT(t, NavigationStarting, ICoreWebView2NavigationStartingEventHandler);
    NIMBRA_STANDIN_EVENT(t, FrameNavigationStarting, ICoreWebView2NavigationStartingEventHandler);
    NIMBRA_STANDIN_EVENT(t, NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler);
    NIMBRA_STANDIN_EVENT(t, ProcessFailed, ICoreWebView2ProcessFailedEventHandler);
    NIMBRA_STANDIN_EVENT(t, WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler);
    NIMBRA_STANDIN_EVENT(t, NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler);
    NIMBRA_STANDIN_EVENT(t, WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler);
    NIMBRA_STANDIN_EVENT(t, ContextMenuRequested, ICoreWebView2ContextMenuRequestedEventHandler);
    return t;
  }();
  return table;
}

// --- the controller -----------------------------------------------------------------

struct Controller : Object {
  // The controller owns one reference to its view and drops it in its destructor.
  WebView* web_view = nullptr;
  RECT bounds{};
  BOOL visible = TRUE;
  COREWEBVIEW2_COLOR background{255, 255, 255, 255};
  BOOL external_drop = TRUE;
  bool closed = false;

  // Repeat calls return at once, so Close followed by the destructor closes only once. g_web_view
  // is cleared only while it still points at this view, so closing an older controller never
  // clears a newer one's view.
  void close() {
    if (closed) return;
    closed = true;
    web_view->closed = true;
    web_view->drop_handlers();
    if (g_web_view == web_view) g_web_view = nullptr;
  }
  ~Controller() {
    // Closing first drops the handlers while the view is still alive, then the controller's
    // reference to it goes.
    close();
    release(web_view);
  }
};

// All zeros when no parent window was given.
json client_rect() {
  RECT client{};
  if (g_parent) GetClientRect(g_parent, &client);
  return rect_json(client);
}

const ICoreWebView2Controller4Vtbl& controller_table() {
  static const auto table = [] {
    auto t = stub_table<ICoreWebView2Controller4Vtbl>();
    set_unknown<ICoreWebView2Controller4>(t);
    t.get_CoreWebView2 = [](ICoreWebView2Controller4* self, ICoreWebView2** web_view) -> HRESULT {
      if (!web_view) return E_POINTER;
      auto* controller = self_of<Controller>(self);
      // A closed controller no longer hands out its web view.
      if (controller->closed) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
      add_ref(controller->web_view);
      *web_view = reinterpret_cast<ICoreWebView2*>(controller->web_view);
      return S_OK;
    };
    t.put_Bounds = [](ICoreWebView2Controller4* self, RECT bounds) -> HRESULT {
      self_of<Controller>(self)->bounds = bounds;
      // The requested rect is recorded beside the parent's client rect and DPI, so the two can be
      // compared; without a parent the DPI is recorded as 0.
      record({{"event", "bounds"}, {"rect", rect_json(bounds)}, {"client", client_rect()},
              {"dpi", g_parent ? GetDpiForWindow(g_parent) : 0u}});
      return S_OK;
    };
    t.get_Bounds = [](ICoreWebView2Controller4* self, RECT* bounds) -> HRESULT {
      if (!bounds) return E_POINTER;
      *bounds = self_of<Controller>(self)->bounds;
      return S_OK;
    };
    t.put_IsVisible = [](ICoreWebView2Controller4* self, BOOL visible) -> HRESULT {
      self_of<Controller>(self)->visible = visible;
      record({{"event", "visible"}, {"value", visible != FALSE}});
      return S_OK;
    };
    t.get_IsVisible = [](ICoreWebView2Controller4* self, BOOL* visible) -> HRESULT {
      if (!visible) return E_POINTER;
      *visible = self_of<Controller>(self)->visible;
      return S_OK;
    };
    t.MoveFocus = [](ICoreWebView2Controller4* self, COREWEBVIEW2_MOVE_FOCUS_REASON reason) -> HRESULT {
      if (self_of<Controller>(self)->closed) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
      record({{"event", "focus"}, {"reason", static_cast<int>(reason)}});
      return S_OK;
    };
    t.NotifyParentWindowPositionChanged = [](ICoreWebView2Controller4*) -> HRESULT {
      record({{"event", "parent_moved"}});
      return S_OK;
    };
    t.Close = [](ICoreWebView2Controller4* self) -> HRESULT {
      record({{"event", "close"}});
      self_of<Controller>(self)->close();
      return S_OK;
    };
    t.get_ParentWindow = [](ICoreWebView2Controller4*, HWND* parent) -> HRESULT {
      if (!parent) return E_POINTER;
      *parent = g_parent;
      return S_OK;
    };
    // Recorded as #AARRGGBB. For example, A 255, R 0, G 128, B 255 gives "#FF0080FF", nine
    // characters plus the null in a 16-byte buffer.
    t.put_DefaultBackgroundColor = [](ICoreWebView2Controller4* self, COREWEBVIEW2_COLOR color) -> HRESULT {
      self_of<Controller>(self)->background = color;
      char text[16];
      std::snprintf(text, sizeof text, "#%02X%02X%02X%02X", color.A, color.R, color.G, color.B);
      record({{"event", "background"}, {"argb", text}});
      return S_OK;
    };
    t.get_DefaultBackgroundColor = [](ICoreWebView2Controller4* self, COREWEBVIEW2_COLOR* color) -> HRESULT {
      if (!color) return E_POINTER;
      *color = self_of<Controller>(self)->background;
      return S_OK;
    };
    t.put_AllowExternalDrop = [](ICoreWebView2Controller4* self, BOOL allow) -> HRESULT {
      self_of<Controller>(self)->external_drop = allow;
      record({{"event", "setting"}, {"name", "AllowExternalDrop"}, {"value", allow != FALSE}});
      return S_OK;
    };
    t.get_AllowExternalDrop = [](ICoreWebView2Controller4* self, BOOL* allow) -> HRESULT {
      if (!allow) return E_POINTER;
      *allow = self_of<Controller>(self)->external_drop;
      return S_OK;
    };
    return t;
  }();
  return table;
}

// Builds the controller, its web view and the view's settings: the controller holds the view, and
// the view holds the settings. The controller answers for ICoreWebView2Controller through
// Controller4 and the view for ICoreWebView2 through _11, each with its one table. Each new
// controller replaces g_web_view.
Controller* make_controller() {
  auto* controller = make<Controller>(controller_table(), "controller",
                                      {&IID_ICoreWebView2Controller, &IID_ICoreWebView2Controller2,
                                       &IID_ICoreWebView2Controller3, &IID_ICoreWebView2Controller4});
  auto* view = make<WebView>(web_view_table(), "web_view",
                             {&IID_ICoreWebView2, &IID_ICoreWebView2_2, &IID_ICoreWebView2_3, &IID_ICoreWebView2_4,
                              &IID_ICoreWebView2_5, &IID_ICoreWebView2_6, &IID_ICoreWebView2_7, &IID_ICoreWebView2_8,
                              &IID_ICoreWebView2_9, &IID_ICoreWebView2_10, &IID_ICoreWebView2_11});
  view->settings = make<Settings>(settings_table(), "settings",
                                  {&IID_ICoreWebView2Settings, &IID_ICoreWebView2Settings2,
                                   &IID_ICoreWebView2Settings3});
  controller->web_view = view;
  g_web_view = view;
  return controller;
}

// --- the environment ----------------------------------------------------------------

struct Environment : Object {};

// A creation step as the scenario has it: {"result": "0x80070005"}, {"never": true},
// {"sync_result": ...} (refused at the call), or nothing (succeeds).
struct Step {
  HRESULT sync = S_OK;
  HRESULT result = S_OK;
  bool never = false;
};

// A missing name or a non-object node yields the default Step, which succeeds at once. Keys
// missing from the node pass json 0 to parse_hresult, and never defaults to false.
Step creation_step(const char* name) {
  Step step;
  const json& node = scenario().contains(name) ? scenario()[name] : json::object();
  if (!node.is_object()) return step;
  step.sync = parse_hresult(node.value("sync_result", json(0)));
  step.result = parse_hresult(node.value("result", json(0)));
  step.never = node.value("never", false);
  return step;
}

const ICoreWebView2EnvironmentVtbl& environment_table() {
  static const auto table = [] {
    auto t = stub_table<ICoreWebView2EnvironmentVtbl>();
    set_unknown<ICoreWebView2Environment>(t);
    t.CreateCoreWebView2Controller = [](ICoreWebView2Environment*, HWND parent,
                                        ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) -> HRESULT {
      if (!handler) return E_POINTER;
      // The parent is stored before the scenario is consulted, so even a refused or unanswered
      // creation leaves it for window_state.
      g_parent = parent;
      record({{"event", "create_controller"}, {"parent_is_window", IsWindow(parent) != FALSE}});
      const Step step = creation_step("controller");
      // A failing sync_result is returned from the call itself and the handler is never touched;
      // otherwise the answer, a new controller or null for a failed result, comes from the posted
      // function.
      if (FAILED(step.sync)) return step.sync;
      if (step.never) return S_OK;  // the handler is never called, nor kept
      unknown_add_ref_of(handler);
      post([handler, result = step.result] {
        Controller* controller = SUCCEEDED(result) ? make_controller() : nullptr;
        handler->lpVtbl->Invoke(handler, result, reinterpret_cast<ICoreWebView2Controller*>(controller));
        unknown_release_of(handler);
        if (controller) release(controller);  // the caller took its own reference if it keeps it
      });
      return S_OK;
    };
    t.CreateWebResourceResponse = [](ICoreWebView2Environment*, IStream* content, int status, LPCWSTR reason,
                                     LPCWSTR headers, ICoreWebView2WebResourceResponse** response) -> HRESULT {
      if (!response) return E_POINTER;
      *response = nullptr;
      // Only responses with a stream count against g_response_failures; a response without content
      // is always made.
      if (g_response_failures > 0 && content) {
        --g_response_failures;
        record({{"event", "response_refused"}, {"status", status}});
        return E_OUTOFMEMORY;
      }
      auto* made = make<Response>(response_table(), "response", {&IID_ICoreWebView2WebResourceResponse});
      made->content = content;
      if (content) unknown_add_ref_of(content);
      made->status = status;
      made->reason = reason ? reason : L"";
      made->headers = headers ? headers : L"";
      *response = reinterpret_cast<ICoreWebView2WebResourceResponse*>(made);
      return S_OK;
    };
    return t;
  }();
  return table;
}

}  // namespace

// Reads the scenario's "environment" node and uses the same three outcomes as controller creation.
// The environment handed to the handler is released right after Invoke, so only a reference the
// handler takes itself keeps it alive.
HRESULT create_environment(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  if (!handler) return E_POINTER;
  const Step step = creation_step("environment");
  if (FAILED(step.sync)) return step.sync;
  if (step.never) return S_OK;
  unknown_add_ref_of(handler);
  post([handler, result = step.result] {
    Environment* environment =
        SUCCEEDED(result) ? make<Environment>(environment_table(), "environment", {&IID_ICoreWebView2Environment})
                          : nullptr;
    handler->lpVtbl->Invoke(handler, result, reinterpret_cast<ICoreWebView2Environment*>(environment));
    unknown_release_of(handler);
    if (environment) release(environment);
  });
  return S_OK;
}

// --- what the scenario's steps do to the web view ------------------------------------

json window_state() {
  // Without a parent window the state is an empty object. Otherwise it holds the window and client
  // rects, the nearest monitor's work area, the DPI, and whether focus is on the window or one of
  // its children.
  if (!g_parent) return json::object();
  RECT window{}, client{};
  GetWindowRect(g_parent, &window);
  GetClientRect(g_parent, &client);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(g_parent, MONITOR_DEFAULTTONEAREST), &monitor);
  return {{"window", rect_json(window)}, {"client", rect_json(client)}, {"work_area", rect_json(monitor.rcWork)},
          {"dpi", GetDpiForWindow(g_parent)}, {"focus_in_window", GetFocus() == g_parent || IsChild(g_parent, GetFocus())}};
}

void request_step(const std::wstring& uri, int context, bool uri_fails, int response_failures) {
  // The count is set even when no web view is open, so it carries over to responses made later.
  g_response_failures = response_failures;
  if (g_web_view) request_resource(g_web_view, uri, static_cast<COREWEBVIEW2_WEB_RESOURCE_CONTEXT>(context), uri_fails);
}

void message_step(const std::wstring& source, const std::optional<std::wstring>& string, const std::wstring& json_text) {
  if (!g_web_view) return;
  auto* args = make<MessageArgs>(message_args_table(), "message_args", {&IID_ICoreWebView2WebMessageReceivedEventArgs});
  args->source = source;
  // string is set only when the page posted a string, so a handler calling
  // TryGetWebMessageAsString gets E_INVALIDARG for other messages.
  args->string = string;
  args->json_text = json_text;
  g_web_view->raise<ICoreWebView2WebMessageReceivedEventHandler>(
      "WebMessageReceived", reinterpret_cast<ICoreWebView2WebMessageReceivedEventArgs*>(args));
  release(args);
}

void navigation_step(const std::wstring& uri, bool user, bool frame) {
  if (g_web_view) navigate(g_web_view, uri, user, frame);
}

void new_window_step(const std::wstring& uri, bool user) {
  if (!g_web_view) return;
  auto* args = make<NewWindowArgs>(new_window_args_table(), "new_window_args",
                                   {&IID_ICoreWebView2NewWindowRequestedEventArgs});
  args->uri = uri;
  args->user = user ? TRUE : FALSE;
  g_web_view->raise<ICoreWebView2NewWindowRequestedEventHandler>(
      "NewWindowRequested", reinterpret_cast<ICoreWebView2NewWindowRequestedEventArgs*>(args));
  // Recorded after the handlers ran, with what they decided: handled and whether put_NewWindow was
  // called.
  record({{"event", "new_window"}, {"uri", narrow(uri.c_str())}, {"user", user}, {"handled", args->handled != FALSE},
          {"new_window_set", args->new_window_set}});
  release(args);
}

void process_failed_step(const std::string& kind) {
  if (!g_web_view) return;
  auto* args = make<ProcessFailedArgs>(process_failed_args_table(), "process_failed_args",
                                       {&IID_ICoreWebView2ProcessFailedEventArgs});
  args->kind = process_kind(kind);
  // Recorded before the handlers run, so the record lists the failure ahead of anything the
  // handlers cause.
  record({{"event", "process_failed"}, {"kind", kind}});
  g_web_view->raise<ICoreWebView2ProcessFailedEventHandler>(
      "ProcessFailed", reinterpret_cast<ICoreWebView2ProcessFailedEventArgs*>(args));
  release(args);
}

void context_menu_step(const std::vector<std::string>& names) {
  if (!g_web_view) return;
  auto* args = make<MenuArgs>(menu_args_table(), "menu_args", {&IID_ICoreWebView2ContextMenuRequestedEventArgs});
  args->items = make<MenuItems>(menu_items_table(), "menu_items", {&IID_ICoreWebView2ContextMenuItemCollection});
  for (const std::string& name : names) {
    auto* item = make<MenuItem>(menu_item_table(), "menu_item", {&IID_ICoreWebView2ContextMenuItem});
    item->name = widen(name);
    args->items->items.push_back(item);
  }
  g_web_view->raise<ICoreWebView2ContextMenuRequestedEventHandler>(
      "ContextMenuRequested", reinterpret_cast<ICoreWebView2ContextMenuRequestedEventArgs*>(args));
  // The names left after the handlers are recorded beside those offered. If a handler removes
  // index 1 from [a, b, c], kept is [a, c].
  json kept = json::array();
  for (const MenuItem* item : args->items->items) kept.push_back(narrow(item->name.c_str()));
  record({{"event", "context_menu"}, {"offered", names}, {"kept", kept}, {"handled", args->handled != FALSE}});
  release(args);
}

HWND parent_window() { return g_parent; }

// Counts PostWebMessageAsString calls only; JSON posts are not included.
int posts_seen() { return g_posts; }

}  // namespace standin
