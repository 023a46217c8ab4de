/*
 * Checks ValueToJSON, which turns a TypedValue tree into JSON text, first over every kind of value
 * and then over the service's own records after ToTypedValue has converted them. Each case pairs a
 * value with the exact text expected, so escaping, integer range, field order and the handling of
 * invalid UTF-8 are fixed byte for byte.
 */
#include "web/typed_value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

namespace temberlo {
namespace {

using TV = TypedValue;

// One table row: a label printed on failure, the value, and the exact JSON expected.
struct JsonCase {
  const char* what;
  TypedValue value;
  std::string json;
};

TEST(ValueToJSON, EncodesEveryKind) {
  const JsonCase cases[] = {
      {.what = "true", .value = TV::Flag(true), .json = "true"},
      {.what = "false", .value = TV::Flag(false), .json = "false"},
      {.what = "zero", .value = TV::Int32(0), .json = "0"},
      {.what = "negative", .value = TV::Int32(-1), .json = "-1"},
      {.what = "int32 min",
       .value = TV::Int32(std::numeric_limits<std::int32_t>::min()),
       .json = "-2147483648"},
      {.what = "int64 max",
       .value = TV::Int64(std::numeric_limits<std::int64_t>::max()),
       .json = "9223372036854775807"},
      {.what = "int64 min",
       .value = TV::Int64(std::numeric_limits<std::int64_t>::min()),
       .json = "-9223372036854775808"},
      {.what = "plain text", .value = TV::Text("Ok"), .json = "\"Ok\""},
      {.what = "empty text", .value = TV::Text(""), .json = "\"\""},
      {.what = "quote and backslash", .value = TV::Text(R"(a"b\c)"), .json = R"("a\"b\\c")"},
      {.what = "control characters",
       .value = TV::Text(std::string("\x00\t\n\x1f ", 5)),
       .json = R"("\u0000\u0009\u000A\u001F ")"},
      {.what = "slash and DEL stay", .value = TV::Text("/\x7f"), .json = "\"/\x7f\""},
      {.what = "UTF-8 stays",
       .value = TV::Text("\xC3\xA9\xD0\x96\xF0\x9F\x98\x80"),
       .json = "\"\xC3\xA9\xD0\x96\xF0\x9F\x98\x80\""},
      {.what = "malformed UTF-8 replaced",
       .value = TV::Text("a\xFF"
                         "b\xC3"),
       .json = "\"a\xEF\xBF\xBD"
               "b\xEF\xBF\xBD\""},
      {.what = "empty value", .value = TV(), .json = "null"},
      {.what = "empty sequence", .value = TV::MakeSequence({}), .json = "[]"},
      {.what = "empty record", .value = TV::MakeRecord({}), .json = "{}"},
      {.what = "sequence",
       .value = TV::MakeSequence({TV::Int32(1), TV::Text("x"), TV(), TV::Flag(false)}),
       .json = R"([1,"x",null,false])"},
      {.what = "nested",
       .value = TV::MakeRecord(
           {{"b", TV::MakeSequence({TV::MakeRecord({{"q\"", TV::Int64(-7)}}), TV::MakeSequence({})})},
            {"a", TV::MakeRecord({})}}),
       .json = R"({"b":[{"q\"":-7},[]],"a":{}})"},
  };
  for (const auto& c : cases) {
    const std::string json = ValueToJSON(c.value);
    EXPECT_EQ(json, c.json) << c.what;
    // Beyond matching the exact text, the output must also be accepted by a JSON parser, which
    // catches a table entry that is itself not valid JSON.
    EXPECT_TRUE(nlohmann::json::accept(json)) << c.what << ": " << json;
  }
}

// Field names and their order come from the conversion of each record; uSize is 5000000000, above
// the 32-bit range, so it must travel as a 64-bit integer, and fSize keeps its -1.
TEST(ValueToJSON, EncodesTheServiceRecordsWithTheirFieldNamesInOrder) {
  struct Case {
    TypedValue value;
    std::string json;
  } const cases[] = {
      {ToTypedValue(TSettsRec{}), R"({"AllowWinAuth":false,"ServerPort":8081})"},
      {ToTypedValue(TPresRecord{}),
       R"({"PresName":"none","CurrUser":"","SlideCount":0,"CurrSlide":-1,"CurrClick":0,"ClickCount":0})"},
      {ToTypedValue(TFileUploadProgressRec{.uSize = 5'000'000'000, .fSize = -1}),
       R"({"uSize":5000000000,"fSize":-1})"},
      {ToTypedValue(Tfra{{.filename = "a \"b\".pptx", .filesize = 3, .filetime = "2024-01-02 03:04"}}),
       R"([{"filename":"a \"b\".pptx","filesize":3,"filetime":"2024-01-02 03:04"}])"},
      {ToTypedValue(Tfra{}), "[]"},
      {ToTypedValue(Tca{3, -2}), "[3,-2]"},
      // A stored password never reaches an answer, whatever the record holds.
      {ToTypedValue(Tulist{{.UserName = "admin", .UserPass = "$argon2id$secret", .UserIsAdmin = true},
                           {.UserName = "bob", .UserPass = "clear", .UserIsAdmin = false}}),
       R"([{"UserName":"admin","UserPass":"","UserIsAdmin":true},{"UserName":"bob","UserPass":"","UserIsAdmin":false}])"},
  };
  // Comparing the whole text also shows that every UserPass is emptied before encoding, whether it
  // held a hash or clear text.
  for (const auto& c : cases) EXPECT_EQ(ValueToJSON(c.value), c.json);
}

}  // namespace
}  // namespace temberlo
