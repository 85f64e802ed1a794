/*
 * Shows one project's counters as they were when the dialog was built. The constructor turns the
 * numbers into label texts, and CounterText and PeriodText read those labels back. What remains of
 * the request is the client and the project name, which View Log passes to OpenLogUrl.
 */
#include "admin/windows/statistics_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/windows/admin_client.h"
#include "admin/windows/help_key.h"
#include "message/replies.h"
#include "desktop/fitting_title.h"

namespace vorn::brennick {

using namespace vorn::message;

// The client is kept by reference and must outlive the dialog. The statistics record is read
// during construction only.
StatisticsDialog::StatisticsDialog(AdminClient& client, const CVornDBSCTransaction& statistics, QWidget* parent)
    : QDialog(parent), m_client(client), m_project(statistics.GetProjectName()) {
  vorn::desktop::SetFittingTitle(this, "Properties for project " + QString::fromStdString(m_project));
  AddHelpKey(this, HelpTopic::kStatistics);
  const CVornDBSCTransaction::Counts& counts = statistics.GetCounts();
  m_period = new QLabel(QString("The statistics gathered in the last %1 hours").arg(counts.hours));
  // The order is a contract with CounterText: index 0 is the searches and index 3 the rejected
  // queries. A new row also needs the loop's bound and the size of m_counters raised.
  const std::pair<const char*, int32_t> rows[] = {
      {"Number of Searches", counts.searches}, {"Documents Viewed", counts.shown}, {"Updates", counts.updates},
      {"Rejected Queries", counts.rejected},   {"Dictionaries Opened", counts.dictionary},
  };
  auto* grid = new QGridLayout;
  for (int i = 0; i < 5; ++i) {
    m_counters[i] = new QLabel(QString::number(rows[i].second));
    m_counters[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(new QLabel(rows[i].first), i, 0);
    grid->addWidget(m_counters[i], i, 1);
  }
  auto* close = new QPushButton("&Close");
  m_viewLog = new QPushButton("&View Log");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_viewLog);
  buttons->addStretch();
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_period);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  close->setDefault(true);
  connect(close, &QPushButton::clicked, this, &QDialog::accept);
  connect(m_viewLog, &QPushButton::clicked, this, &StatisticsDialog::OnViewLog);
}

// The index is not checked, so it must lie in 0 to 4.
QString StatisticsDialog::CounterText(int i) const { return m_counters[i]->text(); }
QString StatisticsDialog::PeriodText() const { return m_period->text(); }

void StatisticsDialog::OnViewLog() { OpenLogUrl(m_client, this, m_project); }

}  // namespace vorn::brennick
