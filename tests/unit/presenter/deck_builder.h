// Small presentation packages written by the tests themselves: .pptx/.ppsx and .odp decks whose slides
// have a title or none and a given number of click-triggered effects, and plain zip files for damaged
// or foreign packages. The decks are complete enough for an office suite to open.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace temberlo::presenter::decks {

struct SlideSpec {
  std::string title;      // the title placeholder's text; empty: the slide has no title
  int click_effects = 0;  // click-triggered entrance effects in the slide's main sequence
};

struct ZipEntry {
  std::string name;
  std::string content;
};

// Writes a zip file holding `entries` in order; the first is stored uncompressed when `store_first`
// (as an OpenDocument "mimetype" entry must be). Throws std::runtime_error when it cannot.
void WriteZip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries,
              bool store_first = false);

// The parts of a presentation package, for tests that change or leave out one of them.
std::vector<ZipEntry> OoxmlEntries(const std::vector<SlideSpec>& slides, bool slide_show = false);
std::vector<ZipEntry> OdfEntries(const std::vector<SlideSpec>& slides);

// A .pptx deck, or a .ppsx one when `path` ends in ".ppsx".
void WritePptx(const std::filesystem::path& path, const std::vector<SlideSpec>& slides);
void WriteOdp(const std::filesystem::path& path, const std::vector<SlideSpec>& slides);

// The deck of the contract suite: "Opening" without effects, "Two effects" with two clicks, and an
// untitled last slide with one click.
std::vector<SlideSpec> ContractSlides();

// Escapes text for XML content and attribute values.
std::string XmlEscape(const std::string& text);

}  // namespace temberlo::presenter::decks
