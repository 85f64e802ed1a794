// The window flows of brennick, offscreen: each QTest class runs when its
// name is the first argument (or every class without one).
#include <QApplication>
#include <QtTest>
#include <cstring>

#include "window_test_util.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const char* only = argc > 1 && argv[1][0] != '-' ? argv[1] : nullptr;
  int failed = 0;
  for (auto& [name, make] : window_test::Flows()) {
    if (only != nullptr && std::strcmp(only, name) != 0) continue;
    std::unique_ptr<QObject> flows(make());
    failed += QTest::qExec(flows.get(), 1, argv);
  }
  return failed == 0 ? 0 : 1;
}
