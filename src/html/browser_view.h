#pragma once
// CVornBrowserView: the viewer of the HTML handler. It shows a highlighted
// document that the wrapper rendered into a temporary ".html" file, and
// moves between its hits by the anchors "#HLN<n>" that the highlighting
// wrote.
//
// The view hosts no browser control itself: the file rendering and the hit
// bookkeeping are real; every navigation is recorded (GetLocation) and
// handed to the host's callback (kNavigate), whose window shows it (the
// Qt view of src/html/gui in the desktop programs). The window operations
// (copy, select all, print and its preview, zoom) are the host window's,
// asked for through the callback (kExecCommand, kQueryStatus); without a
// host they do nothing.
//
// While a navigation is under way (from asking the host until the host
// says the document loaded) every operation does nothing. When it has
// loaded, the view jumps to hit 1 when it was asked to, else it posts
// kDocumentLoadedMessage to the parent frame.
//
// The view deletes its file when it goes.
#include <string>

#include "support/handler/result_view.h"

namespace vorn::html {

class CVornBrowserView : public CVornResultView {
 public:
  // Will show the file at path (the view takes it over) once the host
  // calls OnInitialUpdate.
  explicit CVornBrowserView(std::string path);
  ~CVornBrowserView() override;

  static const char* GetClassName() { return "CVornBrowserView"; }

  // The host made the view's window: shows the file (ReplacedContents).
  void OnInitialUpdate() override { ReplacedContents(); }
  // Shows the file again (after its contents were replaced): navigates to
  // it, then, with the jump-to-first flag set, clears the flag and jumps to
  // hit 1 when there is one.
  void ReplacedContents() override;
  // Jump to hit n: only for 1 <= n <= the number of hits and n not the
  // current one.
  void JumpToHighlight(int n) override;
  // One hit on, while the current one is below the number of hits.
  void JumpNextHighlight() override;
  // One hit back, while the current one is above 1 and there are several.
  void JumpPrevHighlight() override;
  // Not while a navigation is under way.
  int CanClose() override { return m_navigating ? 0 : 1; }
  void DocumentLoaded() override;
  int IsNavigating() const { return m_navigating; }

  void CopySelection(int format) override;
  void SelectAll() override;
  void Print(int withDialog, int flags) override;
  void PrintPreview(void* printInfo, int flags) override;
  void Zoom(int level) override;
  void GetZoomRange(int* low, int* high) override;
  int GetCurrentZoom() override;
  // 1 when text is selected (copy supported and enabled).
  int IsSelection() override;
  // 0 while navigating; else the host's enabled operations, the hit jumps
  // when there are hits, and kShown.
  void GetOperationTypes(OperationsTag* operations) override;

  // Replaces the shown file by path (deleting the previous one) and shows
  // it (ReplacedContents).
  void ReplaceFile(std::string path);
  const std::string& GetFilePath() const { return m_path; }
  // Where the view last navigated: the file, or the file + "#HLN<n>".
  const std::string& GetLocation() const { return m_location; }

 private:
  void Navigate(std::string location);
  void Jump(int n);
  // The host's answer to a command; 0 when there is no host.
  int Exec(int command, int option, const int* input = nullptr);
  int Status(int command);

  std::string m_path;
  std::string m_location;
  int m_navigating = 0;
};

}  // namespace vorn::html
