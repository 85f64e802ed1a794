/*
 * Builds the whole dialog in its constructor, an icon and text above an OK button that accepts it,
 * and leaves showing and deleting to the caller.
 */
#include "admin/windows/about_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "admin/windows/status_icons.h"
#include "desktop/fitting_title.h"

namespace vorn::brennick {

AboutDialog::AboutDialog(QWidget* parent) : QDialog(parent) {
  vorn::desktop::SetFittingTitle(this, "About Orvex Administrator");
  auto* icon = new QLabel;
  icon->setPixmap(ClientIcon().pixmap(32, 32));
  auto* text = new QLabel("Orvex Administrator\nVersion 1.5.67");
  auto* row = new QHBoxLayout;
  row->addWidget(icon);
  // The stretch of 1 gives the text all the spare width.
  row->addWidget(text, 1);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  // Widgets made without a parent become the dialog's children through this layout and are deleted
  // with it.
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(buttons);
  setMinimumWidth(300);
}

}  // namespace vorn::brennick
