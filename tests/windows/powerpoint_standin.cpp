// A COM stand-in for "PowerPoint.Application", for the tests of the powerpoint backend: a local server
// (its own process, as PowerPoint is) that answers the members the backend calls by name, checks that
// each argument arrives with the type PowerPoint's object model has, and keeps the state of a show
// through the built-in stand-in application. Failures travel back as DISP_E_EXCEPTION with a message.
//   powerpoint_standin /RegServer   registers the stand-in under HKEY_CLASSES_ROOT
//   powerpoint_standin -Embedding   is how COM starts it
#include <objbase.h>
#include <oleauto.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "presenter/presentation_app.h"
#include "presenter/simulated/simulated_app.h"

// COM interfaces have no virtual destructor by design: an object deletes itself in Release.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace {

using temberlo::presenter::Presentation;
using temberlo::presenter::PresentationApp;
using temberlo::presenter::PresentationAppFactory;
using temberlo::presenter::SlideShowView;

// {7C3A9E51-2D4B-4F6A-9B1E-5A6C7D8E9F01}
constexpr CLSID kStandInClass = {
    0x7c3a9e51, 0x2d4b, 0x4f6a, {0x9b, 0x1e, 0x5a, 0x6c, 0x7d, 0x8e, 0x9f, 0x01}};
// The CLSID above in registry text form, written under the ProgID and as the class key by
// Register.
constexpr wchar_t kStandInClassText[] = L"{7C3A9E51-2D4B-4F6A-9B1E-5A6C7D8E9F01}";
constexpr wchar_t kProgId[] = L"PowerPoint.Application";

// Set in wWinMain before any class object is registered; ReleaseServer posts the quit message to
// this thread.
DWORD main_thread_id = 0;

// Each live automation object and each LockServer(TRUE) holds one count on the server process.
void AddRefServer() { ::CoAddRefServerProcess(); }
void ReleaseServer() {
  // When the last count goes, WM_QUIT ends the message loop in wWinMain and the process exits.
  if (::CoReleaseServerProcess() == 0) ::PostThreadMessageW(main_thread_id, WM_QUIT, 0, 0);
}

// Asks first for the UTF-16 length, then converts into a buffer of that size; empty input returns
// early because a zero length makes the conversion fail.
std::wstring Widen(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

// A null BSTR reads as empty text; SysStringLen gives the stored length, so no terminator is
// counted and embedded NULs are kept.
std::string Narrow(BSTR text) {
  if (text == nullptr) return {};
  const int length = static_cast<int>(::SysStringLen(text));
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, length, narrow.data(), size, nullptr, nullptr);
  return narrow;
}

// A refusal with a COM code rather than a message (wrong argument types, wrong kind of access).
struct Refusal {
  // Returned unchanged from Invoke, so the caller sees this code instead of an exception message.
  HRESULT code;
};

// One call of a member, with its arguments in the member's order.
class Call {
 public:
  // The pointers belong to the caller of Invoke and are only used during that one call.
  Call(WORD flags, DISPPARAMS* parameters, VARIANT* result)
      : flags_(flags), parameters_(parameters), result_(result) {}

  // The call must be of this kind and carry arguments of exactly these types.
  void Expect(WORD kind, std::initializer_list<VARTYPE> types) const {
    // flags is a bitmask, and callers may set DISPATCH_METHOD and DISPATCH_PROPERTYGET together,
    // so any overlap with the wanted kind is accepted.
    if ((flags_ & kind) == 0) throw Refusal{DISP_E_MEMBERNOTFOUND};
    // A property put carries its value as the single named argument DISPID_PROPERTYPUT; every
    // other kind here must have no named arguments.
    const UINT named = kind == DISPATCH_PROPERTYPUT ? 1 : 0;
    if (parameters_->cArgs != types.size() || parameters_->cNamedArgs != named)
      throw Refusal{DISP_E_BADPARAMCOUNT};
    if (named == 1 && parameters_->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
      throw Refusal{DISP_E_PARAMNOTFOUND};
    UINT index = 0;
    // Types are compared exactly, VT_BYREF bit included, so a by-value VT_I4 is refused where
    // VT_I4 | VT_BYREF is wanted.
    for (VARTYPE type : types) {
      if (Argument(index).vt != type) throw Refusal{DISP_E_TYPEMISMATCH};
      ++index;
    }
  }
  // DISPPARAMS holds arguments last to first, so index 0 is the member's first argument: with
  // cArgs 4, index 0 reads rgvarg[3].
  const VARIANT& Argument(UINT index) const { return parameters_->rgvarg[parameters_->cArgs - 1 - index]; }

  void ReturnInt(int value) const {
    // A caller that wants no result passes no VARIANT, and the value is simply dropped.
    if (result_ == nullptr) return;
    result_->vt = VT_I4;
    result_->lVal = value;
  }
  // The BSTR is allocated here and then belongs to the caller, who frees it with the VARIANT.
  void ReturnText(const std::string& text) const {
    if (result_ == nullptr) return;
    result_->vt = VT_BSTR;
    const std::wstring wide = Widen(text);
    result_->bstrVal = ::SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
  }
  void ReturnObject(IDispatch* object) const {  // takes over the reference
    // With nowhere to hand the reference, it is released so the new object does not stay alive.
    if (result_ == nullptr) {
      object->Release();
      return;
    }
    result_->vt = VT_DISPATCH;
    result_->pdispVal = object;
  }

 private:
  WORD flags_;
  DISPPARAMS* parameters_;
  VARIANT* result_;
};

// The member's place in the list gives its DISPID, position plus one.
struct Member {
  const wchar_t* name;
  std::function<void(const Call&)> run;
};

// An automation object made of named members; no type information, as late binding needs none.
class AutomationObject : public IDispatch {
 public:
  // Each object counts on the server process until its destructor runs, so the process lives as
  // long as any client holds an object.
  explicit AutomationObject(std::vector<Member> members) : members_(std::move(members)) { AddRefServer(); }
  virtual ~AutomationObject() { ReleaseServer(); }
  AutomationObject(const AutomationObject&) = delete;
  AutomationObject& operator=(const AutomationObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (id == IID_IUnknown || id == IID_IDispatch) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  // At zero references the object deletes itself, which also drops its server count.
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }
  // No type information: clients resolve every member by name through GetIDsOfNames.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    *info = nullptr;
    return E_NOTIMPL;
  }
  // Each name gets its member's position plus one, so 0 (DISPID_VALUE) and negative ids never
  // reach a member; names are compared without case, unknown ones get DISPID_UNKNOWN and the call
  // answers DISP_E_UNKNOWNNAME while still filling the others.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
    HRESULT result = S_OK;
    for (UINT i = 0; i < count; ++i) {
      ids[i] = DISPID_UNKNOWN;
      for (std::size_t m = 0; m < members_.size(); ++m) {
        if (::lstrcmpiW(names[i], members_[m].name) == 0) ids[i] = static_cast<DISPID>(m + 1);
      }
      if (ids[i] == DISPID_UNKNOWN) result = DISP_E_UNKNOWNNAME;
    }
    return result;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* parameters,
                                   VARIANT* result, EXCEPINFO* exception, UINT*) override {
    // Rejects ids that GetIDsOfNames never handed out.
    if (id < 1 || static_cast<std::size_t>(id) > members_.size()) return DISP_E_MEMBERNOTFOUND;
    // The result starts empty, so a member that fails or returns nothing leaves VT_EMPTY behind.
    if (result != nullptr) ::VariantInit(result);
    try {
      members_[static_cast<std::size_t>(id - 1)].run(Call(flags, parameters, result));
      return S_OK;
    } catch (const Refusal& refusal) {
      return refusal.code;
    } catch (const std::exception& failure) {
      if (exception != nullptr) {
        *exception = EXCEPINFO{};
        exception->bstrSource = ::SysAllocString(kProgId);
        exception->bstrDescription = ::SysAllocString(Widen(failure.what()).c_str());
        exception->scode = E_FAIL;
      }
      return DISP_E_EXCEPTION;
    }
  }

 private:
  // Starts at 1 for whoever created the object; Make hands that reference to its caller.
  ULONG references_ = 1;
  std::vector<Member> members_;
};

// Returns a new object with one reference owned by the caller, normally passed on through
// ReturnObject.
IDispatch* Make(std::vector<Member> members) { return new AutomationObject(std::move(members)); }

// Every member captures the shared view, so the view stays alive as long as any object built on it
// does.
IDispatch* MakeView(std::shared_ptr<SlideShowView> view) {
  return Make({
      {L"Next",
       [view](const Call& call) {
         call.Expect(DISPATCH_METHOD, {});
         view->Next();
       }},
      {L"GotoSlide",
       [view](const Call& call) {
         // GotoSlide takes its index by reference and GotoClick by value; reading plVal is only
         // valid after Expect has confirmed the VT_I4 | VT_BYREF type.
         call.Expect(DISPATCH_METHOD, {VT_I4 | VT_BYREF});
         view->GotoSlide(*call.Argument(0).plVal);
       }},
      {L"GotoClick",
       [view](const Call& call) {
         call.Expect(DISPATCH_METHOD, {VT_I4});
         view->GotoClick(call.Argument(0).lVal);
       }},
      {L"GetClickIndex",
       [view](const Call& call) {
         call.Expect(DISPATCH_METHOD, {});
         call.ReturnInt(view->GetClickIndex());
       }},
      {L"GetClickCount",
       [view](const Call& call) {
         call.Expect(DISPATCH_METHOD, {});
         call.ReturnInt(view->GetClickCount());
       }},
      {L"Slide",
       [view](const Call& call) {
         call.Expect(DISPATCH_PROPERTYGET, {});
         // Each Slide read makes a new object whose SlideNumber asks the view at the moment of the
         // call.
         call.ReturnObject(Make({{L"SlideNumber", [view](const Call& inner) {
                                    inner.Expect(DISPATCH_PROPERTYGET, {});
                                    inner.ReturnInt(view->SlideNumber());
                                  }}}));
       }},
  });
}

// Builds the presentation object and the collections below it on demand; each nested object
// captures the same presentation.
IDispatch* MakePresentation(std::shared_ptr<Presentation> presentation) {
  return Make({
      {L"Name",
       [presentation](const Call& call) {
         call.Expect(DISPATCH_PROPERTYGET, {});
         call.ReturnText(presentation->Name());
       }},
      {L"Slides",
       [presentation](const Call& call) {
         call.Expect(DISPATCH_PROPERTYGET, {});
         call.ReturnObject(Make({
             {L"Count",
              [presentation](const Call& inner) {
                inner.Expect(DISPATCH_PROPERTYGET, {});
                inner.ReturnInt(presentation->SlidesCount());
              }},
             {L"Item",
              [presentation](const Call& inner) {
                inner.Expect(DISPATCH_METHOD, {VT_I4 | VT_BYREF});
                // The index is read once here and captured, so Export on the returned slide works
                // on that slide even if another one is asked for later.
                const int index = *inner.Argument(0).plVal;
                inner.ReturnObject(Make({{L"Export", [presentation, index](const Call& export_call) {
                                            // Export takes a file name and a filter name as two
                                            // strings, passed on as UTF-8.
                                            export_call.Expect(DISPATCH_METHOD, {VT_BSTR, VT_BSTR});
                                            presentation->ExportSlide(
                                                index, Narrow(export_call.Argument(0).bstrVal),
                                                Narrow(export_call.Argument(1).bstrVal));
                                          }}}));
              }},
         }));
       }},
      {L"SlideShowSettings",
       [presentation](const Call& call) {
         call.Expect(DISPATCH_PROPERTYGET, {});
         call.ReturnObject(Make({{L"Run", [presentation](const Call& inner) {
                                    inner.Expect(DISPATCH_METHOD, {});
                                    presentation->RunSlideShow();
                                  }}}));
       }},
      {L"SlideShowWindow",
       [presentation](const Call& call) {
         call.Expect(DISPATCH_PROPERTYGET, {});
         // View makes a fresh view object over the presentation's slide show view each time it is
         // read.
         call.ReturnObject(Make({{L"View", [presentation](const Call& inner) {
                                    inner.Expect(DISPATCH_PROPERTYGET, {});
                                    inner.ReturnObject(MakeView(presentation->SlideShowWindowView()));
                                  }}}));
       }},
  });
}

// Builds the application object; every member and every object it returns share the one app.
IDispatch* MakeApplication(std::shared_ptr<PresentationApp> app) {
  return Make({
      {L"Visible",
       [app](const Call& call) {
         call.Expect(DISPATCH_PROPERTYPUT, {VT_BOOL});
         // Any nonzero VARIANT_BOOL counts as true, not only VARIANT_TRUE (-1).
         app->SetVisible(call.Argument(0).boolVal != VARIANT_FALSE);
       }},
      {L"Presentations",
       [app](const Call& call) {
         call.Expect(DISPATCH_PROPERTYGET, {});
         call.ReturnObject(Make({{L"Open", [app](const Call& inner) {
                                    // Open must receive the file name and exactly three
                                    // VARIANT_BOOL flags, in that order.
                                    inner.Expect(DISPATCH_METHOD, {VT_BSTR, VT_BOOL, VT_BOOL, VT_BOOL});
                                    app->OpenPresentation(Narrow(inner.Argument(0).bstrVal),
                                                          inner.Argument(1).boolVal != VARIANT_FALSE,
                                                          inner.Argument(2).boolVal != VARIANT_FALSE,
                                                          inner.Argument(3).boolVal != VARIANT_FALSE);
                                  }}}));
       }},
      {L"ActivePresentation",
       [app](const Call& call) {
         call.Expect(DISPATCH_PROPERTYGET, {});
         // Each read wraps the app's current active presentation in a new object.
         call.ReturnObject(MakePresentation(app->ActivePresentation()));
       }},
      {L"Version",
       [app](const Call& call) {
         call.Expect(DISPATCH_PROPERTYGET, {});
         call.ReturnText(app->Version());
       }},
      {L"Quit",
       [app](const Call& call) {
         call.Expect(DISPATCH_METHOD, {});
         app->Quit();
       }},
  });
}

// One static factory for the process; its reference count is not tracked, and CreateInstance makes
// a new application for each call.
class ClassFactory : public IClassFactory {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override {
    if (id == IID_IUnknown || id == IID_IClassFactory) {
      *out = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // lives as long as the process
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // Aggregation is refused, since the objects have no outer-unknown handling.
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID id, void** out) override {
    *out = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    try {
      // One running application for every client until it quits, as with PowerPoint.
      IDispatch* application = MakeApplication(std::shared_ptr<PresentationApp>(applications_->Create()));
      // QueryInterface adds the client's reference and Release drops the creator's, so on success
      // the client holds the only one and on failure the object deletes itself.
      const HRESULT result = application->QueryInterface(id, out);
      application->Release();
      return result;
    } catch (const std::exception&) {
      return E_FAIL;
    }
  }
  // LockServer counts the same way as live objects, so an unlocked server with no objects quits.
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
    if (lock) {
      AddRefServer();
    } else {
      ReleaseServer();
    }
    return S_OK;
  }

 private:
  std::unique_ptr<PresentationAppFactory> applications_ = temberlo::presenter::CreateSimulatedAppFactory();
};

// With name null the key's default value is written; the size in bytes includes the terminating
// NUL, so a 5-character value takes 12 bytes.
bool SetKey(const std::wstring& key, const wchar_t* name, const std::wstring& value) {
  HKEY handle = nullptr;
  if (::RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle,
                        nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const LSTATUS status =
      ::RegSetValueExW(handle, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  ::RegCloseKey(handle);
  return status == ERROR_SUCCESS;
}

// Writes the ProgID's CLSID, the class's description, its ProgID back-link and its LocalServer32
// command, stopping at the first key that fails.
int Register() {
  wchar_t path[MAX_PATH];
  ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  const std::wstring class_key = std::wstring(L"CLSID\\") + kStandInClassText;
  const bool ok = SetKey(std::wstring(kProgId) + L"\\CLSID", nullptr, kStandInClassText) &&
                  SetKey(class_key, nullptr, L"Temberlo test stand-in for PowerPoint.Application") &&
                  SetKey(class_key + L"\\ProgID", nullptr, kProgId) &&
                  SetKey(class_key + L"\\LocalServer32", nullptr, std::wstring(L"\"") + path + L"\"");
  // The result is the process exit code: 0 when every key was written.
  return ok ? 0 : 1;
}

}  // namespace

// Runs in one of two modes chosen by the command line; anything else exits with 2.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR command_line, int) {
  const std::wstring arguments = command_line != nullptr ? command_line : L"";
  if (arguments.find(L"RegServer") != std::wstring::npos) return Register();
  if (arguments.find(L"Embedding") == std::wstring::npos) return 2;

  // Recorded before the class object exists, so ReleaseServer can never post to an unset thread.
  main_thread_id = ::GetCurrentThreadId();
  // A single-threaded apartment: calls from clients arrive as window messages on this thread,
  // handled by the loop below.
  if (FAILED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return 1;
  static ClassFactory factory;
  DWORD cookie = 0;
  // Registering suspended and then resuming makes the class available at one moment; multiple use
  // lets one registration serve every client.
  if (FAILED(::CoRegisterClassObject(kStandInClass, &factory, CLSCTX_LOCAL_SERVER,
                                     REGCLS_MULTIPLEUSE | REGCLS_SUSPENDED, &cookie)) ||
      FAILED(::CoResumeClassObjects())) {
    ::CoUninitialize();
    return 1;
  }
  MSG message;
  // GetMessageW returns 0 on WM_QUIT and -1 on error, so the loop ends on either.
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  ::CoRevokeClassObject(cookie);
  ::CoUninitialize();
  // The class object is revoked and COM shut down before the process exits with 0.
  return 0;
}
