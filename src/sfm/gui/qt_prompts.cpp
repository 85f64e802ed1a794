/*
 * Answers the form library's requests for a decision, a notice, a file or help with modal Qt
 * dialogs over the active window. No state is kept between calls; text is converted to QString on
 * the way in, and results go back as 1 or 0.
 */
#include "sfm/gui/qt_prompts.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

#include "sfm/gui/screen_geometry.h"
#include "sfm/screen_help.h"

namespace vorn::calvora::gui {

namespace {

// Null when no window of the program is active; the dialog then simply has no parent.
QWidget* MainWindow() { return QApplication::activeWindow(); }

}  // namespace

// Only Yes gives 1, so a box closed without a choice counts as No.
static int UserPromptsAnswer(QMessageBox::StandardButton button) { return button == QMessageBox::Yes ? 1 : 0; }

int QtUserPrompts::AskYesNo(const std::string& text, const std::string& caption) {
  return UserPromptsAnswer(QMessageBox::question(MainWindow(), QString::fromStdString(caption),
                                                 QString::fromStdString(text), QMessageBox::Yes | QMessageBox::No));
}

void QtUserPrompts::ShowMessage(const std::string& text, const std::string& caption) {
  // A message during a busy action is read with the arrow, not the hourglass.
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  QMessageBox::information(MainWindow(), QString::fromStdString(caption), QString::fromStdString(text));
  QApplication::restoreOverrideCursor();
}

int QtUserPrompts::ChooseFile(const std::string& title, const std::string& filter, std::string& path) {
  const QString chosen =
      QFileDialog::getOpenFileName(MainWindow(), QString::fromStdString(title), QString::fromStdString(path),
                                   QString::fromStdString(ToolkitFileFilter(filter)));
  // A cancelled dialog gives an empty name; path then keeps the caller's value.
  if (chosen.isEmpty()) return 0;
  path = chosen.toStdString();
  return 1;
}

void QtUserPrompts::OpenHelp(int context) {
  const std::string failure = OpenScreenHelp(context);
  // An empty text means there is nothing to tell.
  if (!failure.empty()) QMessageBox::information(MainWindow(), "Help", QString::fromStdString(failure));
}

}  // namespace vorn::calvora::gui
