#pragma once
// The dialog that asks for another query port when the configured one is
// taken. OK takes only a port of 1..65535.
#include <QDialog>
#include <cstdint>
#include <optional>
#include <string>

class QLineEdit;
class QPushButton;

namespace vorn::desktop {

// The port a text names: decimal digits (spaces around allowed) of a
// number 1..65535; nothing for anything else.
std::optional<uint16_t> ParsePort(const std::string& text);

class PortDialog : public QDialog {
  Q_OBJECT

 public:
  explicit PortDialog(uint16_t initialPort, QWidget* parent = nullptr);
  // The chosen port once accepted; 0 otherwise.
  uint16_t Port() const;
  QLineEdit* Edit() const { return m_edit; }
  QPushButton* OkButton() const { return m_ok; }

  void accept() override;

 private:
  void UpdateOk();

  QLineEdit* m_edit;
  QPushButton* m_ok;
};

}  // namespace vorn::desktop
