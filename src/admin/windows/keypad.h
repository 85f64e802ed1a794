#pragma once
// The pop-up numeric keypad of the servers list's port cells (`Keypad`)
// and the in-place edit it types into (`PortEdit`). The keypad stands on
// top of the edit's window with its top-left corner at the cell's
// bottom-left (above the cell when there is no room below) and never takes
// the focus, so the edit keeps it while keys are clicked; when the edit's
// editing ends the keypad goes with it.
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

namespace vorn::brennick {

class Keypad : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kKeySize = 30;

  explicit Keypad(QWidget* parent = nullptr);
  // Keys type into this edit (null: into nothing).
  void Attach(QLineEdit* edit);
  QLineEdit* Edit() const { return m_edit; }
  // Places the keypad with its top-left corner at a point of its parent
  // (of the screen without one), on top.
  void ShowAt(const QPoint& topLeft);
  // What a click on the key does; also the test's way in.
  void PressKey(int key);
  // The key's face in the keypad's own coordinates.
  QRect KeyRect(int key) const;
  int PressedKey() const { return m_pressed; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int KeyAtPoint(const QPoint& at) const;

  QPointer<QLineEdit> m_edit;
  int m_pressed;
};

class PortEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit PortEdit(QWidget* parent = nullptr);
  ~PortEdit() override;
  Keypad* Pad() const { return m_pad; }
  // Shows the keypad below the edit (its top-left at the edit's
  // bottom-left), on the edit's window.
  void ShowPad();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QPointer<Keypad> m_pad;
};

}  // namespace vorn::brennick
