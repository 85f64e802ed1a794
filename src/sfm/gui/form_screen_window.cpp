#include "sfm/gui/form_screen_window.h"

#include <QFileDialog>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

#include "platform/file_system.h"
#include "sfm/form_set.h"
#include "sfm/gui/qt_prompts.h"
#include "sfm/gui/search_view.h"
#include "sfm/search_screen.h"
#include "sfm/simple_page.h"
#include "sfm/user_prompts.h"
#include "support/project/field_defs.h"
#include "support/project/project_cfg.h"
#include "support/util/folders.h"

namespace vorn::calvora::gui {

namespace {

using ::calvora::gui::ScreenLayout;

bool IsReadableFile(const std::string& path) { return !path.empty() && vorn::platform::IsRegularFile(path); }

// The project and its field list, when the project file lies beside the
// form set under the same name (where the form writer saves both).
struct ProjectFiles {
  std::unique_ptr<CVornFileCFG> project;
  std::unique_ptr<CVornFileINI> fields;
};

ProjectFiles ProjectBeside(const std::string& formSetPath) {
  ProjectFiles files;
  const size_t dot = formSetPath.rfind('.');
  const size_t slash = formSetPath.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return files;
  const std::string path = formSetPath.substr(0, dot) + ".cfg";
  if (!IsReadableFile(path)) return files;
  auto project = std::make_unique<CVornFileCFG>();
  if (!project->Load(path)) return files;
  const std::string fieldsPath = project->GetFileINI();
  auto fields = std::make_unique<CVornFileINI>();
  if (!fieldsPath.empty() && IsReadableFile(fieldsPath) && fields->Load(fieldsPath)) files.fields = std::move(fields);
  files.project = std::move(project);
  return files;
}

class FormScreenWindow : public QWidget {
 public:
  FormScreenWindow(ProjectFiles project, std::unique_ptr<VornFileSFM> formSet)
      : m_project(std::move(project)), m_formSet(std::move(formSet)) {}
  // The view goes first: it destroys the screen's windows while the screen
  // is still there.
  ~FormScreenWindow() override { delete m_view; }
  void Show(VornSearchScreen* screen, ScreenLayout layout) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_view = new SearchScreenView(screen, this);
    column->addWidget(m_view, 1);
    m_status = new QLabel(this);
    m_status->setObjectName("status");
    m_status->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setContentsMargins(4, 2, 4, 2);
    // Two lines, so that a notice is read whole without the window growing.
    m_status->setMinimumHeight(2 * m_status->fontMetrics().lineSpacing() + 2 * m_status->frameWidth() + 4);
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(m_status);
    m_view->SetStatusSink([this](const std::string& text) {
      m_status->setText(QString::fromStdString(text));
      m_status->repaint();  // seen while the script runs
    });
    if (layout == ScreenLayout::kPage) {
      const std::string dbid = m_project.project ? m_project.project->GetDatabaseID() : screen->GetID();
      m_view->ShowPage(LayOutSimplePage(*screen, m_project.fields.get(), dbid));
    } else {
      m_view->Show();
    }
    // F1: the help at the screen's help number.
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    QObject::connect(help, &QShortcut::activated, this,
                     [screen] { GetUserPrompts().OpenHelp(screen->GetHelpID()); });
  }

 private:
  ProjectFiles m_project;  // outlives the form set, which points at it
  std::unique_ptr<VornFileSFM> m_formSet;
  SearchScreenView* m_view = nullptr;
  QLabel* m_status = nullptr;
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

std::unique_ptr<QWidget> OpenScreenWindow(const std::string& path, int index, std::string& error, ScreenLayout layout) {
  InstallDesktopPrompts();
  ProjectFiles project = ProjectBeside(path);
  // Without a project the screen still shows; Search says what is missing.
  auto formSet = std::make_unique<VornFileSFM>(project.project.get(), project.fields.get());
  if (!formSet->Load(path)) {
    error = "the form set '" + path + "' was refused: " + formSet->GetLoadError();
    return nullptr;
  }
  VornSearchScreen* screen = formSet->GetScreen(index);
  if (screen == nullptr) {
    error = "the form set '" + path + "' has no screen " + std::to_string(index + 1);
    return nullptr;
  }
  auto window = std::make_unique<FormScreenWindow>(std::move(project), std::move(formSet));
  window->Show(screen, layout);
  return window;
}

}  // namespace

}  // namespace vorn::calvora::gui

// The library's export keeps the name GUI programs resolve.
namespace calvora::gui {

std::unique_ptr<QWidget> OpenFormScreen(const std::string& path, int index, std::string& error, ScreenLayout layout) {
  return vorn::calvora::gui::OpenScreenWindow(path, index, error, layout);
}

}  // namespace calvora::gui
