// Slide pictures where fontconfig finds no font at all (this test runs with an empty configuration):
// the picture is still made and still shows the slide number.
#include <cairo.h>
#include <gtest/gtest.h>

#include <string>

#include "presenter/simulated/slide_image.h"

namespace temberlo::presenter {
namespace {

TEST(SlideImageWithoutFonts, StillDrawsTheNumber) {
  std::string png = RenderSlidePng(3, 5, "A title nobody can read");
  struct Reader {
    const std::string* data;
    size_t at = 0;
  } reader{&png};
  auto read = [](void* closure, unsigned char* out, unsigned int length) {
    auto* r = static_cast<Reader*>(closure);
    if (r->at + length > r->data->size()) return CAIRO_STATUS_READ_ERROR;
    r->data->copy(reinterpret_cast<char*>(out), length, r->at);
    r->at += length;
    return CAIRO_STATUS_SUCCESS;
  };
  cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(read, &reader);
  ASSERT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
  EXPECT_EQ(cairo_image_surface_get_width(surface), kSlideImageWidth);
  EXPECT_EQ(cairo_image_surface_get_height(surface), kSlideImageHeight);
  // The number's colour fills a good part of the middle band.
  const int stride = cairo_image_surface_get_stride(surface);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  int number_pixels = 0;
  for (int y = 150; y < 400; ++y) {
    const auto* row = reinterpret_cast<const unsigned*>(data + y * stride);
    for (int x = 0; x < kSlideImageWidth; ++x) {
      const unsigned pixel = row[x];
      const bool blue = (pixel >> 16 & 0xFF) < 70 && (pixel >> 8 & 0xFF) < 110 && (pixel & 0xFF) > 130;
      number_pixels += blue ? 1 : 0;
    }
  }
  EXPECT_GT(number_pixels, 300);
  cairo_surface_destroy(surface);
}

}  // namespace
}  // namespace temberlo::presenter
