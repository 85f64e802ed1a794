// brennick: the administration client. Its one window at start is the
// connect dialog; the program ends when that dialog closes.
#include <QApplication>
#include <QFileDialog>

#include "admin/logic/client_settings.h"
#include "admin/windows/connect_dialog.h"
#include "support/util/folders.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Orvex Administrator");
  // The connect dialog hides while the projects window runs: only its own
  // end ends the program.
  QApplication::setQuitOnLastWindowClosed(false);
  // Where a window lets the user pick a folder (BrowseForFolder).
  SetFolderPicker([](void* owner, const std::string& title, std::string& path) {
    const QString chosen = QFileDialog::getExistingDirectory(static_cast<QWidget*>(owner),
                                                             QString::fromStdString(title), QString::fromStdString(path));
    path = chosen.toStdString();
    return !chosen.isEmpty();
  });
  vorn::brennick::ConnectDialog dialog{vorn::brennick::ClientSettings()};
  dialog.show();
  QObject::connect(&dialog, &QDialog::finished, &app, &QApplication::quit);
  return app.exec();
}
