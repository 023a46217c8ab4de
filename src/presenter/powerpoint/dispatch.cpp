/*
 * Calls COM automation members by name. DispatchObject holds one IDispatch reference and resolves
 * a name to a DISPID on each call. It passes the caller's Arguments to Invoke through an
 * ArgumentList and receives the result in a Variant, which GetInt, GetText and Object convert or
 * take an object from. Every failure becomes a std::runtime_error: a component exception gives its
 * own description, and other failed codes go through ComErrorText (system text, then OwnText, then
 * hex).
 */
#include "presenter/powerpoint/dispatch.h"

#include <objbase.h>
#include <oleauto.h>

#include <cstdio>
#include <cwchar>
#include <stdexcept>
#include <vector>

#include "platform/win32/wide_text.h"

namespace temberlo::presenter::powerpoint {

namespace {

std::wstring Widen(const std::string& utf8) { return platform::win32::Widen(utf8); }

std::string Narrow(const wchar_t* text, std::size_t length) {
  return text == nullptr ? std::string() : platform::win32::Narrow(std::wstring_view(text, length));
}

// A null BSTR yields an empty string; otherwise its stored length is used, so the text is not cut
// at an embedded zero.
std::string Narrow(BSTR text) { return Narrow(text, text == nullptr ? 0 : ::SysStringLen(text)); }

// Texts for the COM codes that the system's message table may lack (wine's has none of them).
const char* OwnText(HRESULT result) {
  // ComErrorText consults this only after the system's message table gave no text; an unlisted
  // code yields nullptr, which sends it on to the hexadecimal fallback.
  switch (static_cast<unsigned long>(result)) {
    case 0x800401F3:
      return "Invalid class string";
    case 0x80040154:
      return "Class not registered";
    case 0x800401F0:
      return "CoInitialize has not been called.";
    case 0x80080005:
      return "Server execution failed";
    case 0x80004002:
      return "No such interface supported";
    case 0x80004005:
      return "Unspecified error";
    case 0x80020003:
      return "Member not found.";
    case 0x80020004:
      return "Parameter not found.";
    case 0x80020005:
      return "Type mismatch.";
    case 0x80020006:
      return "Unknown name.";
    case 0x80020009:
      return "Exception occurred.";
    case 0x8002000A:
      return "Out of present range.";
    case 0x8002000B:
      return "Invalid index.";
    case 0x8002000E:
      return "Invalid number of parameters.";
    case 0x80010001:
      return "Call was rejected by callee.";
    case 0x80010108:
      return "The object invoked has disconnected from its clients.";
    case 0x8001010A:
      return "The message filter indicated that the application is busy.";
    default:
      return nullptr;
  }
}

[[noreturn]] void Fail(const std::string& text) { throw std::runtime_error(text); }

// The variants of the arguments, last argument first as Invoke wants them. Owns the texts.
class ArgumentList {
 public:
  // Both vectors are sized once here and never resized, so the pointers stored in by-reference
  // variants stay valid for the list's life.
  explicit ArgumentList(std::initializer_list<Argument> arguments)
      : variants_(arguments.size()), referenced_(arguments.size()) {
    std::size_t index = arguments.size();
    std::size_t position = 0;
    for (const Argument& argument : arguments) {
      // Arguments fill the array from its end: for (a, b, c) the variants become [c, b, a], the
      // order IDispatch::Invoke expects.
      VARIANTARG& variant = variants_[--index];
      ::VariantInit(&variant);
      switch (argument.kind) {
        case Argument::Kind::kBool:
          variant.vt = VT_BOOL;
          variant.boolVal = argument.number != 0 ? VARIANT_TRUE : VARIANT_FALSE;
          break;
        case Argument::Kind::kInt:
          variant.vt = VT_I4;
          variant.lVal = argument.number;
          break;
        case Argument::Kind::kIntByReference:
          // The integer lives in referenced_ at the argument's own position and the variant points
          // at it; the callee may write through it, but nothing here reads it back.
          referenced_[position] = argument.number;
          variant.vt = VT_I4 | VT_BYREF;
          variant.plVal = &referenced_[position];
          break;
        case Argument::Kind::kText: {
          const std::wstring wide = Widen(argument.text);
          variant.vt = VT_BSTR;
          variant.bstrVal = ::SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
          if (variant.bstrVal == nullptr) Fail("Out of memory");
          break;
        }
      }
      ++position;
    }
  }
  ~ArgumentList() {
    for (auto& variant : variants_) {
      if (variant.vt == VT_BSTR) ::VariantClear(&variant);
    }
  }
  ArgumentList(const ArgumentList&) = delete;
  ArgumentList& operator=(const ArgumentList&) = delete;

  VARIANTARG* data() { return variants_.empty() ? nullptr : variants_.data(); }
  UINT size() const { return static_cast<UINT>(variants_.size()); }

 private:
  std::vector<VARIANTARG> variants_;
  std::vector<LONG> referenced_;  // the integers passed by reference; never reallocated
};

// The component's own message of a failed call, else the system's or ours for the code.
std::string ExceptionText(EXCEPINFO& exception, HRESULT result) {
  // A component may defer filling the record; the callback must run before its description and
  // code are read.
  if (exception.pfnDeferredFillIn != nullptr) exception.pfnDeferredFillIn(&exception);
  std::string text = Narrow(exception.bstrDescription);
  // The component's own scode is preferred; when it is zero, the call's status is reported
  // instead.
  const HRESULT code = exception.scode != 0 ? exception.scode : result;
  ::SysFreeString(exception.bstrSource);
  ::SysFreeString(exception.bstrDescription);
  ::SysFreeString(exception.bstrHelpFile);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  // Trailing line breaks were trimmed above, so a description made only of line breaks counts as
  // empty and the code's text is used.
  return text.empty() ? ComErrorText(code) : text;
}

}  // namespace

std::string ComErrorText(HRESULT result) {
  wchar_t* buffer = nullptr;
  // ALLOCATE_BUFFER makes the system allocate the text and store its address in buffer, hence the
  // pointer to the pointer and the LocalFree. On failure, length is 0 and the text stays empty.
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(result), 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string text = Narrow(buffer, length);
  if (buffer != nullptr) ::LocalFree(buffer);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  if (!text.empty()) return text;
  if (const char* own = OwnText(result)) return own;
  char fallback[64];
  // Eight uppercase hex digits, zero padded: a code 0x1234 would read "Automation error 00001234".
  std::snprintf(fallback, sizeof fallback, "Automation error %08lX", static_cast<unsigned long>(result));
  return fallback;
}

int Variant::ToInt(const char* member) const {
  VARIANT converted;
  ::VariantInit(&converted);
  // LOCALE_INVARIANT keeps conversions between numbers and text independent of the user's regional
  // settings; the source variant is only read.
  const HRESULT result =
      ::VariantChangeTypeEx(&converted, const_cast<VARIANT*>(&value_), LOCALE_INVARIANT, 0, VT_I4);
  if (FAILED(result)) Fail(std::string(member) + ": " + ComErrorText(result));
  return converted.lVal;
}

std::string Variant::ToText(const char* member) const {
  VARIANT converted;
  ::VariantInit(&converted);
  const HRESULT result =
      ::VariantChangeTypeEx(&converted, const_cast<VARIANT*>(&value_), LOCALE_INVARIANT, 0, VT_BSTR);
  if (FAILED(result)) Fail(std::string(member) + ": " + ComErrorText(result));
  std::string text = Narrow(converted.bstrVal);
  ::VariantClear(&converted);
  return text;
}

IDispatch* Variant::TakeObject() {
  if (value_.vt != VT_DISPATCH || value_.pdispVal == nullptr) return nullptr;
  IDispatch* object = value_.pdispVal;
  // The variant is emptied, so its destructor's VariantClear does not release the reference the
  // caller now owns.
  value_.vt = VT_EMPTY;
  value_.pdispVal = nullptr;
  return object;
}

DispatchObject& DispatchObject::operator=(DispatchObject&& other) noexcept {
  if (this != &other) {
    // The held reference is released before the other one is adopted, and the source is left empty
    // so only one object releases it.
    Reset();
    object_ = other.object_;
    other.object_ = nullptr;
  }
  return *this;
}

void DispatchObject::Reset() {
  if (object_ != nullptr) object_->Release();
  object_ = nullptr;
}

DispatchObject DispatchObject::Create(const std::wstring& prog_id) {
  CLSID class_id;
  // The ProgID is resolved to a class ID first; a missing registration and a failed creation both
  // surface as the system's text for the code.
  HRESULT result = ::CLSIDFromProgID(prog_id.c_str(), &class_id);
  if (FAILED(result)) Fail(ComErrorText(result));
  IDispatch* object = nullptr;
  result = ::CoCreateInstance(class_id, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IDispatch,
                              reinterpret_cast<void**>(&object));
  if (FAILED(result)) Fail(ComErrorText(result));
  return DispatchObject(object);
}

void DispatchObject::Invoke(const wchar_t* name, WORD flags, std::initializer_list<Argument> arguments,
                            Variant* result) const {
  if (object_ == nullptr) Fail("The automation object is not assigned");
  DISPID member = DISPID_UNKNOWN;
  LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
  const std::string member_name = Narrow(name, std::wcslen(name));
  // An unknown name fails with the member's own name rather than the COM code, which makes the
  // message readable for callers.
  HRESULT status = object_->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &member);
  if (FAILED(status)) Fail("Method '" + member_name + "' not supported by automation object");

  ArgumentList list(arguments);
  DISPPARAMS parameters{list.data(), nullptr, list.size(), 0};
  DISPID put = DISPID_PROPERTYPUT;
  // IDispatch::Invoke requires a property put to name its value DISPID_PROPERTYPUT as the one
  // named argument; methods and gets pass every argument positionally.
  if (flags == DISPATCH_PROPERTYPUT) {
    parameters.rgdispidNamedArgs = &put;
    parameters.cNamedArgs = 1;
  }
  EXCEPINFO exception{};
  UINT bad_argument = 0;
  status = object_->Invoke(member, IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters,
                           result != nullptr ? result->get() : nullptr, &exception, &bad_argument);
  // With DISP_E_EXCEPTION the component has described the failure in the exception record, so its
  // message is preferred over the code's text.
  if (status == DISP_E_EXCEPTION) Fail(ExceptionText(exception, status));
  if (FAILED(status)) Fail(ComErrorText(status));
}

void DispatchObject::Call(const wchar_t* name, std::initializer_list<Argument> arguments) const {
  Variant ignored;
  // Asking for method or property get lets one call serve either kind of member; any returned
  // value is still released by the Variant.
  Invoke(name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, arguments, &ignored);
}

int DispatchObject::GetInt(const wchar_t* name, std::initializer_list<Argument> arguments) const {
  Variant value;
  Invoke(name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, arguments, &value);
  // The member name is passed on so that a failed conversion reads "Count: " followed by the
  // conversion error's text.
  return value.ToInt(Narrow(name, std::wcslen(name)).c_str());
}

std::string DispatchObject::GetText(const wchar_t* name, std::initializer_list<Argument> arguments) const {
  Variant value;
  Invoke(name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, arguments, &value);
  return value.ToText(Narrow(name, std::wcslen(name)).c_str());
}

DispatchObject DispatchObject::Object(const wchar_t* name, std::initializer_list<Argument> arguments) const {
  Variant value;
  Invoke(name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, arguments, &value);
  IDispatch* object = value.TakeObject();
  if (object == nullptr) Fail(Narrow(name, std::wcslen(name)) + ": the automation object gave no object");
  return DispatchObject(object);
}

void DispatchObject::Put(const wchar_t* name, const Argument& value) const {
  Invoke(name, DISPATCH_PROPERTYPUT, {value}, nullptr);
}

}  // namespace temberlo::presenter::powerpoint
