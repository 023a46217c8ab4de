// The typed value that carries a remote operation's arguments and result, and its JSON text.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "service/records.h"

namespace temberlo {

struct NamedValue;

// A value together with its type: a flag, a 32-bit or 64-bit signed integer, a text (UTF-8), a
// sequence of values or a record of named fields in declaration order. A default value is empty.
class TypedValue {
 public:
  using Sequence = std::vector<TypedValue>;
  using Record = std::vector<NamedValue>;
  using Variant =
      std::variant<std::monostate, bool, std::int32_t, std::int64_t, std::string, Sequence, Record>;

  TypedValue() = default;

  // Named factories rather than converting constructors: a string literal must never become a flag.
  static TypedValue Flag(bool value);
  static TypedValue Int32(std::int32_t value);
  static TypedValue Int64(std::int64_t value);
  static TypedValue Text(std::string value);
  static TypedValue MakeSequence(Sequence elements);
  static TypedValue MakeRecord(Record fields);

  bool IsEmpty() const { return std::holds_alternative<std::monostate>(value_); }
  // The held value of type T, or nullptr when the value holds another type.
  template <typename T>
  const T* As() const {
    return std::get_if<T>(&value_);
  }
  const Variant& Value() const { return value_; }

 private:
  explicit TypedValue(Variant value) : value_(std::move(value)) {}

  Variant value_;
};

// One field of a record.
struct NamedValue {
  std::string name;
  TypedValue value;
};

inline TypedValue TypedValue::Flag(bool value) {
  return TypedValue(Variant(std::in_place_type<bool>, value));
}
inline TypedValue TypedValue::Int32(std::int32_t value) {
  return TypedValue(Variant(std::in_place_type<std::int32_t>, value));
}
inline TypedValue TypedValue::Int64(std::int64_t value) {
  return TypedValue(Variant(std::in_place_type<std::int64_t>, value));
}
inline TypedValue TypedValue::Text(std::string value) {
  return TypedValue(Variant(std::in_place_type<std::string>, std::move(value)));
}
inline TypedValue TypedValue::MakeSequence(Sequence elements) {
  return TypedValue(Variant(std::in_place_type<Sequence>, std::move(elements)));
}
inline TypedValue TypedValue::MakeRecord(Record fields) {
  return TypedValue(Variant(std::in_place_type<Record>, std::move(fields)));
}

// The JSON text of a value: no blank anywhere between tokens, record fields in declaration order,
// texts escaped (quotation mark, backslash, and every character below U+0020 as \u00XX). Text that is
// not valid UTF-8 has each malformed sequence replaced by U+FFFD, so the result is always UTF-8.
std::string ValueToJSON(const TypedValue& value);

// The results of the remote operations as typed values. Field names and order are the records'.
TypedValue ToTypedValue(bool value);
TypedValue ToTypedValue(std::int32_t value);
TypedValue ToTypedValue(std::int64_t value);
TypedValue ToTypedValue(std::string value);
TypedValue ToTypedValue(const TUserRec& value);  // UserPass is always answered empty
TypedValue ToTypedValue(const TPresRecord& value);
TypedValue ToTypedValue(const TSettsRec& value);
TypedValue ToTypedValue(const TFileRec& value);
TypedValue ToTypedValue(const TFileUploadProgressRec& value);

template <typename T>
TypedValue ToTypedValue(const std::vector<T>& elements) {
  TypedValue::Sequence sequence;
  sequence.reserve(elements.size());
  for (const T& element : elements) sequence.push_back(ToTypedValue(element));
  return TypedValue::MakeSequence(std::move(sequence));
}

}  // namespace temberlo
