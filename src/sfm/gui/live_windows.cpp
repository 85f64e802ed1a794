/*
 * Gives each search control a Qt widget and carries events and state between the two.
 * MakeLiveWindow picks a LiveWindow subclass by window kind; the subclass creates the widget as a
 * child of the view, fills it from the WindowParams and, for buttons, radios, combos and edits,
 * connects its signals to the control. The LiveWindow constructor enters the window in the view's
 * list and the destructor takes it out; radio buttons find their group through that list. Widgets
 * are held by QPointer, because Qt may delete them with the view before the window itself goes.
 */
#include "sfm/gui/live_windows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <functional>

#include "sfm/focus_order.h"
#include "sfm/gui/frame_painter.h"
#include "sfm/gui/screen_geometry.h"
#include "sfm/gui/search_view.h"
#include "sfm/search_buttons.h"
#include "sfm/search_combos.h"
#include "sfm/search_controls.h"
#include "sfm/search_screen.h"

namespace vorn::calvora::gui {

namespace {

QString ToQ(const std::string& text) { return QString::fromStdString(text); }

// Paints the control through its Draw (labels and pictures of a live
// screen draw their frame into their own client area).
class StaticWidget : public QWidget {
 public:
  StaticWidget(SearchScreenView& view, VornSearchControl* control) : QWidget(&view), m_view(view), m_control(control) {
    setFocusPolicy(Qt::NoFocus);
  }
  // The widget outlives its window until the event loop deletes it, so a late paint must find no
  // control to call.
  void Detach() { m_control = nullptr; }

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (m_control == nullptr) return;
    QPainter painter(this);
    // Only the region Qt asks for is passed on as the clip, so the control's Draw can leave out
    // what lies outside it.
    QtFramePainter framePainter(painter, event->region(), &m_view.Pictures(), logicalDpiY());
    m_control->Draw(framePainter);
  }

 private:
  SearchScreenView& m_view;
  VornSearchControl* m_control;
};

// A button painted with the control's pictures, by state.
class PictureButton : public QAbstractButton {
 public:
  PictureButton(SearchScreenView& view, VornSearchBitmapButton* control)
      : QAbstractButton(&view), m_view(view), m_control(control) {
    // With this attribute Qt repaints the button as the mouse comes and goes, which the fly-by
    // picture depends on.
    setAttribute(Qt::WA_Hover);
  }
  void Detach() { m_control = nullptr; }
  // A negative index forgets every picture of the control, any other only the picture with that
  // number. The files are read again at the next paint, when the cache no longer finds them.
  void Reload(int index) {
    if (m_control == nullptr) return;
    for (int i = 0; i < VornSearchBitmapButton::kPictures; ++i)
      if (index < 0 || index == i) m_view.Pictures().Forget(m_control->GetPicturePath(i));
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // The window has gone and the widget is waiting for its deletion, so there are no pictures to
    // choose from.
    if (m_control == nullptr) {
      painter.fillRect(rect(), Qt::black);
      return;
    }
    // The state is read from the widget at each paint and stored nowhere, so a change of focus,
    // press or mouse position needs no more than a repaint.
    ButtonState state;
    state.enabled = isEnabled();
    state.pressed = isDown();
    state.focused = hasFocus();
    state.hovered = underMouse();
    // Index 4 is the fly-by picture, the last of the five; without one the choice of picture is
    // told that hovering has nothing of its own to show.
    state.hasFlyBy = !m_control->GetStoredPicture(4).empty();
    const QImage& picture = m_view.Pictures().Get(m_control->GetPicturePath(ButtonPictureIndex(state)));
    // The cache answers with a null image when a picture can't be loaded; the button then shows as
    // a plain area in the control's background colour.
    if (picture.isNull()) {
      painter.fillRect(rect(), ToQColor(m_control->GetEffectiveBackColor()));
    } else if (m_control->IsStretch()) {
      painter.drawImage(rect(), picture);
    } else {
      // Unstretched, the picture keeps its own size from the top left corner: a larger one is cut
      // off at the widget's edge, a smaller one leaves the rest unpainted.
      painter.drawImage(QPoint(0, 0), picture);
    }
  }
  void enterEvent(QEnterEvent*) override { update(); }
  void leaveEvent(QEvent*) override { update(); }

 private:
  SearchScreenView& m_view;
  VornSearchBitmapButton* m_control;
};

// ---- Kinds -------------------------------------------------------------------------

class ButtonWindow : public LiveWindow {
 public:
  // Serves both the push button and the picture button; what only one of them can do is found by a
  // cast that gives null for the other.
  ButtonWindow(SearchScreenView& view, VornSearchControl& control, QAbstractButton* button, const WindowParams& windowParams)
      : LiveWindow(view, control, button, windowParams), m_button(button) {
    if (auto* push = qobject_cast<QPushButton*>(button)) {
      // An auto-default button in a dialog becomes the default as soon as it gets the focus; here
      // only defaultPush decides.
      push->setAutoDefault(false);
      push->setDefault(windowParams.defaultPush != 0);
    }
    button->setText(ToQ(windowParams.caption));
    auto* owner = dynamic_cast<VornSearchButton*>(&control);
    // The handler holds the control and a guarded pointer to the view, but not this window, since
    // the script it runs may close the screen and destroy the window meanwhile. If the view has
    // gone, the press runs without its cursor and status line.
    QPointer<SearchScreenView> host(&view);
    QObject::connect(button, &QAbstractButton::clicked, button, [owner, host] {
      if (owner == nullptr) return;
      if (host) {
        host->RunPress(*owner);  // with the busy cursor and the status line
      } else {
        owner->OnPress();
      }
    });
  }
  ~ButtonWindow() override {
    // This runs before the base destructor, which only schedules the widget's deletion, so the
    // picture button has let go of the control by then.
    if (auto* picture = dynamic_cast<PictureButton*>(m_button.data())) picture->Detach();
  }
  void SetDefaultPush(int on) override {
    if (auto* push = qobject_cast<QPushButton*>(m_button)) push->setDefault(on != 0);
  }
  void Press() override {
    // Goes through the same clicked signal as the mouse, so the script runs the same way; Qt
    // ignores the call on a disabled button.
    if (m_button) m_button->click();
  }
  void ReloadPictures(int index) override {
    if (auto* picture = dynamic_cast<PictureButton*>(m_button.data())) picture->Reload(index);
  }

 private:
  QPointer<QAbstractButton> m_button;
};

// A radio button whose group is formed by the control's group number, not by Qt. Each window looks
// up its fellow members in the view's list whenever it needs them, so no group has to be kept up
// to date as windows come and go.
class RadioWindow : public LiveWindow {
 public:
  RadioWindow(SearchScreenView& view, VornSearchControl& control, const WindowParams& windowParams)
      : LiveWindow(view, control, new QRadioButton(&view), windowParams) {
    auto* radio = static_cast<QRadioButton*>(Widget());
    // Qt would treat all radio buttons under one parent as a single group, and here every one is a
    // child of the view. It would also refuse to clear a checked button, which Check has to do.
    radio->setAutoExclusive(false);
    radio->setText(ToQ(windowParams.caption));
    // The filter sees the arrow keys before the button does, ahead of Qt's own way of moving the
    // focus between buttons.
    radio->installEventFilter(&m_keys);
    m_keys.window = this;
    // The signal is clicked and not toggled: setChecked sends only toggled, so the changes made in
    // Check don't call it again.
    QObject::connect(radio, &QAbstractButton::clicked, radio, [this] { Check(); });
  }
  // A button saved checked is shown checked; its script waits for the
  // user (opening a form set runs none of its scripts or programs).
  void Start() {
    // setChecked sends no clicked signal, so Check isn't run and the control's OnChecked isn't
    // called.
    auto* control = dynamic_cast<VornSearchRadioButton*>(&m_control);
    if (control != nullptr && control->IsChecked() && Widget()) static_cast<QRadioButton*>(Widget())->setChecked(true);
  }
  int Group() const {
    auto* control = dynamic_cast<VornSearchRadioButton*>(&m_control);
    return control != nullptr ? control->GetGroup() : 0;
  }
  // Checks this button, clears the others of its group and tells the control.
  void Check() {
    // Once the view is forgotten the group is empty, and only this button is changed.
    for (RadioWindow* other : GroupMembers())
      if (other != this && other->Widget()) static_cast<QRadioButton*>(other->Widget())->setChecked(false);
    // As the button isn't exclusive, a click on one already checked has just cleared it; this
    // checks it again.
    if (Widget()) static_cast<QRadioButton*>(Widget())->setChecked(true);
    // The control is told last, when the widgets of the whole group already show the new choice.
    if (auto* control = dynamic_cast<VornSearchRadioButton*>(&m_control)) control->OnChecked();
  }

 private:
  std::vector<RadioWindow*> Radios() const {
    std::vector<RadioWindow*> radios;
    if (m_view == nullptr) return radios;
    // The order is that of the view's list, and Arrow counts its steps along it.
    for (LiveWindow* window : m_view->LiveWindows())
      if (auto* radio = dynamic_cast<RadioWindow*>(window)) radios.push_back(radio);
    return radios;
  }
  std::vector<RadioWindow*> GroupMembers() const {
    std::vector<RadioWindow*> members;
    for (RadioWindow* radio : Radios())
      if (radio->Group() == Group()) members.push_back(radio);
    return members;
  }
  // Arrow keys: the next (down, right) or previous (up, left) button of the
  // group, wrapping; it takes the focus and is checked.
  bool Arrow(int step) {
    // Builds the group number of every radio button on the screen and this button's place among
    // them. For three buttons in groups 1, 2 and 1, with this one first, groups is 1, 2, 1 and
    // index is 0.
    const std::vector<RadioWindow*> radios = Radios();
    std::vector<int> groups;
    int index = -1;
    for (size_t i = 0; i < radios.size(); ++i) {
      groups.push_back(radios[i]->Group());
      if (radios[i] == this) index = static_cast<int>(i);
    }
    const int next = NextRadioInGroup(groups, index, step);
    // With no other button to go to, the key still counts as handled; otherwise Qt would move the
    // focus by its own rules, perhaps into another group.
    if (next < 0 || next == index) return true;
    radios[static_cast<size_t>(next)]->Focus();
    radios[static_cast<size_t>(next)]->Check();
    return true;
  }

  // A separate QObject because LiveWindow isn't one and only a QObject can filter events. As a
  // member it is destroyed with the window, and Qt then drops the filter from the widget, which
  // lives a little longer.
  struct Keys : QObject {
    RadioWindow* window = nullptr;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() != QEvent::KeyPress || window == nullptr) return false;
      switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Down:
        case Qt::Key_Right:
          return window->Arrow(1);
        case Qt::Key_Up:
        case Qt::Key_Left:
          return window->Arrow(-1);
        default:
          return false;
      }
    }
  } m_keys;
};

// A combo box that passes typed text and chosen rows to its control and takes back whatever the
// control refuses. Changes made from the program's side are marked by m_syncing, so they aren't
// reported to the control as the user's.
class ComboWindow : public LiveWindow {
 public:
  ComboWindow(SearchScreenView& view, VornSearchControl& control, const WindowParams& windowParams)
      : LiveWindow(view, control, new QComboBox(&view), windowParams), m_combo(static_cast<QComboBox*>(Widget())) {
    // Style 2 is the one that only lets a row be chosen; with any other the text can be typed.
    m_combo->setEditable(windowParams.comboStyle != 2);
    // By default Enter would add the typed text as a new row, and the row numbers would no longer
    // match the control's items.
    m_combo->setInsertPolicy(QComboBox::NoInsert);
    for (const std::string& item : windowParams.items) m_combo->addItem(ToQ(item));
    // The rows and the selection are set before the signals are connected, so filling the box
    // tells the control nothing.
    SelectItem(windowParams.selection);
    auto* owner = dynamic_cast<VornSearchCombo*>(&control);
    QObject::connect(m_combo, &QComboBox::editTextChanged, m_combo, [this, owner](const QString& text) {
      if (owner == nullptr || m_syncing) return;
      // A false answer means the control didn't take the text, so the box goes back to the one the
      // control still holds.
      if (!owner->SetText(text.toStdString())) SetText(owner->GetText());
    });
    QObject::connect(m_combo, &QComboBox::currentIndexChanged, m_combo, [this, owner](int index) {
      if (owner == nullptr || m_syncing) return;
      if (!owner->SelectItem(index)) SelectItem(owner->GetSelection());
    });
  }
  void SetText(const std::string& text) override {
    // setEditText and setCurrentIndex send the same signals as the user's edits; without the guard
    // the text would go straight back to the control.
    Syncing guard(m_syncing);
    if (m_combo->isEditable()) {
      m_combo->setEditText(ToQ(text));
    } else {
      // Text that matches no row gives -1 and leaves nothing selected.
      m_combo->setCurrentIndex(m_combo->findText(ToQ(text)));
    }
  }
  std::string GetText() const override { return m_combo ? m_combo->currentText().toStdString() : std::string(); }
  // Rows out of range select nothing.
  void SelectItem(int index) override {
    Syncing guard(m_syncing);
    m_combo->setCurrentIndex(index >= 0 && index < m_combo->count() ? index : -1);
  }
  std::string GetItemText(int index) const override {
    return m_combo && index >= 0 && index < m_combo->count() ? m_combo->itemText(index).toStdString() : std::string();
  }

 private:
  // Puts the flag back to its earlier value rather than to false, so a guard inside another
  // doesn't end the outer one early.
  struct Syncing {
    explicit Syncing(bool& flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~Syncing() { m_flag = m_old; }
    bool& m_flag;
    bool m_old;
  };
  QPointer<QComboBox> m_combo;
  bool m_syncing = false;
};

// Connects no signal of the list to the control: the current row is read through GetText and set
// through SelectItem.
class ListWindow : public LiveWindow {
 public:
  ListWindow(SearchScreenView& view, VornSearchControl& control, const WindowParams& windowParams)
      : LiveWindow(view, control, new QListWidget(&view), windowParams), m_list(static_cast<QListWidget*>(Widget())) {
    m_list->setFrameShape(QFrame::StyledPanel);
    m_list->setFrameShadow(QFrame::Sunken);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    for (const std::string& item : windowParams.items) m_list->addItem(ToQ(item));
  }
  std::string GetText() const override {
    const QListWidgetItem* item = m_list ? m_list->currentItem() : nullptr;
    return item != nullptr ? item->text().toStdString() : std::string();
  }
  // The list has no text of its own; GetText gives that of the current row.
  void SetText(const std::string&) override {}
  void SelectItem(int index) override { m_list->setCurrentRow(index >= 0 && index < m_list->count() ? index : -1); }
  std::string GetItemText(int index) const override {
    // item gives null for a row past the end, so both ends of the range come out as empty text.
    const QListWidgetItem* item = m_list && index >= 0 ? m_list->item(index) : nullptr;
    return item != nullptr ? item->text().toStdString() : std::string();
  }

 private:
  QPointer<QListWidget> m_list;
};

class EditWindow : public LiveWindow {
 public:
  EditWindow(SearchScreenView& view, VornSearchControl& control, const WindowParams& windowParams)
      : LiveWindow(view, control, new QLineEdit(&view), windowParams), m_edit(static_cast<QLineEdit*>(Widget())) {
    Qt::Alignment align = windowParams.align == kAlignCenter  ? Qt::AlignHCenter
                          : windowParams.align == kAlignRight ? Qt::AlignRight
                                                      : Qt::AlignLeft;
    if (windowParams.rightToLeft) align = Qt::AlignRight;
    m_edit->setAlignment(align | Qt::AlignVCenter);
    m_edit->setText(ToQ(windowParams.caption));
    auto* owner = dynamic_cast<VornSearchEdit*>(&control);
    // textEdited isn't sent by setText, so putting back the control's text needs no guard such as
    // the combo box has.
    QObject::connect(m_edit, &QLineEdit::textEdited, m_edit, [this, owner](const QString& text) {
      if (owner != nullptr && !owner->SetText(text.toStdString())) SetText(owner->GetText());
    });
  }
  void SetText(const std::string& text) override {
    // Setting even the same text would move the cursor to the end and clear the undo history, so
    // equal text is left alone.
    if (m_edit && m_edit->text() != ToQ(text)) m_edit->setText(ToQ(text));
  }
  std::string GetText() const override { return m_edit ? m_edit->text().toStdString() : std::string(); }
  void Focus() override {
    LiveWindow::Focus();
    // With the whole text selected, the next typed character replaces it.
    if (m_edit) m_edit->selectAll();
  }
  void ReplaceSelection(const std::string& text) override {
    // Without a selection the text goes in at the cursor.
    if (m_edit) m_edit->insert(ToQ(text));
  }

 private:
  QPointer<QLineEdit> m_edit;
};

class StaticWindow : public LiveWindow {
 public:
  StaticWindow(SearchScreenView& view, VornSearchControl& control, const WindowParams& windowParams)
      : LiveWindow(view, control, new StaticWidget(view, &control), windowParams) {}
  ~StaticWindow() override {
    // Must come before the base destructor hands the widget to deleteLater, for the widget paints
    // by calling the control.
    if (auto* widget = dynamic_cast<StaticWidget*>(Widget())) widget->Detach();
  }
};

class FrameWindow : public LiveWindow {
 public:
  FrameWindow(SearchScreenView& view, VornSearchControl& control, const WindowParams& windowParams)
      : LiveWindow(view, control, new QGroupBox(&view), windowParams) {
    Widget()->setFocusPolicy(Qt::NoFocus);
    // The box covers the controls it frames, so mouse events must pass through it.
    Widget()->setAttribute(Qt::WA_TransparentForMouseEvents);
    SetText(windowParams.caption);
    Widget()->lower();  // the controls it frames stay on top
  }
  void SetText(const std::string& text) override {
    if (auto* box = qobject_cast<QGroupBox*>(Widget())) box->setTitle(ToQ(text));
  }
  std::string GetText() const override {
    auto* box = qobject_cast<QGroupBox*>(Widget());
    return box != nullptr ? box->title().toStdString() : std::string();
  }
};

}  // namespace

// ---- LiveWindow ------------------------------------------------------------------------

LiveWindow::LiveWindow(SearchScreenView& view, VornSearchControl& control, QWidget* widget, const WindowParams& windowParams)
    : m_view(&view),
      m_control(control),
      m_widget(widget),
      m_kind(windowParams.kind),
      m_rightToLeft(windowParams.rightToLeft),
      m_caption(windowParams.caption) {
  // This runs before the subclass's own constructor body, so the calls below reach the LiveWindow
  // versions of these methods and the widget is still empty.
  if (windowParams.rightToLeft) widget->setLayoutDirection(Qt::RightToLeft);
  ApplyLook();
  MoveTo(windowParams.rect);
  widget->setEnabled(windowParams.enabled != 0);
  // A child added to a view already on screen stays hidden until it is shown explicitly.
  widget->setVisible(windowParams.visible != 0);
  // The view receives the pointer while the subclass part isn't built yet; a cast to RadioWindow,
  // say, would still fail at this moment.
  view.AddLiveWindow(this);
}

LiveWindow::~LiveWindow() {
  // Leaves the view's list first, so no other window can find this one while it is being taken
  // down.
  if (m_view != nullptr) m_view->RemoveLiveWindow(this);
  if (!m_widget) return;
  // Nothing reaches the control any more; the widget goes once the event
  // that may be running in it has ended.
  QObject::disconnect(m_widget, nullptr, nullptr, nullptr);
  // Inner widgets, such as the line edit of an editable combo box, send signals of their own.
  for (QObject* child : m_widget->findChildren<QObject*>()) QObject::disconnect(child, nullptr, nullptr, nullptr);
  // Hidden at once, since the deletion waits for the event loop.
  m_widget->hide();
  m_widget->deleteLater();
}

// Rebuilds palette and font from the control's present values. The order matters: the plain
// colours first, then the white field, then transparency, each overriding Base as set before it.
void LiveWindow::ApplyLook() {
  if (!m_widget) return;
  const QColor fore = ToQColor(m_control.GetEffectiveForeColor());
  const QColor back = ToQColor(m_control.GetEffectiveBackColor());
  QPalette palette = m_widget->palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::WindowText, fore);
    palette.setColor(group, QPalette::Text, fore);
    palette.setColor(group, QPalette::ButtonText, fore);
    palette.setColor(group, QPalette::Button, back);
    palette.setColor(group, QPalette::Window, back);
    palette.setColor(group, QPalette::Base, back);
  }
  const auto* edit = dynamic_cast<const VornSearchEdit*>(&m_control);
  const auto* list = dynamic_cast<const CVornSearchPrevSrch*>(&m_control);
  // A box coloured as its screen (what the form writer gives every
  // control) keeps a white field to type in: drawn grey it looks disabled.
  const VornSearchScreen* screen = m_control.GetParent();
  // The control's own colour is compared here, not the effective one used above. The Disabled
  // group is left out, so a disabled field keeps the control's colour.
  if (m_control.IsEnabled() && screen != nullptr && m_control.GetBackColor() == screen->GetBackColor()) {
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
      palette.setColor(group, QPalette::Base, Qt::white);
  }
  if ((edit != nullptr && edit->IsTransparent()) || (list != nullptr && list->IsTransparent())) {
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
      palette.setColor(group, QPalette::Base, Qt::transparent);
  }
  m_widget->setPalette(palette);
  m_widget->setFont(ControlFont(m_control, m_widget->logicalDpiY()));
}

void LiveWindow::MoveTo(const Rect& rect) {
  if (!m_widget) return;
  if (m_view != nullptr && m_view->IsPage()) return;  // the page's layout places it
  const Point offset = m_view != nullptr ? m_view->Offset() : Point{};
  QRect r = ToQRect(rect.Offset(offset.x, offset.y));
  // A closed combo box is as high as its edit part; the rest of the
  // control's height is the list it drops down.
  if (auto* combo = qobject_cast<QComboBox*>(m_widget)) r.setHeight(std::min(r.height(), combo->sizeHint().height()));
  // A combo box given a height of 120 whose size hint is 24 becomes 24 high; one given only 18
  // keeps 18.
  m_widget->setGeometry(r);
}

void LiveWindow::Repaint() {
  ApplyLook();
  if (m_widget) m_widget->update();
}

void LiveWindow::SetVisible(int visible) {
  if (m_widget) m_widget->setVisible(visible != 0);
}

// isHidden looks at this widget's own setting, so the answer doesn't change when the view around
// it isn't on screen.
int LiveWindow::IsVisible() const { return m_widget && !m_widget->isHidden() ? 1 : 0; }

void LiveWindow::SetEnabled(int enabled) {
  if (!m_widget) return;
  m_widget->setEnabled(enabled != 0);
  // The look depends on the enabled state, so it is worked out again after each change.
  ApplyLook();
}

// Qt also reports a widget as disabled while its parent is.
int LiveWindow::IsEnabled() const { return m_widget && m_widget->isEnabled() ? 1 : 0; }

void LiveWindow::SetText(const std::string& text) {
  // Kept for every kind, but only buttons show it from here; the kinds with text of their own
  // override this method.
  m_caption = text;
  if (auto* button = qobject_cast<QAbstractButton*>(m_widget)) button->setText(ToQ(text));
  if (m_widget) m_widget->update();
}

std::string LiveWindow::GetText() const {
  if (auto* button = qobject_cast<QAbstractButton*>(m_widget)) return button->text().toStdString();
  return m_caption;
}

int LiveWindow::HasFocus() const {
  const QWidget* focused = QApplication::focusWidget();
  // Focus on a child widget counts as the control's own.
  return m_widget && focused != nullptr && (focused == m_widget || m_widget->isAncestorOf(focused)) ? 1 : 0;
}

void LiveWindow::Focus() {
  if (m_widget) m_widget->setFocus(Qt::TabFocusReason);
}

std::unique_ptr<LiveWindow> MakeLiveWindow(SearchScreenView& view, VornSearchControl& control, const WindowParams& windowParams) {
  switch (windowParams.kind) {
    case WindowKind::kButton:
      return std::make_unique<ButtonWindow>(view, control, new QPushButton(&view), windowParams);
    case WindowKind::kBitmapButton:
      // If the control isn't a bitmap button the cast gives null, and the button behaves as a
      // detached one, painting itself black.
      return std::make_unique<ButtonWindow>(
          view, control, new PictureButton(view, dynamic_cast<VornSearchBitmapButton*>(&control)), windowParams);
    case WindowKind::kRadio: {
      auto radio = std::make_unique<RadioWindow>(view, control, windowParams);
      // Called while the window still has its own type, as Start isn't part of LiveWindow.
      radio->Start();
      return radio;
    }
    case WindowKind::kCombo:
      return std::make_unique<ComboWindow>(view, control, windowParams);
    case WindowKind::kListBox:
      return std::make_unique<ListWindow>(view, control, windowParams);
    case WindowKind::kEdit:
      return std::make_unique<EditWindow>(view, control, windowParams);
    case WindowKind::kFrame:
      return std::make_unique<FrameWindow>(view, control, windowParams);
    case WindowKind::kStatic:
    // A kind not listed here becomes a static window, painted by the control's Draw.
    default:
      return std::make_unique<StaticWindow>(view, control, windowParams);
  }
}

}  // namespace vorn::calvora::gui
