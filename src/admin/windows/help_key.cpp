/*
 * Turns an F1 action into a page of the manual: AddHelpKey hangs the action on a window and asks
 * `topic` at each press, so the page follows what the window shows then.
 */
#include "admin/windows/help_key.h"

#include <QAction>
#include <QWidget>

#include "admin/windows/prompts.h"

namespace vorn::brennick {

void ShowHelp(QWidget* parent, HelpTopic topic) {
  const std::string failure = OpenHelp(topic);
  if (!failure.empty()) Tell(parent, QString::fromStdString(failure));
}

void AddHelpKey(QWidget* window, std::function<HelpTopic()> topic) {
  auto* help = new QAction("&Help", window);
  help->setShortcut(QKeySequence::HelpContents);
  help->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  QObject::connect(help, &QAction::triggered, window, [window, topic = std::move(topic)] { ShowHelp(window, topic()); });
  window->addAction(help);
}

}  // namespace vorn::brennick
