#pragma once
// CVornResultView: the base of the document viewers that a handler can
// return from VornTHWrapper::GetView.
//
// A viewer shows one document with its hits; its host lets the user jump
// between hits, find, print, export, zoom and copy. The base keeps the
// bookkeeping (number of highlights, current highlight, title) and leaves
// every display operation empty for a handler's viewer to implement. It has
// no window of its own: it reaches its host through two callbacks,
//   the host callback (code, info, data) -> int:
//     kGiveTitle     data: std::string* to fill with the view's title; a
//                    non-zero answer means the title is now known
//     kLinkPressed   data: std::string* holding a copy of the link
//     kDestroyed     data: null; the view is going
//     kNavigate      data: std::string* holding what a viewer that
//                    has no window of its own asks its host to show: a
//                    file path, followed by "#<anchor>" for a place in it;
//                    the answer kNavigationPending means the host loads it
//                    and calls DocumentLoaded when done, any other answer
//                    that it is shown now
//     kExecCommand   data: ViewCommand* for the host's window to carry out
//     kQueryStatus   data: ViewCommand* whose output the host sets to the
//                    command's status bits (0 when it cannot)
//   the parent notifier (parent, message, first, second): the host frame's
//     message queue; OnUpdate posts kUpdateMessage through it, a viewer
//     kDocumentLoadedMessage when its document has loaded.
//
// Threads: a view belongs to its host's thread.
#include <cstdint>
#include <string>
#include <vector>

// The operations a viewer offers its host now (bits of m_operations).
struct OperationsTag {
  enum : unsigned int {
    kCopy = 0x4,
    kPrint = 0x20,
    kPrintPreview = 0x40,
    kSelectAll = 0x80,
    kZoom = 0x200,
    kHitJumps = 0x1800,  // next and previous hit: the document has hits
    kShown = 0x4000,     // a document is shown (always set by a viewer)
  };
  unsigned int m_operations = 0;
};

// A command that a viewer without a window of its own asks its host's
// window to carry out (kExecCommand) or asks the state of (kQueryStatus).
// The numbers are those of a web browser control's commands.
struct ViewCommand {
  enum : int {
    kPrint = 6,
    kPrintPreview = 7,
    kCopy = 12,
    kSelectAll = 17,
    kZoom = 19,
    kZoomRange = 20,
  };
  // Options of kExecCommand.
  enum : int { kDefault = 0, kPrompt = 1, kDoNotPrompt = 2 };
  // Bits of a kQueryStatus answer.
  enum : int { kSupported = 1, kEnabled = 2 };
  int command = 0;
  int option = kDefault;
  bool hasInput = false;
  int input = 0;
  int output = 0;  // a command's answer, or the status bits
};

class CVornResultView {
 public:
  enum CallbackCode : unsigned int {
    kGiveTitle = 0,
    kLinkPressed = 1,
    kDestroyed = 2,
    kNavigate = 3,
    kExecCommand = 4,
    kQueryStatus = 5,
  };
  static constexpr int kNavigationPending = 2;
  // Posted to the parent frame by OnUpdate.
  static constexpr unsigned int kUpdateMessage = 1913;
  // Posted to the parent frame when the shown document has loaded.
  static constexpr unsigned int kDocumentLoadedMessage = 1914;

  using Callback = int (*)(unsigned int code, void* info, void* data);
  using ParentNotifier = void (*)(void* parent, unsigned int message, void* first, std::intptr_t second);

  CVornResultView() = default;
  CVornResultView(const CVornResultView&) = delete;
  CVornResultView& operator=(const CVornResultView&) = delete;
  virtual ~CVornResultView();

  // The class name a host creates viewers by.
  static const char* GetClassName() { return "CVornResultView"; }

  // ---- Display operations: a viewer's own; the base does nothing.
  virtual void Find(const std::string& /*text*/, int /*matchCase*/, int /*wholeWord*/, int /*down*/) {}
  virtual void FindAgain() {}
  virtual void FindInternal() {}
  virtual void Export(const std::string& /*path*/, int /*format*/, int /*flags*/, int /*options*/) {}
  virtual void JumpNextHighlight() {}
  virtual void JumpPrevHighlight() {}
  virtual void ReplacedContents() {}
  virtual void SelectAll() {}
  virtual void Print(int /*withDialog*/, int /*flags*/) {}
  // printInfo: the host's print-job description.
  virtual void PrintPreview(void* /*printInfo*/, int /*flags*/) {}
  // font: the host's font object.
  virtual void ChangeFont(void* /*font*/) {}
  virtual void CopySelection(int /*format*/) {}
  virtual void GetExportTypes(std::vector<std::string>& /*types*/) {}
  virtual void GetOperationTypes(OperationsTag* /*operations*/) {}
  virtual void HighlightWords(int /*on*/) {}
  virtual void JumpToHighlight(int /*n*/) {}
  virtual void Zoom(int /*level*/) {}

  // ---- State the base keeps
  virtual int CanClose() { return 1; }
  virtual int IsSelection() { return 0; }
  virtual void GetZoomRange(int* low, int* high);
  // -1: no zoom.
  virtual int GetCurrentZoom() { return -1; }
  virtual int GetHighlightsNumber() { return m_highlights; }
  virtual int GetCurrentHighlight() { return m_currentHighlight; }
  virtual int IsJumpFirstHighlight() { return m_jumpFirst; }
  virtual void SetJumpFirstHighlight(int on) { m_jumpFirst = on; }
  // A current highlight beyond the new number becomes 0.
  virtual void SetHighlightNumber(int n);
  virtual void SetCallback(Callback callback, void* info);
  // While the title is marked changed and a callback exists, the host is
  // asked for it (kGiveTitle); a non-zero answer keeps the title until the
  // next TitleChanged.
  virtual std::string GetTitle();
  // Tells the host (kLinkPressed with a copy of the link); 0 without a
  // callback, else the host's answer.
  virtual int LinkPressed(const std::string& link);
  virtual void TitleChanged() { m_titleChanged = 1; }
  virtual void* GetCallbackInfo() { return m_info; }

  // ---- What the window framework called
  // Draws the view; deviceContext is the host's drawing surface. The base
  // draws nothing.
  virtual void OnDraw(void* /*deviceContext*/) {}
  // The document was given to the view.
  virtual void OnInitialUpdate() {}
  // The host's window finished loading what the view asked it to show
  // (after a kNavigationPending answer).
  virtual void DocumentLoaded() {}
  // The parent frame that OnUpdate posts to.
  void SetParentNotifier(ParentNotifier notify, void* parent);
  // Posts kUpdateMessage with the hint object first and the hint second.
  virtual void OnUpdate(CVornResultView* sender, std::intptr_t hint, void* hintObject);
  // The view is going: tells the host (kDestroyed) once. The destructor
  // does it too when nobody did.
  virtual void PostNcDestroy();

 protected:
  void SetCurrentHighlight(int n) { m_currentHighlight = n; }
  // Asks the host to show a location (kNavigate); 0 without a callback,
  // else the host's answer.
  int AskHostToNavigate(const std::string& location);
  // Asks the host's window to carry out a command (kExecCommand), or for
  // its status (kQueryStatus); 0 without a callback, else the host's answer.
  int AskHost(CallbackCode code, ViewCommand& command);
  // Posts a message to the parent frame (nothing without a notifier).
  void PostToParent(unsigned int message, void* first, std::intptr_t second);

 private:
  int m_highlights = 0;
  int m_currentHighlight = 0;
  int m_jumpFirst = 0;
  Callback m_callback = nullptr;
  void* m_info = nullptr;
  int m_titleChanged = 1;
  std::string m_title;
  ParentNotifier m_notify = nullptr;
  void* m_parent = nullptr;
  bool m_destroyedTold = false;
};
