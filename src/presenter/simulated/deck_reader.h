// Reads what the stand-in needs from a presentation package: its slides in show order, each slide's
// title text and the number of clicks its animations take.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace temberlo::presenter {

struct SlideInfo {
  std::string title;    // the title placeholder's text, blanks collapsed; empty when there is none
  int click_count = 0;  // click-triggered effects of the slide's main animation sequence
};

struct Deck {
  std::vector<SlideInfo> slides;
};

// Reads a .pptx/.ppsx (Office Open XML) or .odp (OpenDocument) package. Throws std::runtime_error
// with a message that names the file when it is missing, empty, of another type, not a package,
// damaged, or without slides.
Deck ReadDeck(const std::string& path);

// The parts of the reader, for packages already opened. Both throw XmlError on malformed XML.
SlideInfo ParseOoxmlSlide(std::string_view slide_xml);
std::vector<SlideInfo> ParseOdfContent(std::string_view content_xml);

}  // namespace temberlo::presenter
