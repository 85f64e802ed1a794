/*
 * Asks for a port number and lets the dialog be accepted only while the text names a valid one.
 * ParsePort is the single rule: UpdateOk uses it to enable the OK button, accept uses it again for
 * the Enter key, and Port uses it to return the number.
 */
#include "desktop/port_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "desktop/desktop_texts.h"
#include "desktop/fitting_title.h"

namespace vorn::desktop {

std::optional<uint16_t> ParsePort(const std::string& text) {
  size_t begin = text.find_first_not_of(' ');
  size_t end = text.find_last_not_of(' ');
  // Empty text or nothing but spaces.
  if (begin == std::string::npos) return std::nullopt;
  uint32_t value = 0;
  for (size_t i = begin; i <= end; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
    // Checked after every digit, so value stays far below the 32-bit limit however long the text
    // is. Leading zeros are fine: "0080" gives 80.
    if (value > 0xFFFF) return std::nullopt;
  }
  if (value == 0) return std::nullopt;
  return static_cast<uint16_t>(value);
}

PortDialog::PortDialog(uint16_t initialPort, QWidget* parent) : QDialog(parent) {
  SetFittingTitle(this, kPortDialogTitle);
  // A port of 0 means no suggestion: the field starts empty and OK disabled.
  m_edit = new QLineEdit(initialPort != 0 ? QString::number(initialPort) : QString());
  m_edit->setMaxLength(10);
  auto* form = new QFormLayout;
  form->addRow(kPortLabel, m_edit);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  m_ok = buttons->button(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(m_edit, &QLineEdit::textChanged, this, &PortDialog::UpdateOk);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
  // The initial text was set before textChanged was connected, so the button's first state has to
  // be set here.
  UpdateOk();
}

uint16_t PortDialog::Port() const {
  if (result() != QDialog::Accepted) return 0;
  return ParsePort(m_edit->text().toStdString()).value_or(0);
}

void PortDialog::accept() {
  if (!ParsePort(m_edit->text().toStdString())) return;  // Enter on a bad value does nothing
  QDialog::accept();
}

void PortDialog::UpdateOk() { m_ok->setEnabled(ParsePort(m_edit->text().toStdString()).has_value()); }

}  // namespace vorn::desktop
