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
// (copy, select all, print, zoom) do nothing here.
//
// The view deletes its file when it goes.
#include <string>

#include "support/handler/result_view.h"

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
  // No browser control here: never busy.
  int CanClose() override { return 1; }

  // Replaces the shown file by path (deleting the previous one) and shows
  // it (ReplacedContents).
  void ReplaceFile(std::string path);
  const std::string& GetFilePath() const { return m_path; }
  // Where the view last navigated: the file, or the file + "#HLN<n>".
  const std::string& GetLocation() const { return m_location; }

 private:
  void Navigate(std::string location);
  void Jump(int n);

  std::string m_path;
  std::string m_location;
};
