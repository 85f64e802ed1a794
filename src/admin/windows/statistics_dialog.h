#pragma once
// "Properties for project ...": the statistics the server returned for one
// project, and View Log, which asks for the project log's URL and opens it.
#include <QDialog>

#include "message/replies.h"

class QLabel;
class QPushButton;

namespace vorn::brennick {

class AdminClient;

class StatisticsDialog : public QDialog {
  Q_OBJECT

 public:
  StatisticsDialog(AdminClient& client, const vorn::message::CVornDBSCTransaction& statistics,
                   QWidget* parent = nullptr);

  QPushButton* ViewLogButton() const { return m_viewLog; }
  QString CounterText(int i) const;  // 0-4: searches, shown, updates, rejected, dictionaries
  QString PeriodText() const;

 private:
  void OnViewLog();

  AdminClient& m_client;
  std::string m_project;
  QLabel* m_counters[5];
  QLabel* m_period;
  QPushButton* m_viewLog;
};

}  // namespace vorn::brennick
