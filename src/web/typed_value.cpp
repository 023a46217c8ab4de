/*
 * Builds the JSON text of typed values and turns the service's records into typed values.
 * AppendJson visits the held alternative and recurses through sequences and records, so nesting of
 * any depth comes out as one unbroken string. Every text and field name passes through
 * AppendEscaped, which runs SanitizeUtf8 over it first. The ToTypedValue overloads fix each
 * record's field names and order, and the user record is always answered with an empty password.
 */
#include "web/typed_value.h"

#include <type_traits>

#include "base/text.h"

namespace temberlo {

namespace {

void AppendEscaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '"';
  for (const char c : SanitizeUtf8(text)) {
    // The cast matters where char is signed: a byte such as 0xC3 would compare below 0x20 as a
    // negative char and be escaped wrongly.
    const auto code = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (code < 0x20) {
      out += "\\u00";
      out += kHex[code >> 4];
      out += kHex[code & 0x0F];
    } else {
      out += c;
    }
  }
  out += '"';
}

void AppendJson(std::string& out, const TypedValue& value) {
  std::visit(
      [&out](const auto& held) {
        using T = std::decay_t<decltype(held)>;
        if constexpr (std::is_same_v<T, bool>) {
          out += held ? "true" : "false";
        } else if constexpr (std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::int64_t>) {
          // std::to_string writes plain decimal with a leading minus and no exponent, e.g. -1 as
          // "-1".
          out += std::to_string(held);
        } else if constexpr (std::is_same_v<T, std::string>) {
          AppendEscaped(out, held);
        } else if constexpr (std::is_same_v<T, TypedValue::Sequence>) {
          out += '[';
          for (std::size_t i = 0; i < held.size(); ++i) {
            // Commas go only between elements, so an empty sequence gives "[]".
            if (i > 0) out += ',';
            AppendJson(out, held[i]);
          }
          out += ']';
        } else if constexpr (std::is_same_v<T, TypedValue::Record>) {
          out += '{';
          for (std::size_t i = 0; i < held.size(); ++i) {
            if (i > 0) out += ',';
            // Field names are escaped like texts and written in the record's vector order.
            AppendEscaped(out, held[i].name);
            out += ':';
            AppendJson(out, held[i].value);
          }
          out += '}';
        } else {
          // Any alternative later added to the variant fails to compile here until it gets its own
          // branch.
          static_assert(std::is_same_v<T, std::monostate>);
          out += "null";
        }
      },
      value.Value());
}

}  // namespace

std::string ValueToJSON(const TypedValue& value) {
  std::string out;
  AppendJson(out, value);
  return out;
}

TypedValue ToTypedValue(bool value) { return TypedValue::Flag(value); }
TypedValue ToTypedValue(std::int32_t value) { return TypedValue::Int32(value); }
TypedValue ToTypedValue(std::int64_t value) { return TypedValue::Int64(value); }
TypedValue ToTypedValue(std::string value) { return TypedValue::Text(std::move(value)); }

TypedValue ToTypedValue(const TUserRec& value) {
  // A stored password never leaves the service, whatever the record holds.
  return TypedValue::MakeRecord({{"UserName", TypedValue::Text(value.UserName)},
                                 {"UserPass", TypedValue::Text("")},
                                 {"UserIsAdmin", TypedValue::Flag(value.UserIsAdmin)}});
}

TypedValue ToTypedValue(const TPresRecord& value) {
  return TypedValue::MakeRecord({{"PresName", TypedValue::Text(value.PresName)},
                                 {"CurrUser", TypedValue::Text(value.CurrUser)},
                                 {"SlideCount", TypedValue::Int32(value.SlideCount)},
                                 {"CurrSlide", TypedValue::Int32(value.CurrSlide)},
                                 {"CurrClick", TypedValue::Int32(value.CurrClick)},
                                 {"ClickCount", TypedValue::Int32(value.ClickCount)}});
}

TypedValue ToTypedValue(const TSettsRec& value) {
  return TypedValue::MakeRecord({{"AllowWinAuth", TypedValue::Flag(value.AllowWinAuth)},
                                 {"ServerPort", TypedValue::Int32(value.ServerPort)}});
}

TypedValue ToTypedValue(const TFileRec& value) {
  return TypedValue::MakeRecord({{"filename", TypedValue::Text(value.filename)},
                                 {"filesize", TypedValue::Int64(value.filesize)},
                                 {"filetime", TypedValue::Text(value.filetime)}});
}

TypedValue ToTypedValue(const TFileUploadProgressRec& value) {
  return TypedValue::MakeRecord(
      {{"uSize", TypedValue::Int64(value.uSize)}, {"fSize", TypedValue::Int64(value.fSize)}});
}

}  // namespace temberlo
