#pragma once
// SearchScreenView: the Qt window that shows one search screen live. It is
// the screen's WindowHost: every control's CreateWnd asks it for a live
// window of its kind (live_windows.h), placed at the control's rectangle
// with the screen centred in the view. The view paints the screen's
// background colour and its background picture (tiled, or centred once),
// moves the focus with Tab and Shift+Tab through the screen's MoveFocus,
// and presses the default button on Enter.
//
// In design mode (ShowDesign) it paints the screen's design frames instead,
// as the designer shows them. As a page (ShowPage) it lays the live windows
// out as the exported search page does (simple_page.h): heading, one row
// per field, the result-list choice, the buttons.
//
// The form set owns the screen; the view shows it from Show until it is
// destroyed, and destroys the screen's windows first.
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "sfm/control_windows.h"
#include "sfm/gui/qt_picture.h"

class QComboBox;
class QGridLayout;
class QLabel;

namespace vorn::calvora {
class VornSearchButton;
class VornSearchScreen;
struct SimplePage;
}

namespace vorn::calvora::gui {

class LiveWindow;

class SearchScreenView : public QWidget, public WindowHost {
 public:
  explicit SearchScreenView(VornSearchScreen* screen, QWidget* parent = nullptr);
  ~SearchScreenView() override;

  // Makes the live windows of the screen's controls, takes the screen's
  // text as the title and the screen's size as the view's. 1 when the
  // screen has a live window set.
  int Show();
  // The designer's drawing instead: no windows, every control painted as
  // its design frame, the screen kDesignOffset right and down of the
  // view's origin.
  int ShowDesign();
  // Live windows in the exported page's layout; the windows of controls
  // the page leaves out are hidden. 1 as Show.
  int ShowPage(const SimplePage& page);
  bool IsLive() const { return m_live; }
  bool IsPage() const { return m_page; }
  // The page's own widgets (tests read them): a row's label, the heading,
  // the result-list choice.
  QLabel* RowLabel(int row) const;
  QLabel* Heading() const { return m_heading; }
  QComboBox* ListTypeBox() const { return m_listType; }
  QComboBox* TitleCountBox() const { return m_titleCount; }
  VornSearchScreen* GetScreen() const { return m_screen; }
  // Whether the background picture is tiled (the default) or drawn once in
  // the middle.
  void SetTiled(bool on);
  // Where the screen's top left lies in the view.
  Point Offset() const;
  PictureCache& Pictures() { return m_pictures; }
  // The live windows in screen order, for the radio groups' arrow keys.
  void AddLiveWindow(LiveWindow* window);
  void RemoveLiveWindow(LiveWindow* window);
  const std::vector<LiveWindow*>& LiveWindows() const { return m_windows; }
  // Enter on the view or one of its windows.
  void PressDefault();
  // A click on a button: its script runs under the busy cursor, the status
  // line telling what runs and then what could not be done (the form set's
  // notice or the script's error), or nothing once it went well.
  void RunPress(VornSearchButton& button);
  // Where the status texts go (the program's status line); none: dropped.
  void SetStatusSink(std::function<void(const std::string&)> sink) { m_statusSink = std::move(sink); }
  const std::string& StatusText() const { return m_statusText; }

  // ---- WindowHost
  std::unique_ptr<ControlWindow> CreateControlWindow(VornSearchControl& control, const WindowParams& windowParams) override;
  void Invalidate(const Rect& rect) override;
  void BringToFront() override;
  void CloseFrame() override;
  void SetTitle(const std::string& title) override;
  int HasFocus() const override;

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  VornSearchScreen* m_screen;
  PictureCache m_pictures;
  std::vector<LiveWindow*> m_windows;
  bool m_tiled = true;
  bool m_shown = false;
  bool m_live = true;
  bool m_page = false;
  std::function<void(const std::string&)> m_statusSink;
  std::string m_statusText;
  void TellStatus(const std::string& text);
  QLabel* m_heading = nullptr;
  std::vector<QLabel*> m_rowLabels;
  QComboBox* m_listType = nullptr;
  QComboBox* m_titleCount = nullptr;
};

}  // namespace vorn::calvora::gui
