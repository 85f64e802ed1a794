#pragma once
// "Refresh Rate": how often the projects window asks for the project list,
// in steps of 10 seconds from 10 seconds to 5 minutes, or never.
#include <QDialog>

class QCheckBox;
class QLabel;
class QSlider;

namespace vorn::brennick {

class RefreshRateDialog : public QDialog {
  Q_OBJECT

 public:
  // steps: the current rate in steps of 10 s; 0 = refresh disabled.
  RefreshRateDialog(int steps, QWidget* parent = nullptr);
  // The chosen rate in milliseconds; 0 when disabled.
  uint32_t RateMs() const;

  QSlider* Slider() const { return m_slider; }
  QCheckBox* DisableBox() const { return m_disable; }
  QLabel* RateLabel() const { return m_label; }

 private:
  QSlider* m_slider;
  QCheckBox* m_disable;
  QLabel* m_label;
};

}  // namespace vorn::brennick
