// Draws the stand-in's slide pictures with GDI into a bitmap in memory and encodes it as PNG with
// zlib, for systems without cairo (the Windows build).
#include "presenter/simulated/slide_image.h"

#include <windows.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace temberlo::presenter {
namespace {

// Inset of the text box from the left and right edges, which leaves kSlideImageWidth - 2 * kMargin
// = 864 pixels for a line.
constexpr int kMargin = 48;

// Converts UTF-8 to UTF-16 for the wide GDI calls. The first MultiByteToWideChar call only
// measures, and the second fills a string of that length. A failed measure (size 0) yields an
// empty string rather than a negative length.
std::wstring Widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(std::max(size, 0)), L'\0');
  if (size > 0)
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

// A 32-bit top-down bitmap selected into a memory device context.
class Canvas {
 public:
  // The memory DC is made first because CreateDIBSection takes it. A negative height makes rows
  // run top-down, so pixel (x, y) sits at y * kSlideImageWidth + x. Any failure releases what was
  // made and throws, so a constructed Canvas always has a selected bitmap and a pixel pointer.
  Canvas() {
    dc_ = ::CreateCompatibleDC(nullptr);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kSlideImageWidth;
    info.bmiHeader.biHeight = -kSlideImageHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = ::CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dc_ == nullptr || bitmap_ == nullptr || bits == nullptr) {
      Release();
      throw std::runtime_error("Cannot encode the slide image: no drawing surface");
    }
    pixels_ = static_cast<std::uint32_t*>(bits);
    // The DC's original object is kept so Release can select it back before the DIB is deleted.
    previous_ = ::SelectObject(dc_, bitmap_);
  }
  ~Canvas() { Release(); }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // The DC is for GDI drawing calls. Direct pixel access goes through pixels(), which calls
  // GdiFlush first so that batched GDI drawing has landed in the bitmap.
  HDC dc() const { return dc_; }
  // 0x00RRGGBB per pixel, rows from the top.
  const std::uint32_t* pixels() const {
    ::GdiFlush();
    return pixels_;
  }
  std::uint32_t* pixels() {
    ::GdiFlush();
    return pixels_;
  }

 private:
  // Deselects the DIB before deleting it, since GDI does not delete a bitmap still selected into a
  // DC. It also runs from the constructor on partial failure, when any handle may still be null.
  void Release() {
    if (dc_ != nullptr && previous_ != nullptr) ::SelectObject(dc_, previous_);
    if (bitmap_ != nullptr) ::DeleteObject(bitmap_);
    if (dc_ != nullptr) ::DeleteDC(dc_);
    dc_ = nullptr;
    bitmap_ = nullptr;
  }
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  std::uint32_t* pixels_ = nullptr;
};

// A solid rectangle drawn with a throwaway brush; right and bottom are exclusive, as in RECT.
void FillRect(HDC dc, int left, int top, int right, int bottom, COLORREF colour) {
  const RECT rect{left, top, right, bottom};
  HBRUSH brush = ::CreateSolidBrush(colour);
  ::FillRect(dc, &rect, brush);
  ::DeleteObject(brush);
}

// The vertical gradient is written straight into the pixels, one colour per row, with t = y / 540
// and each channel rounded to 0..255. At y = 270, t = 0.5 and red is (0.98 + (0.86 - 0.98) * 0.5)
// * 255 + 0.5 = 235.1, stored as 235. GDI then adds a 12-pixel band on top and a 2-pixel frame on
// all four edges.
void DrawBackground(Canvas& canvas) {
  std::uint32_t* pixels = canvas.pixels();
  for (int y = 0; y < kSlideImageHeight; ++y) {
    const double t = static_cast<double>(y) / kSlideImageHeight;
    const auto channel = [t](double from, double to) {
      return static_cast<std::uint32_t>((from + (to - from) * t) * 255.0 + 0.5);
    };
    const std::uint32_t colour =
        (channel(0.98, 0.86) << 16) | (channel(0.98, 0.89) << 8) | channel(1.0, 0.95);
    std::fill(pixels + static_cast<std::ptrdiff_t>(y) * kSlideImageWidth,
              pixels + static_cast<std::ptrdiff_t>(y + 1) * kSlideImageWidth, colour);
  }
  const COLORREF blue = RGB(41, 84, 153);
  HDC dc = canvas.dc();
  FillRect(dc, 0, 0, kSlideImageWidth, 12, blue);
  FillRect(dc, 0, 0, kSlideImageWidth, 2, blue);
  FillRect(dc, 0, kSlideImageHeight - 2, kSlideImageWidth, kSlideImageHeight, blue);
  FillRect(dc, 0, 0, 2, kSlideImageHeight, blue);
  FillRect(dc, kSlideImageWidth - 2, 0, kSlideImageWidth, kSlideImageHeight, blue);
}

// A negative height asks GDI for a character height of `height` pixels rather than a cell height.
// The result is null when no font can be made.
HFONT MakeFont(int height, bool bold) {
  return ::CreateFontW(-height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY, VARIABLE_PITCH | FF_SWISS,
                       L"Arial");
}

// Draws `text` centred with its baseline at `baseline`, shrinking it down to `min_size` and then
// cutting it with an ellipsis until it fits between the margins. False when no font could draw it.
bool DrawCentredLine(HDC dc, const std::wstring& text, int size, int min_size, int baseline, bool bold,
                     COLORREF colour) {
  const int room = kSlideImageWidth - 2 * kMargin;
  HFONT font = MakeFont(size, bold);
  if (font == nullptr) return false;
  HGDIOBJ previous = ::SelectObject(dc, font);
  SIZE extent{};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &extent);
  // Shrinks once, in proportion to the overflow, using integer arithmetic: size 44 measuring 1200
  // pixels gives 44 * 864 / 1200 = 31, held at or above min_size. Whatever still overflows is cut
  // by DT_END_ELLIPSIS below.
  if (extent.cx > room && size > min_size) {
    size = std::max(min_size, size * room / static_cast<int>(extent.cx));
    ::SelectObject(dc, previous);
    ::DeleteObject(font);
    font = MakeFont(size, bold);
    if (font == nullptr) return false;
    previous = ::SelectObject(dc, font);
  }
  TEXTMETRICW metrics{};
  ::GetTextMetricsW(dc, &metrics);
  // The box's top is the baseline minus the ascent, so with DT_TOP the text's baseline lands on
  // `baseline`. Its sides are the margins that the ellipsis cuts against.
  RECT box{kMargin, baseline - metrics.tmAscent, kSlideImageWidth - kMargin, baseline + metrics.tmDescent};
  ::SetBkMode(dc, TRANSPARENT);
  ::SetTextColor(dc, colour);
  // A writable copy, since DrawTextW takes a non-const buffer.
  std::wstring line = text;
  const int drawn = ::DrawTextW(dc, line.data(), static_cast<int>(line.size()), &box,
                                DT_CENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS | DT_TOP);
  ::SelectObject(dc, previous);
  ::DeleteObject(font);
  // DrawTextW returns the height it drew, and 0 when it fails.
  return drawn != 0;
}

// The slide number in seven-segment strokes, for machines without fonts.
void DrawStrokedNumber(HDC dc, int number) {
  static constexpr int kSegments[7][4] = {{0, 0, 1, 0}, {1, 0, 1, 1}, {1, 1, 1, 2}, {0, 2, 1, 2},
                                          {0, 1, 0, 2}, {0, 0, 0, 1}, {0, 1, 1, 1}};
  static constexpr unsigned char kDigits[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
  const std::string digits = std::to_string(number);
  const int cell = 60;
  const int gap = 30;
  // n digits take n * 90 - 30 pixels. For 12 that is 150, so x starts at (960 - 150) / 2 = 405,
  // and y = (540 - 120) / 2 = 210 centres the 60 x 120 digit cell.
  const int width = static_cast<int>(digits.size()) * (cell + gap) - gap;
  int x = (kSlideImageWidth - width) / 2;
  const int y = (kSlideImageHeight - 2 * cell) / 2;
  LOGBRUSH brush{BS_SOLID, RGB(41, 84, 153), 0};
  // A geometric pen is needed to get round end caps at a 12-pixel width.
  HPEN pen = ::ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND, 12, &brush, 0, nullptr);
  HGDIOBJ previous = ::SelectObject(dc, pen);
  for (char digit : digits) {
    if (digit < '0' || digit > '9') continue;
    const unsigned char lit = kDigits[digit - '0'];
    for (int segment = 0; segment < 7; ++segment) {
      // Bit `segment` of the digit's mask selects row `segment` of kSegments, whose unit line ends
      // are scaled by the cell size.
      if ((lit & (1 << segment)) == 0) continue;
      const int* ends = kSegments[segment];
      ::MoveToEx(dc, x + ends[0] * cell, y + ends[1] * cell, nullptr);
      ::LineTo(dc, x + ends[2] * cell, y + ends[3] * cell);
    }
    x += cell + gap;
  }
  ::SelectObject(dc, previous);
  ::DeleteObject(pen);
}

// Writes the most significant byte first, so 960 gives 00 00 03 C0.
void AppendBigEndian(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

// Builds a PNG chunk. The length counts the data only, while the CRC covers the four type bytes
// and the data together.
void AppendChunk(std::string& png, const char* type, const std::string& data) {
  AppendBigEndian(png, static_cast<std::uint32_t>(data.size()));
  const std::string typed = std::string(type, 4) + data;
  png += typed;
  AppendBigEndian(png, static_cast<std::uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(typed.data()),
                                                        static_cast<uInt>(typed.size()))));
}

// An 8-bit RGB PNG of the canvas, every row unfiltered.
std::string EncodePng(const Canvas& canvas) {
  const std::uint32_t* pixels = canvas.pixels();
  std::string raw;
  // Each row is a filter byte of 0 followed by three bytes per pixel, which makes 540 * (1 + 2880)
  // = 1,555,740 bytes.
  raw.reserve(static_cast<std::size_t>(kSlideImageHeight) * (1 + 3 * kSlideImageWidth));
  for (int y = 0; y < kSlideImageHeight; ++y) {
    raw += '\0';
    for (int x = 0; x < kSlideImageWidth; ++x) {
      const std::uint32_t pixel = pixels[static_cast<std::ptrdiff_t>(y) * kSlideImageWidth + x];
      raw += static_cast<char>((pixel >> 16) & 0xFF);
      raw += static_cast<char>((pixel >> 8) & 0xFF);
      raw += static_cast<char>(pixel & 0xFF);
    }
  }
  // compressBound gives the worst-case size, so compress2 cannot run out of room, and packed is
  // then cut to the real size. compress2 writes the zlib stream format that IDAT holds.
  uLongf packed_size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packed_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packed_size,
                reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 6) != Z_OK) {
    throw std::runtime_error("Cannot encode the slide image: compression failed");
  }
  packed.resize(packed_size);
  std::string header;
  // The IHDR data is 13 bytes: the width, the height, then five one-byte fields.
  AppendBigEndian(header, kSlideImageWidth);
  AppendBigEndian(header, kSlideImageHeight);
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, deflate, no filter, no interlace
  std::string png("\x89PNG\r\n\x1a\n", 8);
  AppendChunk(png, "IHDR", header);
  AppendChunk(png, "IDAT", packed);
  AppendChunk(png, "IEND", std::string());
  return png;
}

}  // namespace

// Draws the background, then the optional title, the large number and the "Slide n of m" line.
// Once one line fails, the && skips the rest. On failure the background is painted again over any
// partial text and the number is stroked instead, so the picture still shows it. Canvas and
// EncodePng throw std::runtime_error.
std::string RenderSlidePng(int number, int count, const std::string& title) {
  Canvas canvas;
  DrawBackground(canvas);
  HDC dc = canvas.dc();
  bool text_drawn = true;
  if (!title.empty()) text_drawn = DrawCentredLine(dc, Widen(title), 44, 20, 140, true, RGB(26, 26, 38));
  text_drawn =
      text_drawn && DrawCentredLine(dc, std::to_wstring(number), 180, 40, 390, true, RGB(41, 84, 153));
  text_drawn = text_drawn &&
               DrawCentredLine(dc, L"Slide " + std::to_wstring(number) + L" of " + std::to_wstring(count), 22,
                               12, 500, false, RGB(77, 77, 89));
  if (!text_drawn) {
    DrawBackground(canvas);
    DrawStrokedNumber(dc, number);
  }
  return EncodePng(canvas);
}

}  // namespace temberlo::presenter
