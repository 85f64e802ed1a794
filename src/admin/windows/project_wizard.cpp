/*
 * Leads the administrator through five pages that fill in a new project definition or edit an
 * existing one. The wizard owns the definition; the pages fill their widgets from it in their
 * constructors and hold the input there. When the last page, the schedule, passes its check, it
 * calls the wizard's WriteBack, which has the other pages write their values too. With a submit
 * function set, Finish then hands over and the wizard waits, until Submitted closes it or Refused
 * leads back to the page concerned.
 */
#include "admin/windows/project_wizard.h"

#include <QCheckBox>
#include <QAbstractButton>
#include <QComboBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTime>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "admin/logic/schedule.h"
#include "admin/logic/wizard_rules.h"
#include "admin/windows/help_key.h"
#include "admin/windows/prompts.h"
#include "desktop/fitting_title.h"

namespace vorn::brennick {

using vorn::message::CDBDefinitionType;
using vorn::message::ProjectDefinition;

namespace {

constexpr int kTagRole = Qt::UserRole;
// A field of an edited project keeps the bytes the server sent for its name
// and tag path: a text that is no UTF-8 is shown with a replacement
// character and would go back as that character's bytes.
constexpr int kNameBytesRole = Qt::UserRole + 1;
constexpr int kTagBytesRole = Qt::UserRole + 2;

// An item made here has no remembered bytes, so NameBytes and TagBytes give its text in UTF-8. The
// list shows the name; the tag path travels unseen in the item's data.
QListWidgetItem* FieldItem(const QString& name, const QString& tagPath) {
  auto* item = new QListWidgetItem(name);
  item->setData(kTagRole, tagPath);
  return item;
}

QListWidgetItem* OpenedFieldItem(const CDBDefinitionType::Field& field) {
  QListWidgetItem* item = FieldItem(QString::fromStdString(field.name), QString::fromStdString(field.tagPath));
  item->setData(kNameBytesRole, QByteArray::fromStdString(field.name));
  item->setData(kTagBytesRole, QByteArray::fromStdString(field.tagPath));
  return item;
}

// The bytes of a shown text: those it was opened with while it is the text
// they are shown as, else the text in UTF-8.
std::string TextBytes(const QString& text, const QVariant& opened) {
  if (opened.isValid()) {
    const QByteArray bytes = opened.toByteArray();
    // Compared as shown text: a lone byte 0xE9 is no UTF-8 and decodes to the replacement
    // character. While the text is still that character, the 0xE9 goes back; once the user types
    // something else, the typed text does.
    if (QString::fromUtf8(bytes) == text) return bytes.toStdString();
  }
  return text.toStdString();
}

std::string NameBytes(const QListWidgetItem* item) { return TextBytes(item->text(), item->data(kNameBytesRole)); }
std::string TagBytes(const QListWidgetItem* item) {
  return TextBytes(item->data(kTagRole).toString(), item->data(kTagBytesRole));
}

// A label whose mnemonic moves the focus to `buddy`.
QLabel* BuddyLabel(const char* text, QWidget* buddy) {
  auto* label = new QLabel(text);
  label->setBuddy(buddy);
  return label;
}

// A spin box shows only values of its range: a project's value outside it
// (its spider file edited by hand) is shown as the nearest one the box
// takes, and since Finish sends the shown value, the page says so. Null
// when the value is shown as it is.
QLabel* ShownValueNote(const QSpinBox* box, int32_t stored, const char* what) {
  // Needs the box to have its range and value already. With a range of 0 to 10 and a stored 25,
  // setValue has clamped to 10, which differs from 25, so a note is made. The label has no parent
  // until the caller puts it in a layout.
  if (box->value() == stored) return nullptr;
  auto* note = new QLabel(QString("The project's %1 is %2, outside %3 to %4: %5 is shown, and Finish sends it.")
                              .arg(what)
                              .arg(stored)
                              .arg(box->minimum())
                              .arg(box->maximum())
                              .arg(box->value()));
  note->setObjectName("shownValueNote");
  note->setWordWrap(true);
  return note;
}

QString RangeMessage(LimitRange range) {
  return QString("Please enter an integer between %1 and %2.").arg(range.low).arg(range.high);
}

// What an edit of a project keeps: a field the user left as it was opened
// goes back with the definition's own bytes (a text that is no UTF-8, or a
// flag other than 0 or 1, would not survive the way through the widgets).
// A new project takes every field from its widget.
constexpr char kOpenedText[] = "vornOpenedText";

// Keeps the text as the edit holds it after decoding, so that WriteText compares like with like.
// It must run once the edit has its text: without the property, WriteText would compare with an
// empty string and take an untouched text for a changed one.
void RememberOpenedText(QLineEdit* edit) { edit->setProperty(kOpenedText, edit->text()); }

// The raw text of the edit decides whether there was a change, while `text` is what gets stored.
// The two differ for the starting address: left alone it keeps blanks at its ends, edited it is
// stored trimmed.
void WriteText(const QLineEdit* edit, QString text, bool editMode, std::string& target) {
  if (!editMode || edit->text() != edit->property(kOpenedText).toString()) target = text.toStdString();
}

void WriteFlag(const QCheckBox* box, bool editMode, int32_t& target) {
  // A stored 2 shows as a ticked box. Left ticked, both sides are true and the 2 stays; unticked,
  // the target becomes 0. In a new project the box gives plain 1 or 0.
  if (!editMode || box->isChecked() != (target != 0)) target = box->isChecked() ? 1 : 0;
}

}  // namespace

// ---- Field Properties

FieldPropertiesDialog::FieldPropertiesDialog(const QString& name, const QString& tagPath, QWidget* parent)
    : QDialog(parent), m_openedName(name), m_openedTag(tagPath) {
  vorn::desktop::SetFittingTitle(this, "Field Properties");
  AddHelpKey(this, HelpTopic::kWizardFields);
  m_name = new QLineEdit(name);
  m_tag = new QLineEdit(tagPath);
  auto* form = new QFormLayout;
  form->addRow("&Field Name", m_name);
  form->addRow("&Tag Path", m_tag);
  auto* note = new QLabel(
      "The Field Name will serve as prompt in the search screen.\nThe Tag Path contains the Rule for the text to be "
      "indexed.\nChanging the default path is not recommended.");
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  connect(buttons, &QDialogButtonBox::accepted, this, &FieldPropertiesDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Enter in the name goes on to the tag path; only Enter there (or OK)
  // checks the two and closes.
  m_name->installEventFilter(this);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(note);
  layout->addWidget(buttons);
  m_name->setFocus();
  m_name->selectAll();
}

bool FieldPropertiesDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_name && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      m_tag->setFocus();
      m_tag->selectAll();
      // Swallowed here, since the key would otherwise go on to the dialog, press its default
      // button and check a tag path the user has not reached yet.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// A text left as it was opened is taken as it is (blanks at its ends
// included); a typed one without the blanks at its ends.
QString FieldPropertiesDialog::Name() const {
  return m_name->text() == m_openedName ? m_openedName : m_name->text().trimmed();
}
QString FieldPropertiesDialog::TagPath() const {
  return m_tag->text() == m_openedTag ? m_openedTag : m_tag->text().trimmed();
}

void FieldPropertiesDialog::accept() {
  // Name() trims what was typed, so a new name made of blanks alone is refused. The order of the
  // checks matters to the user: with both boxes empty, the name is asked for first.
  if (Name().isEmpty()) return Tell(this, "Please specify a field name");
  if (TagPath().isEmpty()) return Tell(this, "The tag you entered is invalid");
  QDialog::accept();
}

// ---- Project name

ProjectNamePage::ProjectNamePage(const CDBDefinitionType& definition, bool editMode,
                                 std::vector<std::string> existing)
    : m_editMode(editMode), m_existing(std::move(existing)) {
  setTitle("Orvex Wizard");
  m_name = new QLineEdit(QString::fromStdString(definition.Values().name));
  // An edited project keeps its name: the box is off, isComplete and validatePage let the page
  // pass, and the wizard's WriteBack leaves the stored name as it is.
  m_name->setEnabled(!editMode);
  auto* form = new QFormLayout(this);
  form->addRow("&Project Name", m_name);
  // The wizard asks isComplete again when this signal comes; without it the Next button would not
  // follow the typing.
  connect(m_name, &QLineEdit::textChanged, this, &QWizardPage::completeChanged);
}

bool ProjectNamePage::isComplete() const { return m_editMode || !m_name->text().isEmpty(); }

QString ProjectNamePage::Name() const { return m_name->text(); }

bool ProjectNamePage::validatePage() {
  if (m_editMode) return true;
  // An empty string means the name is accepted. The names compared with are those handed over at
  // construction; they are not fetched again here.
  const std::string error = ProjectNameError(m_name->text().toStdString(), m_existing);
  if (error.empty()) return true;
  Tell(this, QString::fromStdString(error));
  m_name->setFocus();
  m_name->selectAll();
  return false;
}

// ---- Search fields

FieldsPage::FieldsPage(const CDBDefinitionType& definition, bool editMode) : m_editMode(editMode) {
  setTitle("Orvex Wizard - Search Fields");
  m_predefined = new QListWidget;
  for (const PredefinedField& field : PredefinedFields()) m_predefined->addItem(FieldItem(field.name, field.tagPath));
  m_selected = new QListWidget;
  // A new project starts with no selected fields, whatever its definition holds, and m_opened
  // stays empty with it.
  if (editMode) {
    for (const CDBDefinitionType::Field& field : definition.Fields()) {
      m_selected->addItem(OpenedFieldItem(field));
      m_opened.emplace_back(field.name, field.tagPath);
    }
  }
  m_add = new QPushButton("&Add ->");
  m_up = new QPushButton("Move &Up");
  m_down = new QPushButton("Move &Down");
  m_properties = new QPushButton("&Properties");
  m_new = new QPushButton("Ne&w");
  m_delete = new QPushButton("D&elete");

  auto* left = new QVBoxLayout;
  left->addWidget(new QLabel("Predefined Fields"));
  left->addWidget(m_predefined);
  auto* middle = new QVBoxLayout;
  middle->addStretch();
  middle->addWidget(m_add);
  middle->addStretch();
  auto* right = new QVBoxLayout;
  right->addWidget(new QLabel("Selected Fields"));
  right->addWidget(m_selected);
  auto* side = new QVBoxLayout;
  for (QPushButton* button : {m_up, m_down, m_properties, m_new, m_delete}) side->addWidget(button);
  side->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->addLayout(left);
  layout->addLayout(middle);
  layout->addLayout(right);
  layout->addLayout(side);

  connect(m_add, &QPushButton::clicked, this, &FieldsPage::OnAdd);
  connect(m_predefined, &QListWidget::itemDoubleClicked, this, &FieldsPage::OnAdd);
  connect(m_up, &QPushButton::clicked, this, [this] { OnMove(-1); });
  connect(m_down, &QPushButton::clicked, this, [this] { OnMove(1); });
  connect(m_new, &QPushButton::clicked, this, &FieldsPage::OnNew);
  connect(m_properties, &QPushButton::clicked, this, &FieldsPage::OnProperties);
  connect(m_delete, &QPushButton::clicked, this, &FieldsPage::OnDelete);
}

void FieldsPage::initializePage() {
  // Gives Add something to act on at the first visit; a row chosen earlier is kept when the page
  // is entered again.
  if (m_predefined->count() > 0 && m_predefined->currentRow() < 0) m_predefined->setCurrentRow(0);
}

// A new project needs a search field; an edited one the server sent
// without fields may stay without (the server takes it so).
bool FieldsPage::isComplete() const { return m_selected->count() > 0 || (m_editMode && m_opened.empty()); }

std::vector<std::pair<std::string, std::string>> FieldsPage::Listed() const {
  std::vector<std::pair<std::string, std::string>> fields;
  for (int i = 0; i < m_selected->count(); ++i) {
    fields.emplace_back(NameBytes(m_selected->item(i)), TagBytes(m_selected->item(i)));
  }
  return fields;
}

// Order counts as well as content: moving a field makes the lists differ, and moving it back makes
// them equal again. The comparison is on bytes, so an opened name that is no UTF-8 does not count
// as changed just for being shown.
bool FieldsPage::Changed() const { return Listed() != m_opened; }

void FieldsPage::ListEdited() { emit completeChanged(); }

// Compares exact bytes, so "Title" and "title" are two different fields. Gives the first match, or
// -1 when there is none.
int FieldsPage::SelectedIndexOf(const std::string& name) const {
  for (int i = 0; i < m_selected->count(); ++i)
    if (NameBytes(m_selected->item(i)) == name) return i;
  return -1;
}

void FieldsPage::OnAdd() {
  QListWidgetItem* chosen = m_predefined->currentItem();
  // A predefined field whose name is already selected is passed over without a message, so a
  // second double click on it adds nothing.
  if (chosen == nullptr || SelectedIndexOf(chosen->text().toStdString()) >= 0) return;
  m_selected->addItem(FieldItem(chosen->text(), chosen->data(kTagRole).toString()));
  m_selected->setCurrentRow(m_selected->count() - 1);
  ListEdited();
  m_predefined->setFocus();
}

void FieldsPage::OnMove(int by) {
  const int row = m_selected->currentRow();
  const int to = row + by;
  // The test of `row` is needed beside that of `to`: with nothing selected row is -1, and a move
  // down would give 0, a valid place. In a list of three, row 2 moved down gives 3 and is turned
  // away.
  if (row < 0 || to < 0 || to >= m_selected->count()) return;
  // takeItem hands the item over to this method and insertItem gives it back to the list; the tag
  // path and the opened bytes stored in it move along.
  QListWidgetItem* item = m_selected->takeItem(row);
  m_selected->insertItem(to, item);
  // Taking the item out shifted the selection; setting it again lets repeated clicks carry the
  // same field further.
  m_selected->setCurrentRow(to);
  ListEdited();
}

// open() returns at once, so the field is added later, in the accepted handler, and not by this
// method itself.
void FieldsPage::OnNew() {
  m_fieldDialog = new FieldPropertiesDialog({}, {}, this);
  m_fieldDialog->setAttribute(Qt::WA_DeleteOnClose);
  // The handlers reach the dialog through this local copy because m_fieldDialog is cleared when
  // the dialog finishes. Deletion on close is deferred to the event loop, so the typed texts can
  // still be read in them.
  FieldPropertiesDialog* dialog = m_fieldDialog;
  connect(dialog, &QDialog::accepted, this, [this, dialog] {
    if (SelectedIndexOf(dialog->Name().toStdString()) >= 0) {
      return Tell(this, "A field with this name is already defined");
    }
    m_selected->addItem(FieldItem(dialog->Name(), dialog->TagPath()));
    m_selected->setCurrentRow(m_selected->count() - 1);
    ListEdited();
  });
  connect(dialog, &QDialog::finished, this, [this] { m_fieldDialog = nullptr; });
  dialog->open();
}

void FieldsPage::OnProperties() {
  QListWidgetItem* item = m_selected->currentItem();
  if (item == nullptr) return;
  m_fieldDialog = new FieldPropertiesDialog(item->text(), item->data(kTagRole).toString(), this);
  m_fieldDialog->setAttribute(Qt::WA_DeleteOnClose);
  FieldPropertiesDialog* dialog = m_fieldDialog;
  const int row = m_selected->currentRow();
  connect(dialog, &QDialog::accepted, this, [this, dialog, row] {
    // Looked up again by row instead of keeping the item's pointer across the time the dialog is
    // open; a row that no longer exists gives null and nothing is touched.
    QListWidgetItem* edited = m_selected->item(row);
    if (edited == nullptr) return;
    // OK with nothing changed changes nothing (and queues no update).
    if (dialog->Name() == edited->text() && dialog->TagPath() == edited->data(kTagRole).toString()) return;
    // The typed name is turned into bytes in the way NameBytes would do it for this item. With
    // only the tag path changed, the search can therefore find the field itself, which is no
    // clash. Renaming row 2 to the name of row 0 gives 0 and is refused.
    const int other = SelectedIndexOf(TextBytes(dialog->Name(), edited->data(kNameBytesRole)));
    if (other >= 0 && other != row) return Tell(this, "A field with this name is already defined");
    // The bytes remembered at opening stay in the item. TextBytes ignores them while the text
    // differs and uses them again if the old name is typed back.
    edited->setText(dialog->Name());
    edited->setData(kTagRole, dialog->TagPath());
    ListEdited();
  });
  connect(dialog, &QDialog::finished, this, [this] { m_fieldDialog = nullptr; });
  dialog->open();
}

void FieldsPage::OnDelete() {
  const int row = m_selected->currentRow();
  if (row < 0) return;
  // takeItem passes ownership to the caller, so the item has to be deleted here.
  delete m_selected->takeItem(row);
  // The field above becomes current: deleting row 2 selects row 1, and deleting row 0 selects the
  // new row 0. An emptied list has no row to select.
  if (m_selected->count() > 0) m_selected->setCurrentRow(std::max(0, row - 1));
  ListEdited();
}

void FieldsPage::WriteBack(CDBDefinitionType& definition) const {
  if (m_editMode && !Changed()) return;  // the fields as the server sent them
  // The selected list replaces the definition's fields as a whole, so that removals, renames and
  // the shown order need no separate handling.
  definition.RemoveFields(0, definition.GetFieldCount());
  int index = 0;
  // The list returned by Listed() lives until the loop ends and belongs to nobody else, so its
  // strings can be moved out. The index counts from 0 in the order shown.
  for (auto& [name, tagPath] : Listed()) definition.AddField(index++, std::move(name), std::move(tagPath));
}

// ---- Download parameters

namespace {
// The ranges, the labels, units, defaults and stored values in the constructor, and the index
// names used in WriteBack share one order. A limit moved in one of them must be moved in the
// others, or a number would be checked and stored as a different limit.
constexpr LimitRange kLimitRanges[DownloadPage::kLimitCount] = {kDiskSpaceRange, kFilesSizeRange, kMinutesRange,
                                                                kFileCountRange};
}

DownloadPage::DownloadPage(const CDBDefinitionType& definition, bool editMode) : m_editMode(editMode) {
  setTitle("Orvex Wizard - Download Parameters");
  const ProjectDefinition& values = definition.Values();
  m_url = new QLineEdit(QString::fromStdString(values.rootUrl));
  // The opening address is kept in two places: here for the wizard's UpdateFlag, and by the next
  // line as a property of the edit for WriteText.
  m_urlAtOpening = m_url->text();
  RememberOpenedText(m_url);
  m_depth = new QSpinBox;
  // The range has to come before the value: setValue clamps to the range in force, which in a
  // fresh spin box is 0 to 99. ShownValueNote relies on the clamped result.
  m_depth->setRange(kDepthRange.low, kDepthRange.high);
  m_depth->setValue(editMode ? values.depth : 10);
  m_stayWithin = new QCheckBox("S&tay within starting address (e.g. http://www.example.com/docs/)");
  // Read from the definition for a new project too, as the address is; depth and limits get their
  // starting values from this constructor instead.
  m_stayWithin->setChecked(values.subtreeOnly != 0);

  const char* labels[kLimitCount] = {"&Stop project if disk free space drops below",
                                     "Sto&p project if the files retrieved exceed", "Stop file retrieval &after",
                                     "Stop file retrieval a&fter"};
  const char* units[kLimitCount] = {"MB", "MB", "Min.", "Files"};
  // A new project: disk space 100, size none, 600 minutes, 100 files.
  const int32_t newDefaults[kLimitCount] = {100, 0, 600, 100};
  const int32_t stored[kLimitCount] = {values.minDiskLeft, values.maxMegabytes, values.maxMinutes, values.maxFiles};
  auto* grid = new QGridLayout;
  for (int i = 0; i < kLimitCount; ++i) {
    const int32_t value = editMode ? stored[i] : newDefaults[i];
    m_limitOn[i] = new QCheckBox(labels[i]);
    // 0 means no limit and is shown as an empty, disabled box without a tick. A new project's size
    // limit starts that way, while its time limit starts ticked with 600.
    m_limitText[i] = new QLineEdit(value != 0 ? QString::number(value) : QString());
    // The validator lets an empty or half-typed number stand, and it does not hold back a stored
    // value set from code, so validatePage checks the range again.
    m_limitText[i]->setValidator(new QIntValidator(kLimitRanges[i].low, kLimitRanges[i].high, m_limitText[i]));
    m_limitText[i]->setMaximumWidth(90);
    m_limitOn[i]->setChecked(value != 0);
    // Done by hand because the tick was set before the connection below exists; from then on the
    // connection keeps the two in step.
    m_limitText[i]->setEnabled(value != 0);
    connect(m_limitOn[i], &QCheckBox::toggled, m_limitText[i], &QWidget::setEnabled);
    grid->addWidget(m_limitOn[i], i, 0);
    grid->addWidget(m_limitText[i], i, 1);
    grid->addWidget(new QLabel(units[i]), i, 2);
  }
  auto* form = new QFormLayout;
  form->addRow("Starting &URL", m_url);
  auto* depthRow = new QHBoxLayout;
  depthRow->addWidget(m_depth);
  depthRow->addWidget(new QLabel("Levels (0: no limit)"));
  depthRow->addStretch();
  form->addRow("Exploration depth", depthRow);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  if (QLabel* note = editMode ? ShownValueNote(m_depth, values.depth, "depth") : nullptr) layout->addWidget(note);
  layout->addWidget(m_stayWithin);
  layout->addLayout(grid);
  layout->addStretch();
  connect(m_url, &QLineEdit::textChanged, this, &QWizardPage::completeChanged);
}

bool DownloadPage::isComplete() const { return !m_url->text().trimmed().isEmpty(); }

QString DownloadPage::Url() const { return m_url->text().trimmed(); }

// Besides checking, this fills m_limits, which WriteBack copies into the definition. It therefore
// has to succeed before WriteBack runs; the wizard sees to that by calling it when the user leaves
// the page with Next.
bool DownloadPage::validatePage() {
  const std::string urlError = StartUrlError(Url().toStdString());
  if (!urlError.empty()) {
    Tell(this, QString::fromStdString(urlError));
    m_url->setFocus();
    m_url->selectAll();
    return false;
  }
  for (int i = 0; i < kLimitCount; ++i) {
    // Stays 0 for a limit without a tick, whatever number its disabled box still shows: an
    // unticked 500 is stored as no limit.
    int32_t value = 0;
    if (m_limitOn[i]->isChecked()) {
      const LimitCheck check = CheckLimit(m_limitText[i]->text().toStdString(), kLimitRanges[i], value);
      if (check == LimitCheck::kOutOfRange) {
        Tell(this, RangeMessage(kLimitRanges[i]));
        m_limitText[i]->setFocus();
        m_limitText[i]->selectAll();
        return false;
      }
      if (check == LimitCheck::kEmpty) value = 0;  // left empty: no limit
    }
    m_limits[i] = value;
  }
  return true;
}

void DownloadPage::WriteBack(CDBDefinitionType& definition) const {
  ProjectDefinition& values = definition.Values();
  // Url() is the same trimmed text that validatePage has checked, so a changed address is stored
  // in the form that passed.
  WriteText(m_url, Url(), m_editMode, values.rootUrl);
  values.depth = m_depth->value();
  WriteFlag(m_stayWithin, m_editMode, values.subtreeOnly);
  values.minDiskLeft = m_limits[kDiskSpace];
  values.maxMegabytes = m_limits[kFilesSize];
  values.maxMinutes = m_limits[kMinutes];
  values.maxFiles = m_limits[kFileCount];
}

// ---- Advanced download parameters

AdvancedPage::AdvancedPage(const CDBDefinitionType& definition, bool editMode) : m_editMode(editMode) {
  setTitle("Download Parameters - Advanced");
  const ProjectDefinition& values = definition.Values();
  m_user = new QLineEdit(QString::fromStdString(values.user));
  m_password = new QLineEdit(QString::fromStdString(values.password));
  m_password->setEchoMode(QLineEdit::Password);
  m_retries = new QSpinBox;
  m_retries->setRange(kRetriesRange.low, kRetriesRange.high);
  m_retries->setValue(editMode ? values.retries : 5);
  m_robots = new QCheckBox("Observe &robot netiquette rules");
  // A new project starts with the rules observed, whatever its definition says; an edited one
  // shows any value but 0 as a tick, and WriteFlag keeps that value if the tick stays.
  m_robots->setChecked(editMode ? values.robots != 0 : true);
  m_exclude = new QLineEdit(editMode ? QString::fromStdString(values.exclude) : QString("*.zip;*.exe;*.pdf"));
  m_include = new QLineEdit(QString::fromStdString(values.include));
  for (QLineEdit* edit : {m_user, m_password, m_exclude, m_include}) RememberOpenedText(edit);

  auto* login = new QGroupBox("Web-site login (if required)");
  auto* loginForm = new QFormLayout(login);
  loginForm->addRow("&User Name :", m_user);
  loginForm->addRow("Pa&ssword :", m_password);
  auto* retryRow = new QHBoxLayout;
  retryRow->addWidget(BuddyLabel("Retry &denied request or incomplete files up to", m_retries));
  retryRow->addWidget(m_retries);
  retryRow->addWidget(new QLabel("times"));
  retryRow->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(login);
  layout->addLayout(retryRow);
  if (QLabel* note = editMode ? ShownValueNote(m_retries, values.retries, "retry count") : nullptr) {
    layout->addWidget(note);
  }
  layout->addWidget(m_robots);
  layout->addWidget(BuddyLabel("Don't retrieve files &matching the patterns", m_exclude));
  layout->addWidget(m_exclude);
  layout->addWidget(BuddyLabel("Retrieve only files matchin&g the patterns", m_include));
  layout->addWidget(m_include);
  layout->addWidget(new QLabel("(Leave blank to retrieve all files)"));
  layout->addStretch();
}

void AdvancedPage::WriteBack(CDBDefinitionType& definition) const {
  ProjectDefinition& values = definition.Values();
  // Unlike the address, these texts are stored as typed, blanks at the ends included, since a
  // blank can be part of a password.
  WriteText(m_user, m_user->text(), m_editMode, values.user);
  WriteText(m_password, m_password->text(), m_editMode, values.password);
  values.retries = m_retries->value();
  WriteFlag(m_robots, m_editMode, values.robots);
  WriteText(m_exclude, m_exclude->text(), m_editMode, values.exclude);
  WriteText(m_include, m_include->text(), m_editMode, values.include);
}

// ---- Schedule

SchedulerPage::SchedulerPage(const CDBDefinitionType& definition, bool editMode, ProjectWizard* wizard)
    : m_wizard(wizard), m_editMode(editMode) {
  setTitle("Orvex Wizard - Scheduler");
  const ProjectDefinition& values = definition.Values();
  const ScheduleChoice choice = ChoiceOfUnit(values.scheduleUnit);
  m_note = new QLabel("The project will be updated after you press Finish");
  m_choice = new QComboBox;
  m_choice->addItems({"Never", "Monthly", "Daily"});
  m_atLabel = new QLabel("A&t");
  m_time = new QTimeEdit;
  m_time->setDisplayFormat("HH:mm:ss");
  m_atLabel->setBuddy(m_time);
  // The meaning of `span` depends on the unit: it holds the time of day and, for a monthly
  // schedule, the day as well, which DayOfSpan takes out further down. For Never it is not read,
  // and 0 is used in its place.
  const TimeOfDay time = TimeOfSpan(choice == ScheduleChoice::kNever ? 0 : values.span);
  m_time->setTime(QTime(time.hour, time.minute, time.second));

  // The monthly panel.
  auto* monthly = new QWidget;
  m_day = new QSpinBox;
  // One key each on the page (beside Additional, At, On the and the
  // wizard's Back, Finish and Help).
  static const char* const kMonths[12] = {"&January", "F&ebruary", "&March",     "A&pril",  "Ma&y",       "J&une",
                                          "Ju&ly",    "Au&gust",   "&September", "O&ctober", "&November", "&December"};
  auto* monthGrid = new QGridLayout;
  const bool monthlyMask = choice == ScheduleChoice::kMonthly;
  for (int month = 0; month < 12; ++month) {
    m_months[month] = new QCheckBox(kMonths[month]);
    // Bit 0 is January, so a monthly mask of 5 ticks January and March. The mask of another kind
    // of schedule must not be read as months: a daily 3, Monday and Tuesday, would come out as
    // January and February. In that case the twelve boxes start ticked.
    m_months[month]->setChecked(monthlyMask ? (values.mask & (1 << month)) != 0 : true);
    monthGrid->addWidget(m_months[month], month % 6, month / 6);
    // Connected after the tick is set: OnMonthsChanged reads the twelve boxes, and the later ones
    // are not made yet at this point.
    connect(m_months[month], &QCheckBox::toggled, this, &SchedulerPage::OnMonthsChanged);
  }
  auto* dayRow = new QHBoxLayout;
  auto* onThe = new QLabel("&On the");
  onThe->setBuddy(m_day);
  dayRow->addWidget(onThe);
  dayRow->addWidget(m_day);
  dayRow->addWidget(new QLabel("of:"));
  dayRow->addStretch();
  auto* monthlyLayout = new QVBoxLayout(monthly);
  monthlyLayout->addLayout(dayRow);
  monthlyLayout->addLayout(monthGrid);
  monthlyLayout->addStretch();
  // Called by hand, as no tick above has reported itself. It gives the day box its range and
  // state, which the value set next has to fit.
  OnMonthsChanged();
  // A stored day beyond the range is shown as the nearest one allowed: with a range ending at 30,
  // a stored 31 appears as 30. The year is passed because the length of February depends on it.
  m_day->setValue(ClampDay(monthlyMask ? DayOfSpan(values.span) : 1,
                           MonthDayRange(MonthMask(), QDate::currentDate().year())));

  // The weekly panel.
  auto* weekly = new QWidget;
  static const char* const kDays[7] = {"&Monday", "Tu&esday",  "&Wednesday", "Thu&rsday",
                                       "Fr&iday", "&Saturday", "Su&nday"};
  auto* weeklyLayout = new QVBoxLayout(weekly);
  auto* every = new QLabel("&Update every :");
  weeklyLayout->addWidget(every);
  const bool dailyMask = choice == ScheduleChoice::kDaily;
  for (int day = 0; day < 7; ++day) {
    m_weekdays[day] = new QCheckBox(kDays[day]);
    // Bit 0 is Monday, so a daily mask of 17 (16 + 1) ticks Friday and Monday. Without a daily
    // schedule the whole week starts ticked.
    m_weekdays[day]->setChecked(dailyMask ? (values.mask & (1 << day)) != 0 : true);
    weeklyLayout->addWidget(m_weekdays[day]);
  }
  every->setBuddy(m_weekdays[0]);
  weeklyLayout->addStretch();

  // The panels stand in the order of the combo box's entries and of ScheduleChoice's values, since
  // one number serves as all three. A new choice has to take the same place in each.
  m_panels = new QStackedWidget;
  m_panels->addWidget(new QWidget);  // never: nothing shown
  m_panels->addWidget(monthly);
  m_panels->addWidget(weekly);
  m_panels->setFrameStyle(QFrame::StyledPanel);

  auto* top = new QHBoxLayout;
  auto* additional = new QLabel("&Additional updates");
  additional->setBuddy(m_choice);
  top->addWidget(additional);
  top->addWidget(m_choice);
  top->addSpacing(20);
  top->addWidget(m_atLabel);
  top->addWidget(m_time);
  top->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_note);
  layout->addLayout(top);
  layout->addWidget(m_panels, 1);

  connect(m_choice, &QComboBox::currentIndexChanged, this, &SchedulerPage::OnChoice);
  m_choice->setCurrentIndex(static_cast<int>(choice));
  // A combo box already stands at its first entry after addItems, so setting Never changes nothing
  // and sends no signal. This call puts panel and time box right in that case too.
  OnChoice(m_choice->currentIndex());
  setFinalPage(true);
  // Taken last, when the widgets have settled on what they can show. A stored day 31 shown as 30
  // is remembered as 30, so the later comparison tells whether the user changed something and not
  // whether the panel could show it.
  m_opened = Shown();
}

// The panels not in view are included, so a month ticked and then hidden by choosing Daily still
// counts as a change.
SchedulerPage::ShownSchedule SchedulerPage::Shown() const {
  return {m_choice->currentIndex(), m_time->time(), m_day->value(), MonthMask(), WeekdayMask()};
}

void SchedulerPage::OnChoice(int index) {
  m_panels->setCurrentIndex(index);
  const bool timed = index != static_cast<int>(ScheduleChoice::kNever);
  m_atLabel->setVisible(timed);
  m_time->setVisible(timed);
}

// January and December ticked give 1 + 2048 = 2049; no month ticked gives 0.
int32_t SchedulerPage::MonthMask() const {
  int32_t mask = 0;
  for (int month = 0; month < 12; ++month)
    if (m_months[month]->isChecked()) mask |= 1 << month;
  return mask;
}

// Sunday is bit 6, worth 64, and a full week gives 127.
int32_t SchedulerPage::WeekdayMask() const {
  int32_t mask = 0;
  for (int day = 0; day < 7; ++day)
    if (m_weekdays[day]->isChecked()) mask |= 1 << day;
  return mask;
}

void SchedulerPage::OnMonthsChanged() {
  const DayRange range = MonthDayRange(MonthMask(), QDate::currentDate().year());
  // Worked out from the old value before the range changes. A day lowered because the ticked
  // months are too short stays lowered when the range grows again.
  const int day = ClampDay(m_day->value(), range);
  m_day->setRange(1, range.last);
  m_day->setValue(day);
  m_day->setEnabled(range.enabled);
}

// Runs when the page is entered with Next, so the note follows the fields and address as they
// stand after the latest visit to the earlier pages.
void SchedulerPage::initializePage() { m_note->setVisible(m_wizard->UpdateFlag() != 0); }

bool SchedulerPage::validatePage() {
  // Even an untouched schedule goes through WriteBack, because that call also stores what the
  // other pages hold. It is given the definition's own values, and the schedule is then simply
  // assigned to itself.
  if (m_editMode && Shown() == m_opened) {
    // Left as it was opened: the schedule goes back as the server sent it
    // (a daily time past midnight or the last day of a month the panel
    // shows otherwise stays as it is).
    m_wizard->WriteBack(m_wizard->Definition().Values());
    return true;
  }
  const auto choice = static_cast<ScheduleChoice>(m_choice->currentIndex());
  const QTime time = m_time->time();
  const int32_t mask = choice == ScheduleChoice::kDaily ? WeekdayMask() : MonthMask();
  // WriteSchedule works on a copy, so when it reports that no day or month is chosen, the
  // definition has not been touched.
  ProjectDefinition schedule = m_wizard->Definition().Values();
  if (!WriteSchedule(schedule, choice, mask, m_day->value(), {time.hour(), time.minute(), time.second()})) {
    Tell(this, choice == ScheduleChoice::kDaily ? "Please, select day" : "Please, select month");
    return false;
  }
  // This is where the input of the whole wizard reaches the definition: after a successful return
  // it is complete and can be sent.
  m_wizard->WriteBack(schedule);
  return true;
}

// ---- The wizard

ProjectWizard::ProjectWizard(std::unique_ptr<CDBDefinitionType> definition, bool editMode,
                             std::vector<std::string> existing, QWidget* parent)
    : QWizard(parent), m_definition(std::move(definition)), m_editMode(editMode) {
  setWizardStyle(QWizard::ClassicStyle);
  setOption(QWizard::NoBackButtonOnStartPage);
  m_namePage = new ProjectNamePage(*m_definition, editMode, std::move(existing));
  m_fieldsPage = new FieldsPage(*m_definition, editMode);
  m_downloadPage = new DownloadPage(*m_definition, editMode);
  m_advancedPage = new AdvancedPage(*m_definition, editMode);
  // The schedule page gets the wizard itself, as it asks for UpdateFlag, reads the definition
  // again and starts WriteBack for the pages before it.
  m_schedulerPage = new SchedulerPage(*m_definition, editMode, this);
  // addPage numbers the pages from 0 in this order and makes the wizard their owner. Refused
  // compares these numbers with WizardPage's values, so the two orders must agree.
  for (QWizardPage* page : std::initializer_list<QWizardPage*>{m_namePage, m_fieldsPage, m_downloadPage,
                                                               m_advancedPage, m_schedulerPage}) {
    addPage(page);
  }
  // Help (the button and F1): the manual's section of the page shown.
  const auto topic = [this] {
    const QWizardPage* shown = currentPage();
    if (shown == m_fieldsPage) return HelpTopic::kWizardFields;
    if (shown == m_downloadPage) return HelpTopic::kWizardDownload;
    if (shown == m_advancedPage) return HelpTopic::kWizardAdvanced;
    if (shown == m_schedulerPage) return HelpTopic::kWizardSchedule;
    return HelpTopic::kWizardName;
  };
  setOption(QWizard::HaveHelpButton);
  connect(this, &QWizard::helpRequested, this, [this, topic] { ShowHelp(this, topic()); });
  AddHelpKey(this, topic);
  resize(620, 460);
}

int32_t ProjectWizard::UpdateFlag() const {
  // The namespace has to be written out: the member of the same name hides the free function, and
  // a bare call would find the member.
  return brennick::UpdateFlag(m_editMode, m_fieldsPage->Changed(), m_downloadPage->UrlAtOpening().toStdString(),
                              m_downloadPage->Url().toStdString());
}

// Takes the schedule from the argument, which may be the definition's own values, and the rest
// from the pages. It does no checking of its own, so the pages must have been validated first.
void ProjectWizard::WriteBack(const ProjectDefinition& schedule) {
  ProjectDefinition& values = m_definition->Values();
  values.scheduleUnit = schedule.scheduleUnit;
  values.time = schedule.time;
  values.span = schedule.span;
  values.mask = schedule.mask;
  // Worked out at this moment from the widgets and what they held at opening, so it does not
  // depend on whether the pages have written their values yet.
  values.updateNow = UpdateFlag();
  if (!m_editMode) values.name = m_namePage->Name().toStdString();
  m_fieldsPage->WriteBack(*m_definition);
  m_downloadPage->WriteBack(*m_definition);
  m_advancedPage->WriteBack(*m_definition);
}

// Switches the page and the three buttons together, and sets the flag that keeps done() from
// submitting a second time while an answer is due. Help stays usable meanwhile.
void ProjectWizard::SetWaiting(bool waiting) {
  m_waiting = waiting;
  for (QWizard::WizardButton which : {QWizard::BackButton, QWizard::FinishButton, QWizard::CancelButton}) {
    if (QAbstractButton* shown = button(which)) shown->setEnabled(!waiting);
  }
  if (QWidget* page = currentPage()) page->setEnabled(!waiting);
}

void ProjectWizard::done(int result) {
  // Cancelling, and finishing without a submit function, take the usual way; for an accepted
  // result QWizard::done validates the current page itself.
  if (result != QDialog::Accepted || !m_submit) return QWizard::done(result);
  // The check has to come before the hand-over, since the schedule page's validatePage is what
  // writes the input into the definition.
  if (m_waiting || !validateCurrentPage()) return;
  // Set before m_submit is called: if the answer came within that call, setting it afterwards
  // would leave the wizard waiting with nothing to end it.
  SetWaiting(true);
  m_submit();
}

void ProjectWizard::Submitted() {
  SetWaiting(false);
  // Goes past QWizard::done, which would validate the page and so write the definition a second
  // time after it has been sent.
  QDialog::done(QDialog::Accepted);
}

void ProjectWizard::Refused(int32_t warningCode, const QString& reason) {
  // Has to come before the moves below: it switches on the page shown now, and after a back() that
  // would be a different page, leaving this one disabled. A disabled edit could not take the focus
  // either.
  SetWaiting(false);
  Tell(this, reason);
  // The wanted page's number is also its id, and the wizard steps back until it gets there: from
  // the schedule, 4, to the download page, 2, takes two steps. A target that is not lower than the
  // current page leaves the user where they are.
  const int target = static_cast<int>(PageOfRefusal(warningCode));
  while (currentId() > target) back();
  if (target == static_cast<int>(WizardPage::kDownload)) {
    m_downloadPage->UrlEdit()->setFocus();
    m_downloadPage->UrlEdit()->selectAll();
  } else if (target == static_cast<int>(WizardPage::kName) && m_namePage->NameEdit()->isEnabled()) {
    m_namePage->NameEdit()->setFocus();
    m_namePage->NameEdit()->selectAll();
  }
}

}  // namespace vorn::brennick
