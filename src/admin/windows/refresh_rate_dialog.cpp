/*
 * Lets the user pick a refresh interval on a slider of 10-second steps or switch refreshing off
 * with a check box. The constructor wires slider to label and box to slider first, then applies
 * the current rate, so those connections carry the starting state too. The caller reads the choice
 * through RateMs.
 */
#include "admin/windows/refresh_rate_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include "admin/logic/numbers.h"
#include "desktop/fitting_title.h"

namespace vorn::brennick {

RefreshRateDialog::RefreshRateDialog(int steps, QWidget* parent) : QDialog(parent) {
  vorn::desktop::SetFittingTitle(this, "Refresh Rate");
  m_slider = new QSlider(Qt::Horizontal);
  m_slider->setRange(kFewestRefreshSteps, kMostRefreshSteps);
  m_slider->setTickPosition(QSlider::TicksBelow);
  m_slider->setTickInterval(3);
  m_slider->setSingleStep(1);
  m_slider->setPageStep(5);
  m_disable = new QCheckBox("&Disable Refresh");
  m_label = new QLabel(QString::fromStdString(RefreshRateLabel(1)));
  m_label->setMinimumWidth(60);
  auto* sliderRow = new QHBoxLayout;
  auto* low = new QLabel("10 &sec");
  low->setBuddy(m_slider);
  sliderRow->addWidget(low);
  sliderRow->addWidget(m_slider, 1);
  auto* high = new QLabel("    5 &min");
  high->setBuddy(m_slider);
  sliderRow->addWidget(high);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(sliderRow);
  layout->addWidget(m_label, 0, Qt::AlignHCenter);
  layout->addWidget(m_disable);
  layout->addWidget(buttons);
  resize(360, sizeHint().height());

  connect(m_slider, &QSlider::valueChanged, this,
          [this](int value) { m_label->setText(QString::fromStdString(RefreshRateLabel(value))); });
  connect(m_disable, &QCheckBox::toggled, this, [this](bool on) { m_slider->setEnabled(!on); });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  if (steps > 0) {
    m_slider->setValue(steps);
    // setValue emits nothing when the slider already stands at that value, so the label is set
    // here as well. Reading the slider back gives the value after clamping to its range, not the
    // raw steps.
    m_label->setText(QString::fromStdString(RefreshRateLabel(m_slider->value())));
  } else {
    // Zero or less means disabled. Checking the box emits toggled, which greys the slider, so the
    // connection must already exist.
    m_disable->setChecked(true);
  }
}

// A disabled slider keeps its position, so the box's state has to go along to yield 0.
uint32_t RefreshRateDialog::RateMs() const { return RefreshRateMs(m_slider->value(), m_disable->isChecked()); }

}  // namespace vorn::brennick
