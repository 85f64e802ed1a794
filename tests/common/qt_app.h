#pragma once
// The one QApplication of a GUI test program, made on first use. Windows
// are offscreen unless the caller chose a platform (QT_QPA_PLATFORM).
#include <QApplication>
#include <cstdlib>

namespace vorn_test {

inline QApplication& QtApp() {
  static int argc = 1;
  static char name[] = "vorn-gui-test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QApplication(argc, argv);  // lives as long as the program
  }();
  return *app;
}

}  // namespace vorn_test
