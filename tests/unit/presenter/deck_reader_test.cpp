// The stand-in's package reader: XML scanning, titles, click counts, slide order and refused files.
#include "presenter/simulated/deck_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "deck_builder.h"
#include "presenter/simulated/xml_scanner.h"

namespace temberlo::presenter {
namespace {

// The scanner's tokens as text: "<name a=v>", "</name>", "'text'".
std::string Tokens(std::string_view xml) {
  // Pulls tokens until kEnd. Name, Attributes and Text describe the token just returned, so they
  // are read inside the loop before the next call.
  XmlScanner scanner(xml);
  std::string out;
  for (auto token = scanner.Next(); token != XmlScanner::Token::kEnd; token = scanner.Next()) {
    if (token == XmlScanner::Token::kStartTag) {
      out += "<" + std::string(scanner.Name());
      // Attribute values appear without quotes and with their references already resolved.
      for (const auto& attribute : scanner.Attributes())
        out += " " + std::string(attribute.name) + "=" + attribute.value;
      out += ">";
    } else if (token == XmlScanner::Token::kEndTag) {
      out += "</" + std::string(scanner.Name()) + ">";
    } else {
      // Any other token is text, wrapped in quotes so that adjacent and empty text stay visible.
      out += "'" + scanner.Text() + "'";
    }
  }
  return out;
}

// The declaration, the whitespace before the root, the DOCTYPE and comments produce no tokens,
// while a self-closing tag yields both a start and an end token. Decimal and hex references,
// including one above the basic plane, become UTF-8, but the unknown &bogus; stays verbatim. CDATA
// is kept literally, and adjacent text pieces merge into one token. The last case shows that &#0;
// and a lone surrogate both become the same three-byte sequence.
TEST(XmlScanner, ReadsTagsAttributesAndTextWithReferences) {
  const struct {
    const char* xml;
    const char* tokens;
  } cases[] = {
      {"<?xml version=\"1.0\"?>\n<a x='1' y = \"&lt;2&gt;\"/>", "<a x=1 y=<2>></a>"},
      {"<!DOCTYPE a [<!ENTITY e \"x\">]><a>t&amp;&#65;&#x42;&#x1F600;&bogus;</a>",
       "<a>'t&AB\xF0\x9F\x98\x80&bogus;'</a>"},
      {"<p:a><!-- <b> --><![CDATA[<b>&amp;]]><c/></p:a>", "<p:a>'<b>&amp;'<c></c></p:a>"},
      {"<a>&#0;&#xD800;</a>", "<a>'\xEF\xBF\xBD\xEF\xBF\xBD'</a>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    EXPECT_EQ(Tokens(c.xml), c.tokens);
  }
}

// Each case breaks one rule: a mismatched end tag, an unclosed element, an unquoted value, an
// unterminated value, an unterminated comment, an end tag without a start, a raw < inside a value
// and an empty tag name.
TEST(XmlScanner, RefusesMalformedDocuments) {
  const char* cases[] = {"<a><b></a>",   "<a>",  "<a x=1/>",   "<a x='1/>",
                         "<a><!-- open", "</a>", "<a x='<'/>", "<>"};
  for (const char* xml : cases) {
    SCOPED_TRACE(xml);
    EXPECT_THROW(Tokens(xml), XmlError);
  }
}

// For "<a><b/>x</a>", <a> is at depth 1, both tokens of <b/> are at 2, and the text and </a> are
// at 1. An end tag therefore reports the depth of the element it closes.
TEST(XmlScanner, DepthCountsTheElementOfATag) {
  XmlScanner scanner("<a><b/>x</a>");
  std::vector<size_t> depths;
  while (scanner.Next() != XmlScanner::Token::kEnd) depths.push_back(scanner.Depth());
  EXPECT_EQ(depths, (std::vector<size_t>{1, 2, 2, 1, 1}));
}

// The opening of a minimal slide; each case appends its shapes and the closing tags.
constexpr const char* kSlideStart = R"(<p:sld xmlns:a="a" xmlns:p="p"><p:cSld><p:spTree>)";

// A ctrTitle placeholder counts as a title. Runs join without separators, a break and a paragraph
// boundary each become one space, and surrounding spaces collapse, so "  draft " adds only
// "draft". A body placeholder before the title is skipped, and a shape without a placeholder gives
// no title.
TEST(OoxmlSlide, TakesTheTitlePlaceholderText) {
  const struct {
    const char* name;
    std::string shapes;
    std::string title;
  } cases[] = {
      {"title",
       R"(<p:sp><p:nvSpPr><p:nvPr><p:ph type="title"/></p:nvPr></p:nvSpPr><p:txBody><a:p><a:r><a:t>Hello</a:t></a:r></a:p></p:txBody></p:sp>)",
       "Hello"},
      {"centred title, runs, break, paragraphs and references",
       R"(<p:sp><p:nvSpPr><p:nvPr><p:ph type="ctrTitle"/></p:nvPr></p:nvSpPr><p:txBody><a:p><a:r><a:t>Profit &amp; </a:t></a:r><a:r><a:t>loss</a:t></a:r><a:br/><a:r><a:t>2024</a:t></a:r></a:p><a:p><a:r><a:t>  draft </a:t></a:r></a:p></p:txBody></p:sp>)",
       "Profit & loss 2024 draft"},
      {"body text before the title is not the title",
       R"(<p:sp><p:nvSpPr><p:nvPr><p:ph type="body" idx="1"/></p:nvPr></p:nvSpPr><p:txBody><a:p><a:r><a:t>Body</a:t></a:r></a:p></p:txBody></p:sp>)"
       R"(<p:sp><p:nvSpPr><p:nvPr><p:ph type="title"/></p:nvPr></p:nvSpPr><p:txBody><a:p><a:r><a:t>Real</a:t></a:r></a:p></p:txBody></p:sp>)",
       "Real"},
      {"a text box only", R"(<p:sp><p:txBody><a:p><a:r><a:t>Box</a:t></a:r></a:p></p:txBody></p:sp>)", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ParseOoxmlSlide(std::string(kSlideStart) + c.shapes + "</p:spTree></p:cSld></p:sld>").title,
              c.title);
  }
}

// The three clickEffect nodes of the mainSeq count. The withEffect node and the click in the
// interactive sequence do not, so the result is 3, not 4.
TEST(OoxmlSlide, CountsClickEffectsOfTheMainSequenceOnly) {
  const std::string click = R"(<p:par><p:cTn id="9" nodeType="clickEffect"/></p:par>)";
  const std::string with = R"(<p:par><p:cTn id="8" nodeType="withEffect"/></p:par>)";
  std::string slide =
      std::string(kSlideStart) +
      "</p:spTree></p:cSld><p:timing><p:tnLst><p:par><p:cTn nodeType=\"tmRoot\"><p:childTnLst>" +
      R"(<p:seq><p:cTn nodeType="mainSeq"><p:childTnLst>)" + click + with + click + click +
      "</p:childTnLst></p:cTn></p:seq>" + R"(<p:seq><p:cTn nodeType="interactiveSeq"><p:childTnLst>)" +
      click + "</p:childTnLst></p:cTn></p:seq></p:childTnLst></p:cTn></p:par></p:tnLst></p:timing></p:sld>";
  EXPECT_EQ(ParseOoxmlSlide(slide).click_count, 3);
}

// Uses the builder's content.xml, its last entry. The double space and the < > in the first title
// check that whitespace collapses and the escaped brackets come back as text.
TEST(OdfContent, ReadsPagesTitlesAndClicks) {
  std::string content = decks::OdfEntries({{.title = "First  <page>", .click_effects = 2},
                                           {.title = "", .click_effects = 0},
                                           {.title = "Third", .click_effects = 1}})
                            .back()
                            .content;
  std::vector<SlideInfo> pages = ParseOdfContent(content);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[0].title, "First <page>");
  EXPECT_EQ(pages[0].click_count, 2);
  EXPECT_EQ(pages[1].title, "");
  EXPECT_EQ(pages[1].click_count, 0);
  EXPECT_EQ(pages[2].title, "Third");
  EXPECT_EQ(pages[2].click_count, 1);
}

// The title frame inside presentation:notes and the svg:title alt text are ignored. text:s,
// text:tab and the paragraph break each become one space, which gives "A B C D".
TEST(OdfContent, TitleTextSkipsAltTextAndNotes) {
  std::string content =
      R"(<office:document-content xmlns:office="o" xmlns:draw="d" xmlns:text="t" xmlns:presentation="p" xmlns:svg="s">)"
      R"(<office:body><office:presentation><draw:page>)"
      R"(<presentation:notes><draw:frame presentation:class="title"><draw:text-box><text:p>Notes</text:p></draw:text-box></draw:frame></presentation:notes>)"
      R"(<draw:frame presentation:class="title"><svg:title>alt</svg:title><draw:text-box>)"
      R"(<text:p>A<text:s/><text:span>B</text:span><text:tab/>C</text:p><text:p>D</text:p></draw:text-box></draw:frame>)"
      R"(</draw:page></office:presentation></office:body></office:document-content>)";
  std::vector<SlideInfo> pages = ParseOdfContent(content);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages[0].title, "A B C D");
}

// Each test gets its own scratch folder named after the test and the process id, so concurrent
// runs of the binary do not share files.
class ReadDeckTest : public ::testing::Test {
 protected:
  ReadDeckTest() {
    folder_ = std::filesystem::path(::testing::TempDir()) /
              ("ReadDeck." + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
               "." + std::to_string(getpid()));
    // Clears whatever an earlier run with the same name left before recreating the folder.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  ~ReadDeckTest() override {
    // The error_code overload keeps a failed cleanup from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  // Writes `entries` as a zip named `name` inside the folder and returns its path as a string for
  // ReadDeck.
  std::string Write(const std::string& name, const std::vector<decks::ZipEntry>& entries) {
    decks::WriteZip(folder_ / name, entries);
    return (folder_ / name).string();
  }
  static std::vector<std::string> Titles(const Deck& deck) {
    std::vector<std::string> titles;
    for (const SlideInfo& slide : deck.slides) titles.push_back(slide.title);
    return titles;
  }
  std::filesystem::path folder_;
};

TEST_F(ReadDeckTest, OrdersSlidesByTheSlideListElseByNumber) {
  std::vector<decks::ZipEntry> entries =
      decks::OoxmlEntries({{.title = "one"}, {.title = "two"}, {.title = "three"}});
  for (auto& entry : entries) {
    if (entry.name != "ppt/presentation.xml") continue;
    // The show order is the list's: slide3.xml, slide1.xml, slide2.xml.
    size_t list = entry.content.find("<p:sldIdLst>");
    // The list is replaced from its opening tag up to, but not including, its closing tag, which
    // stays in place.
    size_t end = entry.content.find("</p:sldIdLst>");
    // rId3, rId4 and rId5 point at slide1, slide2 and slide3 in presentation.xml.rels, so listing
    // rId5 first puts "three" first.
    entry.content.replace(list, end - list,
                          R"(<p:sldIdLst><p:sldId id="300" r:id="rId5"/><p:sldId id="301" r:id="rId3"/>)"
                          R"(<p:sldId id="302" r:id="rId4"/>)");
  }
  EXPECT_EQ(Titles(ReadDeck(Write("listed.pptx", entries))),
            (std::vector<std::string>{"three", "one", "two"}));

  // Without presentation.xml the slide numbers decide, as numbers: 2 before 10.
  std::vector<decks::ZipEntry> numbered;
  // Entry 9 of a one-slide package is its slide1.xml. Each copy is stored under a new number, out
  // of order, and the package has no presentation.xml at all.
  for (auto [number, title] : {std::pair{10, "ten"}, {2, "two"}, {1, "one"}}) {
    numbered.push_back({.name = "ppt/slides/slide" + std::to_string(number) + ".xml",
                        .content = decks::OoxmlEntries({{.title = title}})[9].content});
  }
  // A slide part without a number, holding unparsable XML, must be skipped rather than make the
  // deck fail.
  numbered.push_back({.name = "ppt/slides/slideX.xml", .content = "<not a slide"});
  EXPECT_EQ(Titles(ReadDeck(Write("numbered.ppsx", numbered))),
            (std::vector<std::string>{"one", "two", "ten"}));
}

// Round-trips ContractSlides through all three writers. The upper-case .PPTX checks that the
// reader's extension test ignores case.
TEST_F(ReadDeckTest, ReadsTheDecksOfTheBuilder) {
  const std::vector<decks::SlideSpec> slides = decks::ContractSlides();
  decks::WritePptx(folder_ / "talk.PPTX", slides);
  decks::WritePptx(folder_ / "talk.ppsx", slides);
  decks::WriteOdp(folder_ / "talk.odp", slides);
  for (const char* name : {"talk.PPTX", "talk.ppsx", "talk.odp"}) {
    SCOPED_TRACE(name);
    Deck deck = ReadDeck((folder_ / name).string());
    ASSERT_EQ(deck.slides.size(), slides.size());
    for (size_t i = 0; i < slides.size(); ++i) {
      EXPECT_EQ(deck.slides[i].title, slides[i].title);
      EXPECT_EQ(deck.slides[i].click_count, slides[i].click_effects);
    }
  }
}

TEST_F(ReadDeckTest, RefusesWhatIsNoPresentationWithTheReason) {
  std::vector<decks::ZipEntry> damaged = decks::OoxmlEntries({{.title = "x"}});
  // Cutting slide1.xml in half leaves malformed XML, which must be reported with the part's name.
  damaged[9].content.resize(damaged[9].content.size() / 2);
  // A text file and an empty file carry presentation extensions but hold no zip content.
  std::ofstream(folder_ / "plain.pptx") << "plain text";
  std::ofstream(folder_ / "empty.odp").close();
  std::filesystem::create_directory(folder_ / "folder.pptx");
  // Each reason is matched as a substring of the message, which also names the file in quotes.
  // notes.txt is a complete package that is refused for its extension alone.
  const struct {
    std::string path;
    std::string reason;
  } cases[] = {
      {(folder_ / "gone.pptx").string(), "\"gone.pptx\": the file does not exist"},
      {(folder_ / "folder.pptx").string(), "\"folder.pptx\": it is not a file"},
      {(folder_ / "empty.odp").string(), "\"empty.odp\": the file is empty"},
      {(folder_ / "plain.pptx").string(), "\"plain.pptx\": the file is not a presentation package"},
      {Write("notes.txt", decks::OoxmlEntries({{.title = "x"}})),
       "\"notes.txt\": the application opens only"},
      {Write("none.pptx", decks::OoxmlEntries({})), "\"none.pptx\": the presentation has no slides"},
      {Write("none.odp", decks::OdfEntries({})), "\"none.odp\": the presentation has no slides"},
      {Write("bare.odp", {{.name = "mimetype", .content = "x"}}),
       "\"bare.odp\": the package has no content.xml"},
      {Write("damaged.pptx", damaged), "\"damaged.pptx\": the part ppt/slides/slide1.xml is damaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      ReadDeck(c.path);
      // Reaching this line means ReadDeck accepted a file it must refuse.
      ADD_FAILURE() << "opened";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace temberlo::presenter
