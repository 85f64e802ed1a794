#pragma once
// The link parser: reads a downloaded page with the HTML parser and hands
// its links to the task that downloaded it. Only start tags matter; the
// page's text is not cut into sections.
//
//   a, area (href), frame (src)  page links
//   img (src)                    image links, only with Images
//   base (href)                  later links resolve against it
//   meta name="robots"           only with Robots META tag: "noindex" marks
//                                the page, "nofollow" ends the parse so no
//                                later link is followed
#include <string>

#include "html/html_parse.h"

namespace vorn::spider {

enum class LinkKind { kPage, kImage };

// What the parser calls for each finding.
class LinkSink {
 public:
  virtual ~LinkSink() = default;
  virtual void AddLink(const std::string& text, LinkKind kind) = 0;
  virtual void SetBase(const std::string& text) = 0;
  virtual void ReportNoFollow() = 0;
};

class VornSpiderParser : public html::VornParseHTMLFile {
 public:
  VornSpiderParser(LinkSink& sink, bool images, bool robotsMeta);

  bool IsNoIndex() const { return m_noIndex; }

  int OnEnd() override { return 1; }
  void OnSection(VornSection*) override {}
  void OnContents(std::string&) override {}
  void OnTag(html::VornTag& tag) override;
  int OnEndTag(const std::string&) override { return 1; }

 private:
  LinkSink& m_sink;
  bool m_images;
  bool m_robotsMeta;
  bool m_noIndex = false;
};

}  // namespace vorn::spider
