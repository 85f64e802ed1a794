#pragma once
// The live windows of the search controls on Qt: one ControlWindow per
// control, holding a widget of the control's kind inside the screen's view.
//
//   button          QPushButton; a click runs the button's Press script
//   bitmap button   a button painted with the control's five pictures
//                   (normal, pressed, focused, disabled, fly-by)
//   radio           QRadioButton; checking it clears its group on the screen
//                   and tells the control; arrow keys move within the group
//   combo           QComboBox; edited text and chosen rows go to the control
//   list box        QListWidget (the previous searches)
//   edit            QLineEdit; edited text goes to the control
//   static          a widget painted by the control's Draw (labels, pictures)
//   frame           QGroupBox with the caption
//
// Every widget takes its control's font (face, size at the screen's dots per
// inch), colours (the disabled ones halfway to white) and writing direction.
// The control owns the ControlWindow; the window's widget belongs to the
// view and is deleted once no signal of it runs any more (deleteLater), so a
// script that closes its own screen from a click is safe.
#include <QPointer>
#include <QWidget>
#include <memory>

#include "sfm/control_windows.h"

namespace vorn::calvora::gui {

class SearchScreenView;

class LiveWindow : public ControlWindow {
 public:
  LiveWindow(SearchScreenView& view, VornSearchControl& control, QWidget* widget, const WindowParams& windowParams);
  ~LiveWindow() override;

  void MoveTo(const Rect& rect) override;
  void Repaint() override;
  void SetVisible(int visible) override;
  int IsVisible() const override;
  void SetEnabled(int enabled) override;
  int IsEnabled() const override;
  void SetText(const std::string& text) override;
  std::string GetText() const override;
  int HasFocus() const override;
  void Focus() override;

  VornSearchControl& Control() const { return m_control; }
  QWidget* Widget() const { return m_widget; }
  WindowKind Kind() const { return m_kind; }
  // Colours and font from the control again.
  void ApplyLook();
  // The view is going while the control keeps this window (a screen that a
  // script closed): the window no longer reaches the view, whose widgets
  // Qt deletes with it.
  void ForgetView() { m_view = nullptr; }

 protected:
  SearchScreenView* m_view;
  VornSearchControl& m_control;
  QPointer<QWidget> m_widget;
  WindowKind m_kind;
  int m_rightToLeft;
  std::string m_caption;  // static windows keep their caption here
};

// A live window of the kind the description asks for, its widget a child of the view.
std::unique_ptr<LiveWindow> MakeLiveWindow(SearchScreenView& view, VornSearchControl& control, const WindowParams& windowParams);

}  // namespace vorn::calvora::gui
