// Writes the test decks (the zip container comes from zip_writer.cpp).
#include "deck_builder.h"

#include <stdexcept>

namespace temberlo::presenter::decks {
namespace {

// The XML declaration that every part starts with. The trailing newline puts it on its own line
// before the root element.
constexpr const char* kXmlDeclaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                                        "\n";
// Namespace declarations, each with a leading space. They are appended straight after the root
// element name of the presentation, master, layout and slide parts so that the a:, r: and p:
// prefixes resolve there.
constexpr const char* kOoxmlNamespaces =
    R"( xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")"
    R"( xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")"
    R"( xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main")";
// The common prefix of relationship types. Relationship appends the short type, such as "slide" or
// "theme", to it.
constexpr const char* kRelationshipType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// Builds one Relationship element. `id` must be unique within one .rels part, and `target`
// resolves against the folder of the part the .rels belongs to. That is why slide, master and
// layout rels use "../" paths and presentation.xml.rels does not. The values go in unescaped, so
// callers pass only plain ids and paths.
std::string Relationship(const std::string& id, const std::string& type, const std::string& target) {
  return R"(<Relationship Id=")" + id + R"(" Type=")" + kRelationshipType + type + R"(" Target=")" + target +
         R"("/>)";
}

// Wraps concatenated Relationship elements in a complete .rels part.
std::string Relationships(const std::string& body) {
  return std::string(kXmlDeclaration) +
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" + body +
         "</Relationships>";
}

// Builds the single theme part: a colour scheme, a font scheme and a format scheme. Each of the
// format scheme's four style lists holds three copies of one shared fill, line or effect.
std::string Theme() {
  std::string colours;
  // Pairs of element name and sRGB hex value. The names are the same ones the slide master's
  // clrMap maps accent1 to accent6, hlink and folHlink onto.
  const char* accents[][2] = {{"accent1", "4472C4"}, {"accent2", "ED7D31"}, {"accent3", "A5A5A5"},
                              {"accent4", "FFC000"}, {"accent5", "5B9BD5"}, {"accent6", "70AD47"},
                              {"hlink", "0563C1"},   {"folHlink", "954F72"}};
  // Each pair becomes <a:NAME><a:srgbClr val="VALUE"/></a:NAME>, so the first pair yields an
  // accent1 element holding its colour.
  for (const auto& accent : accents) {
    colours +=
        std::string("<a:") + accent[0] + R"(><a:srgbClr val=")" + accent[1] + R"("/></a:)" + accent[0] + ">";
  }
  // phClr stands for the colour of the shape that uses the style, which lets one fill serve every
  // slot in the fill and background lists.
  std::string fill = R"(<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>)";
  std::string line = R"(<a:ln w="6350">)" + fill + "</a:ln>";
  std::string effect = "<a:effectStyle><a:effectLst/></a:effectStyle>";
  // Within the colour scheme, dk1 and lt1 use system colours, and dk2 and lt2 come before the
  // generated accent and hyperlink colours. Both font slots name the same Latin typeface, with
  // empty east-Asian and complex-script faces.
  return std::string(kXmlDeclaration) +
         R"(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="Test">)"
         R"(<a:themeElements><a:clrScheme name="Test">)"
         R"(<a:dk1><a:sysClr val="windowText" lastClr="000000"/></a:dk1>)"
         R"(<a:lt1><a:sysClr val="window" lastClr="FFFFFF"/></a:lt1>)"
         R"(<a:dk2><a:srgbClr val="44546A"/></a:dk2><a:lt2><a:srgbClr val="E7E6E6"/></a:lt2>)" +
         colours +
         R"(</a:clrScheme><a:fontScheme name="Test">)"
         R"(<a:majorFont><a:latin typeface="DejaVu Sans"/><a:ea typeface=""/><a:cs typeface=""/></a:majorFont>)"
         R"(<a:minorFont><a:latin typeface="DejaVu Sans"/><a:ea typeface=""/><a:cs typeface=""/></a:minorFont>)"
         R"(</a:fontScheme><a:fmtScheme name="Test">)"
         "<a:fillStyleLst>" +
         fill + fill + fill + "</a:fillStyleLst><a:lnStyleLst>" + line + line + line +
         "</a:lnStyleLst><a:effectStyleLst>" + effect + effect + effect +
         "</a:effectStyleLst><a:bgFillStyleLst>" + fill + fill + fill +
         "</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>";
}

// The non-visual and visual group properties that open every spTree. This group takes id 1, so
// shapes on a slide are numbered from 2.
std::string EmptyShapeTree() {
  return R"(<p:nvGrpSpPr><p:cNvPr id="1" name=""/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr><p:grpSpPr/>)";
}

// Builds one rectangular text shape with a fixed x and width; `y` is its vertical offset in EMU. A
// non-empty `placeholder` makes it a placeholder of that type, which is how a reader finds the
// title; an empty one makes a plain text box.
std::string TextShape(int id, const std::string& name, const std::string& placeholder, long y,
                      const std::string& text) {
  // Placeholders carry a noGrp lock and a p:ph element, while text boxes get txBox="1" and an
  // empty nvPr.
  std::string non_visual = placeholder.empty()
                               ? R"(<p:cNvSpPr txBox="1"/><p:nvPr/>)"
                               : R"(<p:cNvSpPr><a:spLocks noGrp="1"/></p:cNvSpPr><p:nvPr><p:ph type=")" +
                                     placeholder + R"("/></p:nvPr>)";
  // Only `text` is escaped; `name` goes in as given. The run size 3200 is in hundredths of a
  // point, that is 32 pt.
  return R"(<p:sp><p:nvSpPr><p:cNvPr id=")" + std::to_string(id) + R"(" name=")" + name + R"("/>)" +
         non_visual + R"(</p:nvSpPr><p:spPr><a:xfrm><a:off x="838200" y=")" + std::to_string(y) +
         R"("/><a:ext cx="10515600" cy="1000000"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom>)"
         R"(</p:spPr><p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang="en-US" sz="3200"/><a:t>)" +
         XmlEscape(text) + "</a:t></a:r></a:p></p:txBody></p:sp>";
}

// The main sequence of one slide: one click group per shape in `shape_ids`, each an "appear" effect.
std::string OoxmlTiming(const std::vector<int>& shape_ids) {
  // A slide without animated shapes gets no timing element at all, rather than an empty main
  // sequence.
  if (shape_ids.empty()) return "";
  // Ids 1 and 2 belong to the root and main-sequence nodes in the wrapper below, so the per-shape
  // ids start at 3.
  int node = 3;
  std::string clicks;
  std::string builds;
  for (int shape : shape_ids) {
    std::string id = std::to_string(shape);
    // Each click group nests four time nodes: the click-triggered group, a zero-delay container,
    // the effect itself and the node of its set behaviour.
    const std::string group = std::to_string(node), delay = std::to_string(node + 1),
                      effect = std::to_string(node + 2), behaviour = std::to_string(node + 3);
    // Stepping by 4 keeps the ids distinct across shapes. Shapes 3 and 4 get node ids 3 to 6 and 7
    // to 10.
    node += 4;
    // delay="indefinite" on the outer group makes it wait for a click. The inner effect is tagged
    // clickEffect, and its set behaviour switches the target shape's visibility to visible over 1
    // ms.
    clicks +=
        R"(<p:par><p:cTn id=")" + group +
        R"(" fill="hold"><p:stCondLst><p:cond delay="indefinite"/></p:stCondLst><p:childTnLst>)"
        R"(<p:par><p:cTn id=")" +
        delay +
        R"(" fill="hold"><p:stCondLst><p:cond delay="0"/></p:stCondLst><p:childTnLst>)"
        R"(<p:par><p:cTn id=")" +
        effect +
        R"(" presetID="1" presetClass="entr" presetSubtype="0" fill="hold" grpId="0" nodeType="clickEffect">)"
        R"(<p:stCondLst><p:cond delay="0"/></p:stCondLst><p:childTnLst><p:set><p:cBhvr><p:cTn id=")" +
        behaviour +
        R"(" dur="1" fill="hold"><p:stCondLst><p:cond delay="0"/></p:stCondLst></p:cTn>)"
        R"(<p:tgtEl><p:spTgt spid=")" +
        id +
        R"("/></p:tgtEl><p:attrNameLst><p:attrName>style.visibility</p:attrName></p:attrNameLst>)"
        R"(</p:cBhvr><p:to><p:strVal val="visible"/></p:to></p:set></p:childTnLst></p:cTn></p:par>)"
        R"(</p:childTnLst></p:cTn></p:par></p:childTnLst></p:cTn></p:par>)";
    // Every animated shape also needs a build entry whose grpId matches the effect's grpId="0".
    builds += R"(<p:bldP spid=")" + id + R"(" grpId="0"/>)";
  }
  // The main sequence advances on the next event and steps back on the previous one. The root node
  // and the main sequence use the fixed ids 1 and 2 reserved above.
  return R"(<p:timing><p:tnLst><p:par><p:cTn id="1" dur="indefinite" restart="never" nodeType="tmRoot">)"
         R"(<p:childTnLst><p:seq concurrent="1" nextAc="seek"><p:cTn id="2" dur="indefinite" nodeType="mainSeq">)"
         "<p:childTnLst>" +
         clicks +
         R"(</p:childTnLst></p:cTn><p:prevCondLst><p:cond evt="onPrev" delay="0"><p:tgtEl><p:sldTgt/></p:tgtEl>)"
         R"(</p:cond></p:prevCondLst><p:nextCondLst><p:cond evt="onNext" delay="0"><p:tgtEl><p:sldTgt/></p:tgtEl>)"
         R"(</p:cond></p:nextCondLst></p:seq></p:childTnLst></p:cTn></p:par></p:tnLst><p:bldLst>)" +
         builds + "</p:bldLst></p:timing>";
}

// Shape ids are 1 for the group, 2 for the title and 3 upward for the items; the items' ids are
// the same ones OoxmlTiming targets.
std::string OoxmlSlide(const SlideSpec& slide) {
  std::string shapes;
  // An empty title leaves out the title shape entirely, so the slide has no title placeholder.
  if (!slide.title.empty()) shapes += TextShape(2, "Title 1", "title", 365125, slide.title);
  std::vector<int> animated;
  // Each click effect gets its own text box "Item N". With two effects the boxes sit at y 1900000
  // and 3000000, 1100000 EMU apart.
  for (int i = 0; i < slide.click_effects; ++i) {
    int id = 3 + i;
    shapes += TextShape(id, "Item " + std::to_string(i + 1), "", 1900000 + 1100000L * i,
                        "Item " + std::to_string(i + 1));
    animated.push_back(id);
  }
  // clrMapOvr with masterClrMapping reuses the master's colour mapping, and the timing element
  // follows it, as the slide's element order expects.
  return std::string(kXmlDeclaration) + "<p:sld" + kOoxmlNamespaces + "><p:cSld><p:spTree>" +
         EmptyShapeTree() + shapes + "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr>" +
         OoxmlTiming(animated) + "</p:sld>";
}

// The frame is marked presentation:class="title", which is how a reader tells the title from the
// other frames; the text is escaped.
std::string OdfTitleFrame(const std::string& title) {
  return R"(<draw:frame presentation:class="title" svg:x="2cm" svg:y="1cm")"
         R"( svg:width="24cm" svg:height="3cm"><draw:text-box><text:p>)" +
         XmlEscape(title) + "</text:p></draw:text-box></draw:frame>";
}

// Pages are named page1, page2 and so on, and every page uses the "Default" master page that
// styles.xml declares.
std::string OdfPage(int number, const SlideSpec& slide) {
  std::string page =
      R"(<draw:page draw:name="page)" + std::to_string(number) + R"(" draw:master-page-name="Default">)";
  if (!slide.title.empty()) page += OdfTitleFrame(slide.title);
  std::string effects;
  for (int i = 0; i < slide.click_effects; ++i) {
    // The page number in the id, as in "p2item1", keeps ids unique across all pages, since every
    // page lives in the same content.xml.
    std::string id = "p" + std::to_string(number) + "item" + std::to_string(i + 1);
    // The frame carries the id both as draw:id and as xml:id so that smil:targetElement can refer
    // to it. The items sit 3 cm apart from 5 cm down: 5, 8 and 11 cm.
    page += R"(<draw:frame draw:id=")" + id + R"(" xml:id=")" + id + R"(" svg:x="2cm" svg:y=")" +
            std::to_string(5 + 3 * i) +
            R"(cm" svg:width="24cm" svg:height="2cm"><draw:text-box><text:p>Item )" + std::to_string(i + 1) +
            "</text:p></draw:text-box></draw:frame>";
    // Each effect is three nested par nodes. begin="next" waits for the next click, and the
    // innermost on-click entrance node sets the frame's visibility to visible.
    effects += R"(<anim:par smil:begin="next"><anim:par smil:begin="0s">)"
               R"(<anim:par smil:begin="0s" smil:fill="hold" presentation:node-type="on-click")"
               R"( presentation:preset-class="entrance" presentation:preset-id="ooo-entrance-appear">)"
               R"(<anim:set smil:begin="0s" smil:dur="0.001s" smil:fill="hold" smil:targetElement=")" +
               id +
               R"(" smil:attributeName="visibility" smil:to="visible"/></anim:par></anim:par></anim:par>)";
  }
  // A page without effects gets no timing root, the same way OoxmlTiming returns nothing for an
  // empty list.
  if (!effects.empty()) {
    page +=
        R"(<anim:par presentation:node-type="timing-root"><anim:seq presentation:node-type="main-sequence">)" +
        effects + "</anim:seq></anim:par>";
  }
  return page + "</draw:page>";
}

// The office:version 1.2 here matches the manifest's version attributes in OdfEntries.
constexpr const char* kOdfNamespaces =
    R"( xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0")"
    R"( xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0")"
    R"( xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0")"
    R"( xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0")"
    R"( xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0")"
    R"( xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0")"
    R"( xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0")"
    R"( xmlns:smil="urn:oasis:names:tc:opendocument:xmlns:smil-compatible:1.0")"
    R"( xmlns:anim="urn:oasis:names:tc:opendocument:xmlns:animation:1.0")"
    R"( office:version="1.2")";

}  // namespace

// Replaces the four characters &, <, > and " with entities and copies every other byte, so
// multibyte UTF-8 passes through unchanged. For example, a<b"c becomes a&lt;b&quot;c.
std::string XmlEscape(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// Returns nine fixed parts first, in a set order, then a slide part and its .rels for each slide.
// The first slide part is therefore always entry 9, and tests index into the result on that basis.
std::vector<ZipEntry> OoxmlEntries(const std::vector<SlideSpec>& slides, bool slide_show) {
  // The main part's content type alone decides whether the package is an editable deck or a slide
  // show.
  const std::string main_type = slide_show ? "slideshow.main+xml" : "presentation.main+xml";
  const std::string office = "application/vnd.openxmlformats-officedocument.";
  std::string overrides =
      R"(<Override PartName="/ppt/presentation.xml" ContentType=")" + office + "presentationml." + main_type +
      R"("/>)" + R"(<Override PartName="/ppt/slideMasters/slideMaster1.xml" ContentType=")" + office +
      R"(presentationml.slideMaster+xml"/>)" +
      R"(<Override PartName="/ppt/slideLayouts/slideLayout1.xml" ContentType=")" + office +
      R"(presentationml.slideLayout+xml"/>)" + R"(<Override PartName="/ppt/theme/theme1.xml" ContentType=")" +
      office + R"(theme+xml"/>)";
  std::string slide_ids;
  std::string slide_relationships;
  // One loop builds three lists that must agree for slide N: the content-type override for
  // slideN.xml, the sldId in presentation.xml and the relationship rId(N+2) that points to the
  // slide.
  for (size_t i = 0; i < slides.size(); ++i) {
    std::string n = std::to_string(i + 1);
    overrides += R"(<Override PartName="/ppt/slides/slide)" + n + R"(.xml" ContentType=")" + office +
                 R"(presentationml.slide+xml"/>)";
    // Slide ids start at 256, and relationship ids start at rId3 because rId1 and rId2 are the
    // master and the theme in presentation.xml.rels. Slide 1 thus gets id 256 and rId3.
    slide_ids +=
        R"(<p:sldId id=")" + std::to_string(256 + i) + R"(" r:id="rId)" + std::to_string(i + 3) + R"("/>)";
    slide_relationships += Relationship("rId" + std::to_string(i + 3), "slide", "slides/slide" + n + ".xml");
  }
  // The slide size of 12192000 by 6858000 EMU is 16:9, since both are 762000 times 16 and 9
  // respectively. Every part except the .rels files has an override below giving its content type.
  std::vector<ZipEntry> entries{
      {"[Content_Types].xml",
       std::string(kXmlDeclaration) +
           R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
           R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
           R"(<Default Extension="xml" ContentType="application/xml"/>)" +
           overrides + "</Types>"},
      {"_rels/.rels", Relationships(Relationship("rId1", "officeDocument", "ppt/presentation.xml"))},
      {"ppt/presentation.xml",
       std::string(kXmlDeclaration) + "<p:presentation" + kOoxmlNamespaces + R"( saveSubsetFonts="1">)" +
           R"(<p:sldMasterIdLst><p:sldMasterId id="2147483648" r:id="rId1"/></p:sldMasterIdLst>)" +
           "<p:sldIdLst>" + slide_ids + "</p:sldIdLst>" +
           R"(<p:sldSz cx="12192000" cy="6858000"/><p:notesSz cx="6858000" cy="9144000"/></p:presentation>)"},
      {"ppt/_rels/presentation.xml.rels",
       Relationships(Relationship("rId1", "slideMaster", "slideMasters/slideMaster1.xml") +
                     Relationship("rId2", "theme", "theme/theme1.xml") + slide_relationships)},
      {"ppt/slideMasters/slideMaster1.xml",
       std::string(kXmlDeclaration) + "<p:sldMaster" + kOoxmlNamespaces + "><p:cSld><p:spTree>" +
           EmptyShapeTree() +
           R"(</p:spTree></p:cSld><p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1")"
           R"( accent2="accent2" accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6")"
           R"( hlink="hlink" folHlink="folHlink"/><p:sldLayoutIdLst><p:sldLayoutId id="2147483649" r:id="rId1"/>)"
           "</p:sldLayoutIdLst></p:sldMaster>"},
      {"ppt/slideMasters/_rels/slideMaster1.xml.rels",
       Relationships(Relationship("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml") +
                     Relationship("rId2", "theme", "../theme/theme1.xml"))},
      {"ppt/slideLayouts/slideLayout1.xml",
       std::string(kXmlDeclaration) + "<p:sldLayout" + kOoxmlNamespaces +
           R"( type="titleOnly" preserve="1"><p:cSld name="Title Only"><p:spTree>)" + EmptyShapeTree() +
           "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>"},
      {"ppt/slideLayouts/_rels/slideLayout1.xml.rels",
       Relationships(Relationship("rId1", "slideMaster", "../slideMasters/slideMaster1.xml"))},
      {"ppt/theme/theme1.xml", Theme()},
  };
  // Slide parts are appended after the fixed ones, so entries 0 to 8 never shift. Each slide links
  // only to the single layout.
  for (size_t i = 0; i < slides.size(); ++i) {
    std::string n = std::to_string(i + 1);
    entries.push_back({"ppt/slides/slide" + n + ".xml", OoxmlSlide(slides[i])});
    entries.push_back(
        {"ppt/slides/_rels/slide" + n + ".xml.rels",
         Relationships(Relationship("rId1", "slideLayout", "../slideLayouts/slideLayout1.xml"))});
  }
  return entries;
}

// All pages are built first because content.xml holds them in one part.
std::vector<ZipEntry> OdfEntries(const std::vector<SlideSpec>& slides) {
  std::string pages;
  for (size_t i = 0; i < slides.size(); ++i) pages += OdfPage(static_cast<int>(i + 1), slides[i]);
  // mimetype must be the first entry, and WriteOdp stores it uncompressed. The page of 28 by 15.75
  // cm is 16:9 (1.75 cm per unit). content.xml is the last entry, so tests take it with back().
  return {
      {"mimetype", "application/vnd.oasis.opendocument.presentation"},
      {"META-INF/manifest.xml",
       std::string(kXmlDeclaration) +
           R"(<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0")"
           R"( manifest:version="1.2"><manifest:file-entry manifest:full-path="/" manifest:version="1.2")"
           R"( manifest:media-type="application/vnd.oasis.opendocument.presentation"/>)"
           R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>)"
           R"(<manifest:file-entry manifest:full-path="styles.xml" manifest:media-type="text/xml"/>)"
           "</manifest:manifest>"},
      {"styles.xml",
       std::string(kXmlDeclaration) + "<office:document-styles" + kOdfNamespaces +
           R"(><office:automatic-styles><style:page-layout style:name="PM1"><style:page-layout-properties)"
           R"( fo:margin-top="0cm" fo:margin-bottom="0cm" fo:margin-left="0cm" fo:margin-right="0cm")"
           R"( fo:page-width="28cm" fo:page-height="15.75cm" style:print-orientation="landscape"/>)"
           R"(</style:page-layout></office:automatic-styles><office:master-styles>)"
           R"(<style:master-page style:name="Default" style:page-layout-name="PM1"/></office:master-styles>)"
           "</office:document-styles>"},
      {"content.xml", std::string(kXmlDeclaration) + "<office:document-content" + kOdfNamespaces +
                          "><office:body><office:presentation>" + pages +
                          "</office:presentation></office:body></office:document-content>"},
  };
}

// The extension comparison is case-sensitive, so only an exact ".ppsx" selects the slide-show
// content type.
void WritePptx(const std::filesystem::path& path, const std::vector<SlideSpec>& slides) {
  WriteZip(path, OoxmlEntries(slides, path.extension() == ".ppsx"));
}

void WriteOdp(const std::filesystem::path& path, const std::vector<SlideSpec>& slides) {
  WriteZip(path, OdfEntries(slides), /*store_first=*/true);
}

std::vector<SlideSpec> ContractSlides() {
  return {{.title = "Opening", .click_effects = 0},
          {.title = "Two effects", .click_effects = 2},
          {.title = "", .click_effects = 1}};
}

}  // namespace temberlo::presenter::decks
