/*
 * Draws a small numeric keypad and feeds its clicks into an attached line edit. A press is turned
 * from a point into a key, KeypadApply works out the new text and the edit gets it; the pressed
 * key is remembered for painting until the release. PortEdit makes its own keypad, moves it into
 * its window when shown and hides it when hidden.
 */
#include "admin/windows/keypad.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <QTimer>

#include "admin/logic/keypad.h"

namespace vorn::brennick {

namespace {
constexpr int kBorder = 2;
}  // namespace

Keypad::Keypad(QWidget* parent) : QWidget(parent), m_pressed(kNoKey) {
  setFocusPolicy(Qt::NoFocus);
  setCursor(Qt::ArrowCursor);
  setFixedSize(kKeypadColumns * kKeySize + 2 * kBorder, kKeypadRows * kKeySize + 2 * kBorder);
  setWindowTitle("Keypad");
}

void Keypad::Attach(QLineEdit* edit) { m_edit = edit; }

void Keypad::ShowAt(const QPoint& topLeft) {
  move(topLeft);
  show();
  raise();
}

QRect Keypad::KeyRect(int key) const {
  const KeypadCell cell = KeypadCellOf(key);
  return {kBorder + cell.column * kKeySize, kBorder + cell.row * kKeySize, cell.span * kKeySize, kKeySize};
}

int Keypad::KeyAtPoint(const QPoint& at) const {
  // Tested before the division, which rounds toward zero: x = 1 would give (1 - 2) / 30 = 0 and
  // pass for the first column. x = 33 gives 31 / 30 = 1, the second.
  if (at.x() < kBorder || at.y() < kBorder) return kNoKey;
  return KeypadKeyAt((at.x() - kBorder) / kKeySize, (at.y() - kBorder) / kKeySize);
}

void Keypad::PressKey(int key) {
  if (!m_edit || key == kNoKey) return;
  // setText is not held back by the edit's validator, so what a click may leave there is up to
  // KeypadApply.
  m_edit->setText(QString::fromStdString(KeypadApply(m_edit->text().toStdString(), key)));
  // The whole text selected, then the caret at its end: the next key adds.
  m_edit->selectAll();
  m_edit->end(false);
}

void Keypad::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QColor(128, 128, 128));
  painter.setPen(QColor(64, 64, 64));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  QFont font = painter.font();
  font.setBold(true);
  painter.setFont(font);
  for (int key = 0; key <= kBackspaceKey; ++key) {
    const QRect face = KeyRect(key).adjusted(2, 2, -2, -2);
    const bool pressed = key == m_pressed;
    painter.setPen(pressed ? QColor(96, 96, 96) : QColor(240, 240, 240));
    painter.setBrush(pressed ? QColor(150, 150, 150) : QColor(212, 212, 212));
    painter.drawRoundedRect(face, 3, 3);
    painter.setPen(Qt::black);
    painter.drawText(face.translated(pressed ? 1 : 0, pressed ? 1 : 0), Qt::AlignCenter,
                     QString::fromStdString(KeypadLabel(key)));
  }
}

void Keypad::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int key = KeyAtPoint(event->position().toPoint());
  if (key == kNoKey) return;
  m_pressed = key;
  PressKey(key);
  update();
}

void Keypad::mouseReleaseEvent(QMouseEvent*) {
  if (m_pressed == kNoKey) return;
  m_pressed = kNoKey;
  update();
}

PortEdit::PortEdit(QWidget* parent) : QLineEdit(parent), m_pad(new Keypad) {
  // Digits only, as the keypad types them; empty is allowed (stored as 0).
  setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]{0,5}"), this));
  m_pad->Attach(this);
  m_pad->hide();
}

// Once shown, the keypad is a child of the window, which may have deleted it already; the QPointer
// is then null and the delete does nothing.
PortEdit::~PortEdit() { delete m_pad.data(); }

void PortEdit::ShowPad() {
  if (!isVisible() || !m_pad) return;
  QWidget* host = window();
  if (m_pad->parentWidget() != host) m_pad->setParent(host);
  QPoint at = host->mapFromGlobal(mapToGlobal(QPoint(0, height())));
  // No room below: a keypad 124 high under a cell ending at y = 200 would reach 324 in a window
  // 300 high, so it goes above the cell's top edge.
  if (at.y() + m_pad->height() > host->height()) at.setY(host->mapFromGlobal(mapToGlobal(QPoint(0, 0))).y() - m_pad->height());
  m_pad->ShowAt(at);
}

void PortEdit::showEvent(QShowEvent* event) {
  QLineEdit::showEvent(event);
  // After the view has placed the editor over its cell.
  QTimer::singleShot(0, this, [this] { ShowPad(); });
}

void PortEdit::hideEvent(QHideEvent* event) {
  if (m_pad) m_pad->hide();
  QLineEdit::hideEvent(event);
}

}  // namespace vorn::brennick
