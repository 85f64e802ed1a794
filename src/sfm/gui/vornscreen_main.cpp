// vornscreen: shows one screen of a form-set file with live controls.
//
//   vornscreen <form set> [<screen number, from 1>] [--designed] [--grab <picture.png>]
//
// The screen is laid out as its exported search page shows it; with
// --designed each control stands where the designer put it. With --grab
// the window is drawn once, saved as a PNG picture and the program ends
// (for looking at a screen without a desktop, under Xvfb). A form set that
// cannot be shown is refused in a message box (with --grab, its picture).
#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sfm/gui/form_screen_window.h"

#if defined(__SANITIZE_ADDRESS__)
// Under the leak sanitizer: what the system's font and message-bus
// libraries keep until the process ends is not this program's.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }
#endif

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::string path;
  std::string grab;
  int number = 1;
  auto layout = calvora::gui::ScreenLayout::kPage;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--grab" && i + 1 < argc) {
      grab = argv[++i];
    } else if (arg == "--designed") {
      layout = calvora::gui::ScreenLayout::kDesigned;
    } else if (path.empty()) {
      path = arg;
    } else {
      number = std::atoi(arg.c_str());
    }
  }
  if (path.empty() || number < 1) {
    std::fprintf(stderr, "usage: vornscreen <form set> [<screen number>] [--designed] [--grab <picture.png>]\n");
    return 2;
  }
  std::string error;
  std::unique_ptr<QWidget> window = calvora::gui::OpenFormScreen(path, number - 1, error, layout);
  if (!window) {
    std::fprintf(stderr, "vornscreen: %s\n", error.c_str());
    // A refused form set is said on the desktop too (the program may have
    // been started from a menu, with no terminal to read); offscreen, where
    // nobody could read or close it, it is not.
    if (QGuiApplication::platformName() == "offscreen") return 1;
    QString text = QString::fromStdString(error);
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    QMessageBox box(QMessageBox::Critical, "vornscreen", text, QMessageBox::Ok);
    if (grab.empty()) {
      box.exec();
    } else {
      box.show();
      QApplication::processEvents();
      box.grab().save(QString::fromStdString(grab), "PNG");
    }
    return 1;
  }
  window->show();
  if (grab.empty()) return app.exec();
  QApplication::processEvents();
  if (!window->grab().save(QString::fromStdString(grab), "PNG")) {
    std::fprintf(stderr, "vornscreen: could not write %s\n", grab.c_str());
    return 1;
  }
  return 0;
}
