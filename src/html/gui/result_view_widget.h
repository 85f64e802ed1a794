#pragma once
// ResultViewWidget: the window of a document handler's result view in a
// Qt program. The handler's view (the HTML handler's CVornBrowserView)
// renders the highlighted document into a file and keeps the hits; this
// window shows what the view asks for through its host callback (kNavigate:
// the file, and "#HLN<n>" for a hit) in a QTextBrowser, and moves between
// the hits through the view. Links the user follows are offered to the
// view first (LinkPressed); a non-zero answer keeps the page.
//
// The widget owns the view; the view's file goes with it.
#include <QTextBrowser>
#include <memory>
#include <string>

#include "support/handler/result_view.h"

#define SORVEL_GUI_EXPORT __attribute__((visibility("default")))

class SORVEL_GUI_EXPORT ResultViewWidget : public QTextBrowser {
 public:
  // Takes the view over, becomes its host and shows its document
  // (OnInitialUpdate: at the first hit when the view was asked to jump).
  explicit ResultViewWidget(std::unique_ptr<CVornResultView> view, QWidget* parent = nullptr);
  ~ResultViewWidget() override;

  void NextHit();
  void PreviousHit();
  void JumpToHit(int n);
  CVornResultView* View() const { return m_view.get(); }
  // What the view last asked to show: the file and the anchor (empty at
  // the top of the document).
  const std::string& ShownFile() const { return m_file; }
  const std::string& ShownAnchor() const { return m_anchor; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  static int HostCallback(unsigned int code, void* info, void* data);
  void ShowLocation(const std::string& location);
  void FollowLink(const QUrl& url);

  std::unique_ptr<CVornResultView> m_view;
  std::string m_file;
  std::string m_anchor;
};
