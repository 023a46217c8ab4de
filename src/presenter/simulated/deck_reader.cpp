// The stand-in's package reader: slide order, titles and click counts of .pptx/.ppsx and .odp files.
#include "presenter/simulated/deck_reader.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "base/text.h"
#include "presenter/simulated/utf8_path.h"
#include "presenter/simulated/xml_scanner.h"
#include "presenter/simulated/zip_package.h"

namespace temberlo::presenter {
namespace {

// No slide or content part of a real presentation comes near this; a larger one is refused rather
// than inflated into memory.
constexpr std::size_t kMaxPartSize = 64 * 1024 * 1024;

enum class PackageKind { kOoxml, kOdf };

// Collapses runs of blanks and line breaks into one blank, trims, and repairs broken UTF-8.
std::string CleanTitle(std::string_view text) {
  // `blank` is raised only once something has been kept, so leading blanks are dropped. A blank is
  // written only before the next kept character, so trailing blanks vanish. For example, "  Hello
  // \n World  " gives "Hello World".
  std::string result;
  bool blank = false;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      blank = !result.empty();
      continue;
    }
    if (blank) result += ' ';
    blank = false;
    result += c;
  }
  return SanitizeUtf8(result);
}

// Every part is read through here, so the size cap holds for each slide, relationship and content
// part.
std::string ReadPart(const ZipPackage& package, const std::string& name) {
  return package.Read(name, kMaxPartSize);
}

// Resolves a relationship target against the folder of its source part ("ppt/"); nullopt when the
// target climbs out of the package.
std::optional<std::string> ResolvePartName(std::string_view source_folder, std::string_view target) {
  // A target starting with "/" is taken from the package root; any other target is appended to the
  // source folder. For example, "slides/../slides/slide2.xml" from "ppt/" resolves to
  // "ppt/slides/slide2.xml".
  std::string joined = target.starts_with('/') ? std::string(target.substr(1))
                                               : std::string(source_folder) + std::string(target);
  std::vector<std::string> segments;
  size_t start = 0;
  // The `<=` lets the text after the last slash become a segment. Empty and "." segments are
  // skipped, so doubled slashes collapse.
  while (start <= joined.size()) {
    size_t slash = joined.find('/', start);
    if (slash == std::string::npos) slash = joined.size();
    std::string segment = joined.substr(start, slash - start);
    start = slash + 1;
    if (segment.empty() || segment == ".") continue;
    if (segment == "..") {
      // A ".." with nothing left to pop would climb above the package root, as "../../x" from
      // "ppt/" does.
      if (segments.empty()) return std::nullopt;
      segments.pop_back();
      continue;
    }
    segments.push_back(std::move(segment));
  }
  std::string name;
  for (const std::string& segment : segments) name += (name.empty() ? "" : "/") + segment;
  return name;
}

// Relationship id -> target of one .rels part; external targets are left out.
std::map<std::string, std::string> ParseRelationships(std::string_view rels_xml) {
  std::map<std::string, std::string> targets;
  XmlScanner xml(rels_xml);
  for (auto token = xml.Next(); token != XmlScanner::Token::kEnd; token = xml.Next()) {
    if (token != XmlScanner::Token::kStartTag || LocalName(xml.Name()) != "Relationship") continue;
    auto id = xml.FindAttribute("Id");
    auto target = xml.FindAttribute("Target");
    // Entries missing Id or Target are skipped. With duplicate ids the first is kept, because
    // emplace does not overwrite.
    if (!id || !target || xml.FindAttribute("TargetMode") == "External") continue;
    targets.emplace(std::string(*id), std::string(*target));
  }
  return targets;
}

// The slide parts in the order of the slide list of presentation.xml; empty when the list or its
// relationships cannot be followed to existing parts.
std::vector<std::string> ListedSlidePartsOrThrow(const ZipPackage& package, const std::string& main_part,
                                                 const std::string& main_rels) {
  const std::string rels_xml = ReadPart(package, main_rels);
  std::map<std::string, std::string> targets = ParseRelationships(rels_xml);
  std::vector<std::string> parts;
  const std::string presentation_xml = ReadPart(package, main_part);
  XmlScanner xml(presentation_xml);
  // Non-zero while inside the first sldIdLst, holding that list's depth. sldId elements outside it
  // are ignored.
  size_t list_depth = 0;
  for (auto token = xml.Next(); token != XmlScanner::Token::kEnd; token = xml.Next()) {
    std::string_view local = LocalName(xml.Name());
    if (token == XmlScanner::Token::kStartTag) {
      if (local == "sldIdLst" && list_depth == 0) list_depth = xml.Depth();
      if (local != "sldId" || list_depth == 0) continue;
      // The relationship id is the prefixed "id"; the plain "id" is the slide's number.
      auto relationship = xml.FindAttribute("id", /*prefixed=*/true);
      // Any entry that cannot be followed empties the whole list. The caller then falls back to
      // the numbered parts rather than keeping a partial order.
      if (!relationship) return {};
      auto target = targets.find(std::string(*relationship));
      if (target == targets.end()) return {};
      auto part = ResolvePartName("ppt/", target->second);
      if (!part || !package.Contains(*part)) return {};
      parts.push_back(*part);
    } else if (token == XmlScanner::Token::kEndTag && xml.Depth() == list_depth) {
      list_depth = 0;
    }
  }
  return parts;
}

// As above; a package without a slide list, or with a damaged one, gives an empty list.
std::vector<std::string> ListedSlideParts(const ZipPackage& package) {
  const std::string main_part = "ppt/presentation.xml";
  const std::string main_rels = "ppt/_rels/presentation.xml.rels";
  // Without both parts there is no slide list to follow, and the result is the same as for a
  // damaged list.
  if (!package.Contains(main_part) || !package.Contains(main_rels)) return {};
  try {
    return ListedSlidePartsOrThrow(package, main_part, main_rels);
  } catch (const XmlError&) {
    return {};  // a damaged slide list: the numbered slide parts stand in for it
  }
}

// The slide parts "ppt/slides/slideN.xml" ordered by N.
std::vector<std::string> NumberedSlideParts(const ZipPackage& package) {
  constexpr std::string_view kPrefix = "ppt/slides/slide";
  constexpr std::string_view kSuffix = ".xml";
  std::vector<std::pair<unsigned long, std::string>> numbered;
  for (const std::string& name : package.EntryNames()) {
    std::string_view view = name;
    if (!view.starts_with(kPrefix) || !view.ends_with(kSuffix)) continue;
    // The text between prefix and suffix must consist of digits alone. "slide.xml" leaves it empty
    // and "slide1a.xml" leaves characters after the number, so the checks below skip both.
    std::string_view digits = view.substr(kPrefix.size(), view.size() - kPrefix.size() - kSuffix.size());
    unsigned long number = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) continue;
    numbered.emplace_back(number, name);
  }
  // The pairs are ordered by number first, so "slide10.xml" follows "slide2.xml". Names with the
  // same number, such as "slide2.xml" and "slide02.xml", are ordered by name.
  std::sort(numbered.begin(), numbered.end());
  std::vector<std::string> parts;
  for (auto& [number, name] : numbered) parts.push_back(std::move(name));
  return parts;
}

Deck ReadOoxmlDeck(const ZipPackage& package) {
  std::vector<std::string> parts = ListedSlideParts(package);
  // The numbered parts are used only when the slide list gives nothing.
  if (parts.empty()) parts = NumberedSlideParts(package);
  Deck deck;
  for (const std::string& part : parts) {
    try {
      // A malformed slide becomes a runtime_error that names its part. The remaining slides are
      // not read.
      deck.slides.push_back(ParseOoxmlSlide(ReadPart(package, part)));
    } catch (const XmlError& error) {
      throw std::runtime_error("the part " + part + " is damaged (" + error.what() + ")");
    }
  }
  return deck;
}

Deck ReadOdfDeck(const ZipPackage& package) {
  if (!package.Contains("content.xml")) throw std::runtime_error("the package has no content.xml");
  try {
    // Every ODF slide comes from the single content.xml.
    return Deck{.slides = ParseOdfContent(ReadPart(package, "content.xml"))};
  } catch (const XmlError& error) {
    throw std::runtime_error(std::string("the part content.xml is damaged (") + error.what() + ")");
  }
}

std::optional<PackageKind> KindOfExtension(std::string_view extension) {
  if (EqualsIgnoreCase(extension, ".pptx") || EqualsIgnoreCase(extension, ".ppsx"))
    return PackageKind::kOoxml;
  if (EqualsIgnoreCase(extension, ".odp")) return PackageKind::kOdf;
  return std::nullopt;
}

Deck ReadDeckOrThrowReason(const std::string& path) {
  const std::filesystem::path file = PathFromUtf8(path);
  // The extension comparison ignores case, so ".PPTX" is accepted. A name without an extension is
  // refused.
  std::optional<PackageKind> kind = KindOfExtension(file.extension().string());
  if (!kind) throw std::runtime_error("the application opens only .pptx, .ppsx and .odp files");
  // A failing status is not thrown; the result is then unknown, and the file is reported as not
  // existing.
  std::error_code error;
  auto status = std::filesystem::status(file, error);
  if (!std::filesystem::exists(status)) throw std::runtime_error("the file does not exist");
  if (!std::filesystem::is_regular_file(status)) throw std::runtime_error("it is not a file");
  // Only a size known to be zero is refused. If the size cannot be read, opening the package is
  // still attempted.
  if (std::filesystem::file_size(file, error) == 0 && !error) throw std::runtime_error("the file is empty");
  std::optional<ZipPackage> package;
  // Only a runtime_error from opening the archive is rewrapped as "not a presentation package".
  try {
    package.emplace(path);
  } catch (const std::runtime_error& zip_error) {
    throw std::runtime_error(std::string("the file is not a presentation package (") + zip_error.what() +
                             ")");
  }
  Deck deck = *kind == PackageKind::kOoxml ? ReadOoxmlDeck(*package) : ReadOdfDeck(*package);
  // This catches, for example, a .pptx with neither a usable slide list nor any numbered slide
  // parts.
  if (deck.slides.empty()) throw std::runtime_error("the presentation has no slides");
  return deck;
}

}  // namespace

SlideInfo ParseOoxmlSlide(std::string_view slide_xml) {
  SlideInfo info;
  bool title_found = false;
  // The depth fields record the depth of the element being tracked, and zero means not inside it.
  size_t shape_depth = 0;  // inside a shape (p:sp) when non-zero
  bool shape_is_title = false;
  std::string shape_text;
  size_t run_text_depth = 0;  // inside a text run (a:t) when non-zero
  size_t main_sequence_depth = 0;
  XmlScanner xml(slide_xml);
  for (auto token = xml.Next(); token != XmlScanner::Token::kEnd; token = xml.Next()) {
    std::string_view local = LocalName(xml.Name());
    switch (token) {
      case XmlScanner::Token::kStartTag:
        // Only the outermost shape is tracked. An sp nested inside one adds its text to the outer
        // shape's.
        if (local == "sp" && shape_depth == 0) {
          shape_depth = xml.Depth();
          shape_is_title = false;
          shape_text.clear();
        } else if (shape_depth != 0 && local == "ph") {
          auto type = xml.FindAttribute("type");
          // Any placeholder of type "title" or "ctrTitle" inside the shape marks it, and the mark
          // stays set until the shape ends.
          shape_is_title = shape_is_title || type == "title" || type == "ctrTitle";
        } else if (shape_depth != 0 && (local == "p" || local == "br")) {
          // Each paragraph and line break adds a blank, which CleanTitle later collapses. Two
          // paragraphs "Q1" and "Report" therefore give "Q1 Report", not "Q1Report".
          shape_text += ' ';
        } else if (shape_depth != 0 && local == "t") {
          // Text is taken only at the a:t element's own depth.
          run_text_depth = xml.Depth();
        } else if (local == "cTn") {
          auto node_type = xml.FindAttribute("nodeType");
          if (node_type == "mainSeq" && main_sequence_depth == 0) main_sequence_depth = xml.Depth();
          if (node_type == "clickEffect" && main_sequence_depth != 0) ++info.click_count;
        }
        break;
      case XmlScanner::Token::kText:
        if (run_text_depth != 0 && xml.Depth() == run_text_depth) shape_text += xml.Text();
        break;
      case XmlScanner::Token::kEndTag:
        if (xml.Depth() == run_text_depth) run_text_depth = 0;
        if (xml.Depth() == main_sequence_depth) main_sequence_depth = 0;
        if (xml.Depth() == shape_depth) {
          // The first title shape wins, and later title shapes are ignored.
          if (shape_is_title && !title_found) {
            info.title = CleanTitle(shape_text);
            title_found = true;
          }
          shape_depth = 0;
        }
        break;
      case XmlScanner::Token::kEnd:
        break;
    }
  }
  return info;
}

std::vector<SlideInfo> ParseOdfContent(std::string_view content_xml) {
  std::vector<SlideInfo> pages;
  size_t page_depth = 0;
  size_t notes_depth = 0;  // speaker notes hold frames of their own, which are not the slide's
  size_t title_depth = 0;
  bool title_found = false;
  std::string title_text;
  size_t paragraph_depth = 0;
  size_t main_sequence_depth = 0;
  XmlScanner xml(content_xml);
  for (auto token = xml.Next(); token != XmlScanner::Token::kEnd; token = xml.Next()) {
    std::string_view local = LocalName(xml.Name());
    switch (token) {
      case XmlScanner::Token::kStartTag:
        // Each outermost page element opens a new SlideInfo, so the page count is the number of
        // slides.
        if (local == "page" && page_depth == 0) {
          page_depth = xml.Depth();
          pages.emplace_back();
          title_found = false;
        }
        // Nothing outside a page is read, including timing nodes. This also ensures pages.back()
        // exists below.
        if (page_depth == 0) break;
        // Frames inside speaker notes are kept out of the title.
        if (local == "notes" && notes_depth == 0) notes_depth = xml.Depth();
        // Only the first frame of class "title" on each page is taken, and only one is tracked at
        // a time.
        if (local == "frame" && notes_depth == 0 && title_depth == 0 && !title_found &&
            xml.FindAttribute("class") == "title") {
          title_depth = xml.Depth();
          title_text.clear();
        }
        if (title_depth != 0) {
          // Each top-level p or h adds a blank, and text:s, tab and line-break inside a paragraph
          // add one too. Unlike the OOXML reader, text is collected at any depth within the
          // paragraph, including spans.
          if ((local == "p" || local == "h") && paragraph_depth == 0) {
            paragraph_depth = xml.Depth();
            title_text += ' ';
          } else if (paragraph_depth != 0 && (local == "s" || local == "tab" || local == "line-break")) {
            title_text += ' ';
          }
        }
        // The node-type attribute is checked on any element inside a page. Clicks are counted only
        // within the first main-sequence.
        if (auto node_type = xml.FindAttribute("node-type")) {
          if (*node_type == "main-sequence" && main_sequence_depth == 0) main_sequence_depth = xml.Depth();
          if (*node_type == "on-click" && main_sequence_depth != 0) ++pages.back().click_count;
        }
        break;
      case XmlScanner::Token::kText:
        if (paragraph_depth != 0) title_text += xml.Text();
        break;
      case XmlScanner::Token::kEndTag:
        if (xml.Depth() == paragraph_depth) paragraph_depth = 0;
        if (xml.Depth() == main_sequence_depth) main_sequence_depth = 0;
        if (xml.Depth() == notes_depth) notes_depth = 0;
        if (xml.Depth() == title_depth) {
          pages.back().title = CleanTitle(title_text);
          title_found = true;
          title_depth = 0;
        }
        // The page is closed last, after the inner trackers have had their chance to reset on this
        // end tag.
        if (xml.Depth() == page_depth) page_depth = 0;
        break;
      case XmlScanner::Token::kEnd:
        break;
    }
  }
  return pages;
}

// Every failure gains the file name, as in: Cannot open "deck.pptx": the file is empty.
Deck ReadDeck(const std::string& path) {
  try {
    return ReadDeckOrThrowReason(path);
  } catch (const std::exception& error) {
    throw std::runtime_error("Cannot open \"" + FileNameOf(path) + "\": " + error.what());
  }
}

}  // namespace temberlo::presenter
