// The stand-in's picture of a slide: a 16:9 PNG showing the slide's number and its title.
#pragma once

#include <string>

namespace temberlo::presenter {

inline constexpr int kSlideImageWidth = 960;
inline constexpr int kSlideImageHeight = 540;

// The PNG file content of slide `number` of `count`. `title` is UTF-8 and may be empty. Without any
// usable font the number is still drawn, with strokes instead of type. Throws std::runtime_error
// only when the image cannot be encoded.
std::string RenderSlidePng(int number, int count, const std::string& title);

}  // namespace temberlo::presenter
