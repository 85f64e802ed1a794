#pragma once
// "About Orvex Administrator".
#include <QDialog>

namespace brennick {

class AboutDialog : public QDialog {
  Q_OBJECT
 public:
  explicit AboutDialog(QWidget* parent = nullptr);
};

}  // namespace brennick
