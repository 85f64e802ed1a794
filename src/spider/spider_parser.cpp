/*
 * Turns the start tags of a downloaded page into calls on a LinkSink. OnTag picks the attribute
 * that matters for the tag, cleans it and passes it on only when something is left. The two flags
 * given at construction switch image links and robots metas on, while a noindex finding stays in
 * the parser for IsNoIndex, which is final only once the parse has ended.
 */
#include "spider/spider_parser.h"

#include "spider/link_text.h"

namespace vorn::spider {
namespace {

// Every tolerance of the tag parser, and tag names in lower case.
constexpr std::uint32_t kSpiderParserOptions = 4095;

}  // namespace

VornSpiderParser::VornSpiderParser(LinkSink& sink, bool images, bool robotsMeta)
    : m_sink(sink), m_images(images), m_robotsMeta(robotsMeta) {
  SetOptions(kSpiderParserOptions);
}

void VornSpiderParser::OnTag(html::VornTag& tag) {
  const std::string& name = tag.GetName();
  if (name == "a" || name == "area") {
    const std::string href = CleanLinkValue(tag.GetAttribute("href"));
    if (!href.empty()) m_sink.AddLink(href, LinkKind::kPage);
  } else if (name == "base") {
    const std::string href = CleanLinkValue(tag.GetAttribute("href"));
    if (!href.empty()) m_sink.SetBase(href);
  } else if (name == "frame") {
    const std::string src = CleanLinkValue(tag.GetAttribute("src"));
    if (!src.empty()) m_sink.AddLink(src, LinkKind::kPage);
  } else if (name == "img") {
    if (!m_images) return;
    const std::string src = CleanLinkValue(tag.GetAttribute("src"));
    if (!src.empty()) m_sink.AddLink(src, LinkKind::kImage);
  } else if (name == "meta") {
    if (!m_robotsMeta) return;
    std::string robots = tag.GetAttribute("name");
    ToLower(robots);
    if (robots != "robots") return;
    std::string content = tag.GetAttribute("content");
    ToLower(content);
    // Two separate tests, because "noindex, nofollow" holds both words: such a page is marked and
    // its parse stopped too.
    if (content.find("noindex") != std::string::npos) m_noIndex = true;
    if (content.find("nofollow") != std::string::npos) {
      m_sink.ReportNoFollow();
      StopParsing("Found <META name=\"ROBOTS\" content=\"NOFOLLOW\">.");
    }
  }
}

}  // namespace vorn::spider
