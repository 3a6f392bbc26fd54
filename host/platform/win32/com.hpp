// One owner per COM object and COM allocation, and the COM objects that carry the
// WebView2 completion and event callbacks to C++ function objects.
#pragma once

#include <objbase.h>
#include <windows.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

namespace nimbra::win32 {

template <class T>
class ComPtr {
 public:
  ComPtr() noexcept = default;
  ComPtr(std::nullptr_t) noexcept {}
  ComPtr(const ComPtr& other) noexcept : object_(other.object_) {
    if (object_) object_->AddRef();
  }
  ComPtr(ComPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~ComPtr() { reset(); }

  // Takes over a reference the caller already holds (a factory's result).
  static ComPtr adopt(T* object) noexcept {
    ComPtr owned;
    owned.object_ = object;
    return owned;
  }
  // Adds a reference of our own to an object someone else holds (a callback argument).
  static ComPtr share(T* object) noexcept {
    if (object) object->AddRef();
    return adopt(object);
  }

  T* get() const noexcept { return object_; }
  T* operator->() const noexcept { return object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }
  void reset() noexcept {
    if (object_) std::exchange(object_, nullptr)->Release();
  }
  // For an out-parameter: `factory(..., ptr.put())`.
  T** put() noexcept {
    reset();
    return &object_;
  }

  // The same object under another interface, or null where it has none (an older runtime).
  template <class U>
  ComPtr<U> query(const IID& iid) const noexcept {
    ComPtr<U> other;
    if (object_) object_->QueryInterface(iid, reinterpret_cast<void**>(other.put()));
    return other;
  }

 private:
  T* object_ = nullptr;
};

struct CoTaskMemRelease {
  void operator()(void* memory) const noexcept { CoTaskMemFree(memory); }
};
// A string the callee allocated with CoTaskMemAlloc (every LPWSTR out-parameter of WebView2).
using CoTaskString = std::unique_ptr<wchar_t, CoTaskMemRelease>;

// Collects such a string: `args->get_Uri(uri.out())`, then read `uri.get()`.
class CoTaskStringSlot {
 public:
  ~CoTaskStringSlot() { CoTaskMemFree(raw_); }
  LPWSTR* out() noexcept { return &raw_; }
  const wchar_t* get() const noexcept { return raw_ ? raw_ : L""; }

 private:
  LPWSTR raw_ = nullptr;
};

// A COM object implementing one WebView2 handler interface (an interface with a single
// Invoke method) by calling a function object. Exceptions never cross into the web view.
template <class Interface, class Signature = decltype(&Interface::Invoke)>
class Handler;

// COM interfaces have no virtual destructor; a Handler is only ever destroyed as itself.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
#endif
template <class Interface, class... Args>
class Handler<Interface, HRESULT (Interface::*)(Args...)> final : public Interface {
 public:
  using Function = std::function<HRESULT(Args...)>;

  Handler(const IID& iid, Function function) : iid_(iid), function_(std::move(function)) {}
  virtual ~Handler() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualIID(iid, iid_) || IsEqualIID(iid, IID_IUnknown)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) std::unique_ptr<Handler> last(this);
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
    try {
      return function_(args...);
    } catch (...) {
      return E_FAIL;
    }
  }

 private:
  const IID& iid_;
  Function function_;
  ULONG references_ = 1;  // the creator's, handed to the ComPtr below
};
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

// `make_handler<ICoreWebView2XHandler>(IID_ICoreWebView2XHandler, [](...) { ... })`
template <class Interface, class Function>
ComPtr<Interface> make_handler(const IID& iid, Function&& function) {
  auto handler = std::make_unique<Handler<Interface>>(iid, std::forward<Function>(function));
  return ComPtr<Interface>::adopt(handler.release());
}

// COM for the calling thread, single-threaded apartment as WebView2 requires.
class ComApartment {
 public:
  ComApartment() noexcept : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComApartment() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }
  ComApartment(const ComApartment&) = delete;
  ComApartment& operator=(const ComApartment&) = delete;
  HRESULT result() const noexcept { return result_; }

 private:
  HRESULT result_;
};

}  // namespace nimbra::win32
