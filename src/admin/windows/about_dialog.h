#pragma once
// "About Orvex Administrator".
#include <QDialog>

namespace vorn::brennick {

class AboutDialog : public QDialog {
  Q_OBJECT
 public:
  explicit AboutDialog(QWidget* parent = nullptr);
};

}  // namespace vorn::brennick
