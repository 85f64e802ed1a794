/*
 * Shows texts and yes/no questions through one process-wide replaceable handler; a callback left
 * empty falls back to a Qt message box, decided separately for each kind.
 */
#include "admin/windows/prompts.h"

#include <QMessageBox>

namespace vorn::brennick {

namespace {
PromptHandler& Handler() {
  static PromptHandler handler;
  return handler;
}
}  // namespace

void Tell(QWidget* parent, const QString& text) {
  if (Handler().tell) return Handler().tell(text);
  QMessageBox::warning(parent, kCaption, text);
}

bool Ask(QWidget* parent, const QString& question) {
  if (Handler().ask) return Handler().ask(question);
  // No is the default button, so Enter alone does not confirm.
  return QMessageBox::warning(parent, kCaption, question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
         QMessageBox::Yes;
}

void SetPromptHandler(PromptHandler handler) { Handler() = std::move(handler); }

}  // namespace vorn::brennick
