// Late-bound COM automation: members called by name through IDispatch, and failures raised as
// std::runtime_error with the component's message (or, where the system has no text for a COM code,
// one of our own).
#pragma once

#include <oaidl.h>
#include <windows.h>

#include <initializer_list>
#include <string>

namespace temberlo::presenter::powerpoint {

// An argument of a call, as automation passes it.
struct Argument {
  enum class Kind { kBool, kInt, kIntByReference, kText };
  static Argument Bool(bool value) { return {Kind::kBool, value ? 1 : 0, {}}; }
  static Argument Int(int value) { return {Kind::kInt, value, {}}; }
  // A 32-bit integer passed by reference (VT_I4 | VT_BYREF).
  static Argument IntByReference(int value) { return {Kind::kIntByReference, value, {}}; }
  // Wide text (a BSTR) from UTF-8.
  static Argument Text(std::string utf8) { return {Kind::kText, 0, std::move(utf8)}; }

  Kind kind;
  int number;
  std::string text;
};

// An owned VARIANT, the result of a call.
class Variant {
 public:
  Variant() { ::VariantInit(&value_); }
  ~Variant() { ::VariantClear(&value_); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;

  VARIANT* get() { return &value_; }
  // The value converted as automation converts it; throws, naming `member`, when it cannot be.
  int ToInt(const char* member) const;
  std::string ToText(const char* member) const;
  // Takes the object out of a VT_DISPATCH result (nullptr for anything else).
  IDispatch* TakeObject();

 private:
  VARIANT value_;
};

class DispatchObject {
 public:
  DispatchObject() = default;
  explicit DispatchObject(IDispatch* adopted) : object_(adopted) {}  // takes over one reference
  ~DispatchObject() { Reset(); }
  DispatchObject(const DispatchObject&) = delete;
  DispatchObject& operator=(const DispatchObject&) = delete;
  DispatchObject(DispatchObject&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  DispatchObject& operator=(DispatchObject&& other) noexcept;

  // Creates the object registered under `prog_id` (a local server or an in-process one). On failure
  // the text is the system's message.
  static DispatchObject Create(const std::wstring& prog_id);

  explicit operator bool() const { return object_ != nullptr; }
  void Reset();

  // Calls a method, or reads a property, by name; arguments in the order the member lists them.
  void Call(const wchar_t* name, std::initializer_list<Argument> arguments = {}) const;
  int GetInt(const wchar_t* name, std::initializer_list<Argument> arguments = {}) const;
  std::string GetText(const wchar_t* name, std::initializer_list<Argument> arguments = {}) const;
  // A property or method result that is itself an object; fails when it is not one.
  DispatchObject Object(const wchar_t* name, std::initializer_list<Argument> arguments = {}) const;
  void Put(const wchar_t* name, const Argument& value) const;

 private:
  void Invoke(const wchar_t* name, WORD flags, std::initializer_list<Argument> arguments,
              Variant* result) const;

  IDispatch* object_ = nullptr;
};

// The text for a failed HRESULT: the system's message where it has one, else our own; the code in
// hexadecimal when neither knows it.
std::string ComErrorText(HRESULT result);

}  // namespace temberlo::presenter::powerpoint
