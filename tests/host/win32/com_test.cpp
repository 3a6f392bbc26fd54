/*
 * Tests of make_handler, which wraps a lambda as a COM object for one WebView2 handler interface.
 * Invoke forwards its arguments to the lambda and returns the lambda's HRESULT. Reference counting
 * keeps the object alive while any ComPtr still holds it. QueryInterface answers only for the
 * given IID and IUnknown, and an exception thrown by the lambda comes back from Invoke as E_FAIL.
 */
#include "platform/win32/com.hpp"

#include <gtest/gtest.h>
#include <WebView2.h>

namespace nimbra::win32 {
namespace {

TEST(ComHandler, CallsItsFunctionAndLivesAsLongAsItsReferences) {
  int calls = 0;
  HRESULT seen = S_OK;
  auto handler = make_handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
      [&](HRESULT result, ICoreWebView2Environment* environment) {
        ++calls;
        seen = result;
        EXPECT_EQ(environment, nullptr);
        return S_OK;
      });
  // The lambda returns S_OK whatever it is given, so Invoke answers S_OK even when passed
  // E_ACCESSDENIED, and the lambda sees that value in seen.
  EXPECT_EQ(handler->Invoke(E_ACCESSDENIED, nullptr), S_OK);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(seen, E_ACCESSDENIED);

  // The web view keeps its own reference while it holds the handler.
  auto kept = ComPtr<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::share(handler.get());
  // handler and kept each hold a reference, so AddRef reports 3 and the matching Release brings
  // the count back to 2; the returned counts are the live ones.
  EXPECT_EQ(handler->AddRef(), 3u);
  EXPECT_EQ(handler->Release(), 2u);
  handler.reset();
  // Resetting the first pointer leaves kept's reference, so the object and its captured lambda
  // still work and the call count reaches 2.
  EXPECT_EQ(kept->Invoke(S_OK, nullptr), S_OK);
  EXPECT_EQ(calls, 2);
}

TEST(ComHandler, AnswersForItsInterfaceAndIUnknownOnly) {
  auto handler = make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
      IID_ICoreWebView2WebMessageReceivedEventHandler,
      [](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*) { return S_OK; });
  ComPtr<IUnknown> unknown;
  EXPECT_EQ(handler->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(unknown.put())), S_OK);
  EXPECT_TRUE(unknown);
  ComPtr<IUnknown> other;
  EXPECT_EQ(handler->QueryInterface(IID_ICoreWebView2NavigationStartingEventHandler,
                                    reinterpret_cast<void**>(other.put())),
            E_NOINTERFACE);
  EXPECT_FALSE(other);
  // A null out pointer is refused with E_POINTER instead of being written through.
  EXPECT_EQ(handler->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
}

TEST(ComHandler, ExceptionsBecomeAFailureCode) {
  auto handler = make_handler<ICoreWebView2WebMessageReceivedEventHandler>(
      IID_ICoreWebView2WebMessageReceivedEventHandler,
      [](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs*) -> HRESULT { throw std::bad_alloc(); });
  // std::bad_alloc thrown in the lambda is caught inside Invoke and turned into E_FAIL rather than
  // leaving the COM call.
  EXPECT_EQ(handler->Invoke(nullptr, nullptr), E_FAIL);
}

}  // namespace
}  // namespace nimbra::win32
