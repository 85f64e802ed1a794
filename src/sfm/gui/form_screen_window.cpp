#include "sfm/gui/form_screen_window.h"

#include <QFileDialog>
#include <QShortcut>
#include <QVBoxLayout>

#include "sfm/form_set.h"
#include "sfm/gui/qt_prompts.h"
#include "sfm/gui/search_view.h"
#include "sfm/search_screen.h"
#include "sfm/user_prompts.h"
#include "support/util/folders.h"

namespace calvora::gui {

namespace {

class FormScreenWindow : public QWidget {
 public:
  explicit FormScreenWindow(std::unique_ptr<VornFileSFM> formSet) : m_formSet(std::move(formSet)) {}
  // The view goes first: it destroys the screen's windows while the screen
  // is still there.
  ~FormScreenWindow() override { delete m_view; }
  void Show(VornSearchScreen* screen) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new SearchScreenView(screen, this);
    layout->addWidget(m_view);
    m_view->Show();
    // F1: the help at the screen's help number.
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    QObject::connect(help, &QShortcut::activated, this,
                     [screen] { GetUserPrompts().OpenHelp(screen->GetHelpID()); });
  }

 private:
  std::unique_ptr<VornFileSFM> m_formSet;
  SearchScreenView* m_view = nullptr;
};

// The program's prompts become the user's: script messages in message
// boxes, the help in the browser, a folder dialog for BrowseForFolder.
void InstallDesktopPrompts() {
  static QtUserPrompts prompts;
  SetUserPrompts(&prompts);
  SetFolderPicker([](void* owner, const std::string& title, std::string& folder) {
    const QString chosen = QFileDialog::getExistingDirectory(static_cast<QWidget*>(owner),
                                                             QString::fromStdString(title), QString::fromStdString(folder));
    folder = chosen.toStdString();
    return !chosen.isEmpty();
  });
}

}  // namespace

std::unique_ptr<QWidget> OpenFormScreen(const std::string& path, int index, std::string& error) {
  InstallDesktopPrompts();
  auto formSet = std::make_unique<VornFileSFM>();
  if (!formSet->Load(path)) {
    error = "the form set '" + path + "' was refused: " + formSet->GetLoadError();
    return nullptr;
  }
  VornSearchScreen* screen = formSet->GetScreen(index);
  if (screen == nullptr) {
    error = "the form set '" + path + "' has no screen " + std::to_string(index + 1);
    return nullptr;
  }
  auto window = std::make_unique<FormScreenWindow>(std::move(formSet));
  window->Show(screen);
  return window;
}

}  // namespace calvora::gui
