#include "sfm/gui/form_screen_window.h"

#include <QVBoxLayout>

#include "sfm/form_set.h"
#include "sfm/gui/search_view.h"
#include "sfm/search_screen.h"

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
  }

 private:
  std::unique_ptr<VornFileSFM> m_formSet;
  SearchScreenView* m_view = nullptr;
};

}  // namespace

std::unique_ptr<QWidget> OpenFormScreen(const std::string& path, int index, std::string& error) {
  auto formSet = std::make_unique<VornFileSFM>();
  if (!formSet->Load(path)) {
    error = "the form set '" + path + "' could not be read";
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
