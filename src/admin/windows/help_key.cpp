#include "admin/windows/help_key.h"

#include <QAction>
#include <QWidget>

#include "admin/windows/prompts.h"

namespace vorn::brennick {

void ShowHelp(QWidget* parent, HelpTopic topic) {
  if (OpenHelp(topic)) return;
  Tell(parent,
       "The administrator's manual could not be opened: it is not installed beside the program, or no web browser "
       "could be started (xdg-open).");
}

void AddHelpKey(QWidget* window, std::function<HelpTopic()> topic) {
  auto* help = new QAction("&Help", window);
  help->setShortcut(QKeySequence::HelpContents);
  help->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  QObject::connect(help, &QAction::triggered, window, [window, topic = std::move(topic)] { ShowHelp(window, topic()); });
  window->addAction(help);
}

}  // namespace vorn::brennick
