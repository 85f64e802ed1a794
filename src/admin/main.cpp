// brennick: the administration client. Its one window at start is the
// connect dialog; the program ends when that dialog closes.
#include <QApplication>

#include "admin/logic/client_settings.h"
#include "admin/windows/connect_dialog.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Orvex Administrator");
  // The connect dialog hides while the projects window runs: only its own
  // end ends the program.
  QApplication::setQuitOnLastWindowClosed(false);
  brennick::ConnectDialog dialog{brennick::ClientSettings()};
  dialog.show();
  QObject::connect(&dialog, &QDialog::finished, &app, &QApplication::quit);
  return app.exec();
}
