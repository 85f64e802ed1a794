#pragma once
// The About box: the server's name, its version and its icon.
#include <QDialog>
#include <string>

namespace vorn::desktop {

class AboutDialog : public QDialog {
  Q_OBJECT

 public:
  explicit AboutDialog(const std::string& version, QWidget* parent = nullptr);
};

}  // namespace vorn::desktop
