// Draws the stand-in's slide pictures with cairo.
#include "presenter/simulated/slide_image.h"

#include <cairo.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace temberlo::presenter {
namespace {

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
  void operator()(cairo_t* context) const { cairo_destroy(context); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

constexpr double kMargin = 48;
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

void DrawBackground(cairo_t* cr) {
  cairo_pattern_t* gradient = cairo_pattern_create_linear(0, 0, 0, kSlideImageHeight);
  cairo_pattern_add_color_stop_rgb(gradient, 0, 0.98, 0.98, 1.0);
  cairo_pattern_add_color_stop_rgb(gradient, 1, 0.86, 0.89, 0.95);
  cairo_set_source(cr, gradient);
  cairo_paint(cr);
  cairo_pattern_destroy(gradient);
  cairo_set_source_rgb(cr, 0.16, 0.33, 0.6);
  cairo_rectangle(cr, 0, 0, kSlideImageWidth, 12);
  cairo_fill(cr);
  cairo_set_line_width(cr, 2);
  cairo_rectangle(cr, 1, 1, kSlideImageWidth - 2, kSlideImageHeight - 2);
  cairo_stroke(cr);
}

// Drops the last UTF-8 character of `text`.
void DropLastCharacter(std::string& text) {
  while (!text.empty()) {
    unsigned char last = static_cast<unsigned char>(text.back());
    text.pop_back();
    if ((last & 0xC0) != 0x80) break;
  }
}

// Draws `text` centred on the line at `baseline`, shrinking it down to `min_size` and then cutting it
// with an ellipsis until it fits between the margins.
void DrawCentredLine(cairo_t* cr, std::string text, double size, double min_size, double baseline) {
  const double room = kSlideImageWidth - 2 * kMargin;
  cairo_text_extents_t extents;
  cairo_set_font_size(cr, size);
  cairo_text_extents(cr, text.c_str(), &extents);
  while (extents.x_advance > room && size > min_size) {
    size = std::max(min_size, size * room / extents.x_advance);
    cairo_set_font_size(cr, size);
    cairo_text_extents(cr, text.c_str(), &extents);
  }
  bool cut = false;
  while (extents.x_advance > room && !text.empty() && cairo_status(cr) == CAIRO_STATUS_SUCCESS) {
    if (cut) text.resize(text.size() - kEllipsis.size());
    DropLastCharacter(text);
    text += kEllipsis;
    cut = true;
    cairo_text_extents(cr, text.c_str(), &extents);
  }
  cairo_move_to(cr, (kSlideImageWidth - extents.x_advance) / 2, baseline);
  cairo_show_text(cr, text.c_str());
}

// Draws the text of the picture; a failure of the font machinery leaves `cr` in an error state and
// nothing else.
void DrawText(cairo_t* cr, int number, int count, const std::string& title) {
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.15);
  if (!title.empty()) DrawCentredLine(cr, title, 44, 20, 140);
  cairo_set_source_rgb(cr, 0.16, 0.33, 0.6);
  DrawCentredLine(cr, std::to_string(number), 180, 40, 390);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_source_rgb(cr, 0.3, 0.3, 0.35);
  DrawCentredLine(cr, "Slide " + std::to_string(number) + " of " + std::to_string(count), 22, 12, 500);
}

// The slide number in seven-segment strokes, for machines without fonts.
void DrawStrokedNumber(cairo_t* cr, int number) {
  // Segments a..g as line ends on a 0..1 x 0..2 cell.
  static constexpr double kSegments[7][4] = {{0, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 1, 2}, {0, 2, 1, 2},
                                             {0, 1, 0, 2}, {0, 0, 0, 1}, {0, 1, 1, 1}};
  static constexpr unsigned char kDigits[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
  const std::string digits = std::to_string(number);
  const double cell = 60;
  const double gap = 30;
  const double width = static_cast<double>(digits.size()) * (cell + gap) - gap;
  double x = (kSlideImageWidth - width) / 2;
  const double y = (kSlideImageHeight - 2 * cell) / 2;
  cairo_set_source_rgb(cr, 0.16, 0.33, 0.6);
  cairo_set_line_width(cr, 12);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  for (char digit : digits) {
    if (digit < '0' || digit > '9') continue;
    unsigned char lit = kDigits[digit - '0'];
    for (int segment = 0; segment < 7; ++segment) {
      if ((lit & (1 << segment)) == 0) continue;
      const double* ends = kSegments[segment];
      cairo_move_to(cr, x + ends[0] * cell, y + ends[1] * cell);
      cairo_line_to(cr, x + ends[2] * cell, y + ends[3] * cell);
    }
    cairo_stroke(cr);
    x += cell + gap;
  }
}

cairo_status_t AppendToString(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::string RenderSlidePng(int number, int count, const std::string& title) {
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSlideImageWidth, kSlideImageHeight));
  {
    Context cr(cairo_create(surface.get()));
    DrawBackground(cr.get());
  }
  bool text_drawn;
  {
    // A context of its own: when the fonts fail, its error state does not spoil the picture.
    Context cr(cairo_create(surface.get()));
    DrawText(cr.get(), number, count, title);
    text_drawn = cairo_status(cr.get()) == CAIRO_STATUS_SUCCESS;
  }
  if (!text_drawn) {
    Context cr(cairo_create(surface.get()));
    DrawBackground(cr.get());
    DrawStrokedNumber(cr.get(), number);
  }
  cairo_surface_flush(surface.get());
  std::string png;
  cairo_status_t status = cairo_surface_write_to_png_stream(surface.get(), AppendToString, &png);
  if (status != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error(std::string("Cannot encode the slide image: ") + cairo_status_to_string(status));
  }
  return png;
}

}  // namespace temberlo::presenter

#if defined(__SANITIZE_ADDRESS__)
#define TEMBERLO_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TEMBERLO_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef TEMBERLO_ADDRESS_SANITIZER
// Fontconfig, which cairo asks for fonts, keeps a few allocations for the life of the process that
// the leak checker reports as lost. They are not ours; every program that draws slides links this.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
