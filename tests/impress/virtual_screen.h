// The virtual screen the LibreOffice tests run on: pictures of its frame buffer (an XWD file that Xvfb
// keeps up to date) read into pixels and written as PNG, and its keyboard focus, which without a window
// manager stays wherever the last program put it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace temberlo::testing {

struct Rgb {
  std::uint8_t red = 0, green = 0, blue = 0;
};

struct ScreenPicture {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;  // row by row
  Rgb At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

// The frame buffer named by TEMBERLO_TEST_SCREEN; nullopt when there is none or it cannot be read.
std::optional<ScreenPicture> CaptureScreen();

// Writes the picture as a PNG file (the folder is made when missing). Throws std::runtime_error.
void WritePng(const ScreenPicture& picture, const std::filesystem::path& path);

// Gives the keyboard to whatever window is under the pointer, as the X server does after its start.
// Returns false when the screen cannot be reached.
bool ResetKeyboardFocus();

// The name of the window that has the keyboard focus; empty when none has.
std::string FocusedWindowName();

// Where tests put pictures for people to look at: TEMBERLO_TEST_OUTPUT, or test-output/impress below
// the working folder.
std::filesystem::path TestOutputFolder();

}  // namespace temberlo::testing
