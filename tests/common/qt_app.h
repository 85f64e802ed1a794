#pragma once
// The one QApplication of a GUI test program, made on first use. Windows
// are offscreen unless the caller chose a platform (QT_QPA_PLATFORM).
#include <QApplication>
#include <cstdlib>

#include "common/wait.h"

namespace vorn_test {

// The bound (ms) of a Qt wait for a window or a widget's state, as
// QTest's waits take it; it only ends a hang (their own default is 5 s).
inline constexpr int kWindowWaitMs = static_cast<int>(kWaitBound.count());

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
