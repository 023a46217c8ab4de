/*
 * Checks how an upload request's headers are read: the announced body size from the Content-Length
 * text, and the boundary from a multipart/form-data Content-Type.
 */
#include "upload/post_stream.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace temberlo {
namespace {

// Zero stands for an unknown size: empty text, a sign, hex, trailing characters or a value above
// the largest 32-bit signed number all give 0, while leading spaces are skipped.
TEST(PostStreamTest, AnnouncedBodySize) {
  const struct {
    const char* header;
    std::int64_t size;
  } cases[] = {
      {.header = "", .size = 0},
      {.header = "1234", .size = 1234},
      {.header = "2147483647", .size = 2147483647},
      {.header = "2147483648", .size = 0},  // beyond 32 bits: unknown
      {.header = "-5", .size = 0},
      {.header = "12abc", .size = 0},
      {.header = "0x10", .size = 0},
      {.header = " 42", .size = 42},
  };
  for (const auto& c : cases) EXPECT_EQ(AnnouncedBodySize(c.header), c.size) << '"' << c.header << '"';
}

// The media type and the parameter name compare in any case, and the boundary is everything after
// the first boundary=, with quotes and later parameters included; another media type, no boundary
// or an empty one gives nothing.
TEST(PostStreamTest, MultipartBoundary) {
  const struct {
    const char* content_type;
    std::optional<std::string> boundary;
  } cases[] = {
      {.content_type = "multipart/form-data; boundary=----WebKitFormBoundaryx7",
       .boundary = "----WebKitFormBoundaryx7"},
      {.content_type = "Multipart/Form-Data; boundary=XyZ", .boundary = "XyZ"},
      {.content_type = "multipart/form-data; BOUNDARY=XyZ", .boundary = "XyZ"},
      {.content_type = "multipart/form-data; boundary=\"XyZ\"", .boundary = "\"XyZ\""},
      {.content_type = "multipart/form-data; boundary=XyZ; charset=utf-8", .boundary = "XyZ; charset=utf-8"},
      {.content_type = "multipart/form-data; boundary=a; boundary=b", .boundary = "a; boundary=b"},
      {.content_type = "multipart/form-data", .boundary = std::nullopt},
      {.content_type = "multipart/form-data; boundary=", .boundary = std::nullopt},
      {.content_type = "application/x-www-form-urlencoded", .boundary = std::nullopt},
      {.content_type = "multipart/mixed; boundary=XyZ", .boundary = std::nullopt},
      {.content_type = "", .boundary = std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MultipartBoundary(c.content_type), c.boundary) << c.content_type;
  }
  EXPECT_TRUE(IsMultipartFormData("MULTIPART/FORM-DATA"));
  EXPECT_FALSE(IsMultipartFormData("text/plain"));
}

}  // namespace
}  // namespace temberlo
