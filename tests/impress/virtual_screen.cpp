// Reading Xvfb's frame buffer file (X window dump format) and writing it with cairo; the keyboard
// focus through Xlib.
#include "virtual_screen.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace temberlo::testing {
namespace {

// The fields of the dump's header that matter here, by their position among its 32-bit numbers.
enum HeaderField {
  // The header size is counted in bytes and marks where the colour map begins. kFieldCount is how
  // many 32-bit numbers are read, so any file shorter than 100 bytes is refused.
  kHeaderSize = 0,
  kPixmapFormat = 2,
  kWidth = 4,
  kHeight = 5,
  kByteOrder = 7,
  kBitsPerPixel = 11,
  kBytesPerLine = 12,
  kRedMask = 14,
  kGreenMask = 15,
  kBlueMask = 16,
  kColourCount = 19,
  kFieldCount = 25,
};

// The header stores its numbers with the most significant byte first; for example, the bytes 00 00
// 01 e0 give 480.
std::uint32_t BigEndian(const unsigned char* bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 |
         bytes[3];
}

// Shifts the masked bits down to bit 0: with mask 0x00ff0000 the shift is 16, so pixel 0x001f6fb4
// gives 0x1f. A zero mask must return early, because the loop below searches for a set bit.
std::uint8_t Channel(std::uint32_t pixel, std::uint32_t mask) {
  if (mask == 0) return 0;
  int shift = 0;
  while (((mask >> shift) & 1) == 0) ++shift;
  return static_cast<std::uint8_t>((pixel & mask) >> shift);
}

}  // namespace

std::optional<ScreenPicture> CaptureScreen() {
  const char* path = std::getenv("TEMBERLO_TEST_SCREEN");
  if (path == nullptr) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  // The loop also appends the last, shorter chunk: read fails on it, but gcount still reports how
  // many bytes arrived.
  char buffer[1 << 16];
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
  if (bytes.size() < kFieldCount * 4) return std::nullopt;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::array<std::uint32_t, kFieldCount> header{};
  for (int i = 0; i < kFieldCount; ++i) header[static_cast<std::size_t>(i)] = BigEndian(data + 4 * i);
  const auto field = [&](HeaderField f) { return header[static_cast<std::size_t>(f)]; };
  // Only what Xvfb writes for a 24-bit screen: a Z pixmap of 32-bit pixels.
  if (field(kPixmapFormat) != 2 || field(kBitsPerPixel) != 32) return std::nullopt;
  // Pixels start after the header and after the colour map, which has 12 bytes per entry.
  const std::size_t start = field(kHeaderSize) + std::size_t{field(kColourCount)} * 12;
  // Rows are located by the header's bytes per line rather than by width times 4, because a line
  // may be padded.
  const std::size_t line = field(kBytesPerLine);
  ScreenPicture picture;
  picture.width = static_cast<int>(field(kWidth));
  picture.height = static_cast<int>(field(kHeight));
  // Refuses a file that lacks the full pixel area, so the reads below stay inside `bytes`.
  if (bytes.size() < start + line * static_cast<std::size_t>(picture.height)) return std::nullopt;
  picture.pixels.reserve(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y) {
    const unsigned char* row = data + start + line * static_cast<std::size_t>(y);
    for (int x = 0; x < picture.width; ++x) {
      const unsigned char* p = row + 4 * x;
      // Byte order 0 means the least significant byte comes first: the bytes b4 6f 1f 00 make
      // 0x001f6fb4.
      const std::uint32_t pixel = field(kByteOrder) == 0
                                      ? std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                            std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24
                                      : BigEndian(p);
      picture.pixels.push_back(Rgb{.red = Channel(pixel, field(kRedMask)),
                                   .green = Channel(pixel, field(kGreenMask)),
                                   .blue = Channel(pixel, field(kBlueMask))});
    }
  }
  return picture;
}

void WritePng(const ScreenPicture& picture, const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  // In cairo's RGB24 format, each pixel is one native 32-bit word: red in bits 16 to 23, green in
  // bits 8 to 15, blue in bits 0 to 7, and the top byte unused.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width, picture.height);
  // The flush before writing into the surface's memory, and the mark_dirty call after it, are
  // cairo's rule for direct pixel access.
  cairo_surface_flush(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < picture.height; ++y) {
    // Rows are stepped by cairo's stride, which may exceed width times 4.
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(stride) * y);
    for (int x = 0; x < picture.width; ++x) {
      const Rgb c = picture.At(x, y);
      row[x] = std::uint32_t{c.red} << 16 | std::uint32_t{c.green} << 8 | c.blue;
    }
  }
  cairo_surface_mark_dirty(surface);
  const cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
  // The surface is destroyed before any throw, so a failed write does not keep it.
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error("cannot write " + path.string() + ": " + cairo_status_to_string(status));
  }
}

bool ResetKeyboardFocus() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  // PointerRoot makes the focus follow the pointer. XSync makes the request reach the server
  // before the connection closes.
  XSetInputFocus(display, PointerRoot, RevertToPointerRoot, CurrentTime);
  XSync(display, False);
  XCloseDisplay(display);
  return true;
}

std::string FocusedWindowName() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return "";
  Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  std::string name;
  // The name may sit on the focused window or on one of its parents.
  for (Window window = focus; window != None && window != PointerRoot && name.empty();) {
    char* text = nullptr;
    if (XFetchName(display, window, &text) != 0 && text != nullptr) {
      name = text;
      XFree(text);
    }
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) break;
    if (children != nullptr) XFree(children);
    // The walk stops below the root, so the root window's own name is never returned.
    window = parent == root ? None : parent;
  }
  XCloseDisplay(display);
  return name;
}

std::filesystem::path TestOutputFolder() {
  const char* folder = std::getenv("TEMBERLO_TEST_OUTPUT");
  // An empty variable counts as unset.
  if (folder != nullptr && *folder != '\0') return folder;
  return std::filesystem::current_path() / "test-output" / "impress";
}

}  // namespace temberlo::testing
