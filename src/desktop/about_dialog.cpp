/*
 * Builds a small dialog with the icon on the left, the title and version beside it and an OK
 * button that closes it. The version text comes from the caller and is shown unchanged.
 */
#include "desktop/about_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "desktop/app_icon.h"
#include "desktop/desktop_texts.h"
#include "desktop/fitting_title.h"

namespace vorn::desktop {

AboutDialog::AboutDialog(const std::string& version, QWidget* parent) : QDialog(parent) {
  SetFittingTitle(this, kCaption);
  setWindowIcon(AppIcon());
  auto* icon = new QLabel;
  icon->setPixmap(AppIcon().pixmap(32, 32));
  auto* texts = new QVBoxLayout;
  texts->addWidget(new QLabel(kAboutTitle));
  auto* versionLabel = new QLabel(QString::fromStdString(version));
  // The object name lets the label be found with findChild, as the class keeps no pointer to it.
  versionLabel->setObjectName("version");
  texts->addWidget(versionLabel);
  auto* row = new QHBoxLayout;
  row->addWidget(icon, 0, Qt::AlignTop);
  row->addLayout(texts);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  // Installing the layout on the dialog gives the labels and buttons their parent, which deletes
  // them later.
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addWidget(buttons);
}

}  // namespace vorn::desktop
