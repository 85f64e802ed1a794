#pragma once
// ResultViewWidget: the window of a document handler's result view in a
// Qt program. The handler's view (the HTML handler's CVornBrowserView)
// renders the highlighted document into a file and keeps the hits; this
// window shows what the view asks for through its host callback (kNavigate:
// the file, and "#HLN<n>" for a hit) in a QTextBrowser, marks the current
// hit, and moves between the hits through the view. Links the user follows
// are offered to the view first (LinkPressed); a non-zero answer keeps the
// page.
//
// The view's window operations come here as commands (kExecCommand) and
// status questions (kQueryStatus): copy, select all, zoom (levels 0..4, 2
// the document's own size), print (with the print dialog, or straight to
// the printer) and print preview. When the view tells its parent frame that
// the document loaded, the widget emits documentLoaded().
//
// The widget owns the view; the view's file goes with it.
#include <QPointer>
#include <QPrintPreviewDialog>
#include <QTextBrowser>
#include <memory>
#include <string>

#include "support/handler/result_view.h"

#define SORVEL_GUI_EXPORT __attribute__((visibility("default")))

class QPrinter;


class SORVEL_GUI_EXPORT ResultViewWidget : public QTextBrowser {
  Q_OBJECT

 public:
  static constexpr int kLowestZoom = 0;
  static constexpr int kHighestZoom = 4;
  static constexpr int kNormalZoom = 2;
  // Points a zoom level adds to the text.
  static constexpr int kPointsPerZoomLevel = 2;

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
  // The text of the current hit's mark; empty when no hit is marked.
  QString MarkedHit() const;
  int ZoomLevel() const { return m_zoom; }
  // Printing without a dialog writes this PDF file instead of going to
  // the default printer (empty: the printer).
  void SetPrintFile(const QString& path) { m_printFile = path; }
  // How many times the view said its document loaded.
  int LoadedNotices() const { return m_loadedNotices; }
  // The print preview while it is open.
  QPrintPreviewDialog* PreviewDialog() const { return m_preview; }

 signals:
  void documentLoaded();

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  static int HostCallback(unsigned int code, void* info, void* data);
  static void ParentNotice(void* parent, unsigned int message, void* first, std::intptr_t second);
  void ShowLocation(const std::string& location);
  void FollowLink(const QUrl& url);
  void MarkHit(const std::string& anchor);
  int Execute(ViewCommand& command);
  int Status(int command) const;
  void SetZoom(int level);
  void PrintDocument(bool prompt);
  void OpenPreview();

  std::unique_ptr<CVornResultView> m_view;
  std::string m_file;
  std::string m_anchor;
  int m_zoom = kNormalZoom;
  QString m_printFile;
  QPointer<QPrintPreviewDialog> m_preview;
  int m_loadedNotices = 0;
};
