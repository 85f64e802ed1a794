/*
 * Edits a table of server addresses and ports, with a second window that appends to it. The tree's
 * items are the working copy: editing in place, dragging, adding and removing change the items
 * alone, and Rows reads them back in the order shown. accept replaces m_servers with those rows
 * and writes them out; reject compares them with m_backup, taken at construction, before it lets
 * changes go. The add window is made on first use and then shown and hidden again. It calls Listed
 * before AppendRow, and its position is worked out anew when the list window moves.
 */
#include "admin/windows/servers_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "admin/logic/dialog_placement.h"
#include "admin/logic/numbers.h"
#include "admin/windows/help_key.h"
#include "admin/windows/keypad.h"
#include "admin/windows/prompts.h"
#include "admin/windows/status_icons.h"
#include "desktop/fitting_title.h"

namespace vorn::brennick {

namespace {

// The numbers must match the order of the texts in MakeRow and of the header labels, since the
// delegates and Rows pick cells by them.
enum Column { kServerColumn = 0, kPortColumn = 1 };

// Port cells are edited in place with the keypad below them. The cell
// stores the typed port; a text without digits (a cleared cell) or a number
// outside 1..65535 stores 0.
class PortDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override {
    return new PortEdit(parent);
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    // Both casts in this class rest on createEditor handing out an editor that is a QLineEdit.
    auto* edit = static_cast<QLineEdit*>(editor);
    edit->setText(index.data().toString().trimmed());
    edit->selectAll();
    edit->end(false);
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    const int port = PortFromText(static_cast<QLineEdit*>(editor)->text().toStdString());
    // Keeps the leading space that MakeRow gives the port; setEditorData trims it off again before
    // the next edit.
    model->setData(index, QString(" %1").arg(port));
  }
};

// Addresses may not be emptied in place.
class AddressDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    // The base delegate's editor for a text cell is a QLineEdit, which this cast relies on. An
    // entry of blanks trims to nothing, so the model is not touched and the old address stays.
    const QString text = static_cast<QLineEdit*>(editor)->text().trimmed();
    if (!text.isEmpty()) model->setData(index, text);
  }
};

// The row has no owner until the caller adds it to the tree. Port 8000 becomes the cell text "
// 8000".
QTreeWidgetItem* MakeRow(const QString& address, int port) {
  auto* item = new QTreeWidgetItem({address, QString(" %1").arg(port)});
  // Rows move by dragging; nothing is dropped into a row.
  item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable | Qt::ItemIsDragEnabled);
  item->setIcon(kServerColumn, ClientIcon());
  return item;
}

}  // namespace

AddServerDialog::AddServerDialog(ServersListDialog* list) : QDialog(list), m_list(list) {
  vorn::desktop::SetFittingTitle(this, "Add Server");
  AddHelpKey(this, HelpTopic::kServers);
  m_nameMode = new QRadioButton("&Name");
  m_addressMode = new QRadioButton("&IP");
  m_name = new QLineEdit;
  auto* addressRow = new QHBoxLayout;
  for (int i = 0; i < 4; ++i) {
    m_address[i] = new QSpinBox;
    m_address[i]->setRange(0, 255);
    addressRow->addWidget(m_address[i]);
    if (i < 3) addressRow->addWidget(new QLabel("."));
  }
  m_port = new QSpinBox;
  m_port->setRange(kLowestPort, kHighestPort);
  m_add = new QPushButton("&Add");
  auto* reset = new QPushButton("&Reset");
  auto* close = new QPushButton("&Close");

  auto* grid = new QGridLayout;
  grid->addWidget(m_nameMode, 0, 0);
  grid->addWidget(m_name, 0, 1);
  grid->addWidget(m_addressMode, 1, 0);
  grid->addLayout(addressRow, 1, 1);
  auto* portLabel = new QLabel("&Port:");
  portLabel->setBuddy(m_port);
  grid->addWidget(portLabel, 2, 0);
  grid->addWidget(m_port, 2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(reset);
  buttons->addWidget(m_add);
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(buttons);
  // As large as its content: the list's height left an empty area.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // One connection covers both modes: the two radio buttons share a parent and exclude each other,
  // so choosing IP also toggles Name.
  connect(m_nameMode, &QRadioButton::toggled, this, &AddServerDialog::OnModeChanged);
  connect(m_add, &QPushButton::clicked, this, &AddServerDialog::OnAdd);
  connect(reset, &QPushButton::clicked, this, &AddServerDialog::Reset);
  // Closing only hides the window, so the values typed so far are still there when the list shows
  // it again.
  connect(close, &QPushButton::clicked, this, &QDialog::hide);
  m_add->setDefault(true);
  // Must come after the connection above: checking the button fires toggled, and OnModeChanged
  // then disables the four address boxes for the starting mode.
  m_nameMode->setChecked(true);
  Reset();
}

// Clears the values but leaves the chosen mode as it is.
void AddServerDialog::Reset() {
  m_name->clear();
  m_port->setValue(kDefaultServerPort);
  for (QSpinBox* part : m_address) part->setValue(0);
  m_name->setFocus();
}

void AddServerDialog::OnModeChanged() {
  const bool byName = m_nameMode->isChecked();
  m_name->setEnabled(byName);
  for (QSpinBox* part : m_address) part->setEnabled(!byName);
}

QString AddServerDialog::ServerText() const {
  if (m_nameMode->isChecked()) return m_name->text().trimmed();
  return QString("%1.%2.%3.%4")
      .arg(m_address[0]->value())
      .arg(m_address[1]->value())
      .arg(m_address[2]->value())
      .arg(m_address[3]->value());
}

void AddServerDialog::OnAdd() {
  const QString server = ServerText();
  if (server.isEmpty()) {
    Tell(this, "Fill in the name for the server, please");
    m_name->setFocus();
    return;
  }
  // The port is not part of the comparison, so a listed server is refused even when another port
  // is set.
  if (m_list->Listed(server)) {
    Tell(this, "The server name is already in the list");
    return;
  }
  // The window stays open after adding, ready for the next server.
  m_list->AppendRow(server, m_port->value());
  m_name->setFocus();
}

// m_backup is copied from m_servers, not from the parameter, which has been moved from by then.
// This needs the header to declare m_servers before m_backup, because members are initialised in
// declaration order.
ServersListDialog::ServersListDialog(std::vector<ServerHandle> servers, std::string folder, QWidget* parent)
    : QDialog(parent), m_servers(std::move(servers)), m_backup(m_servers), m_folder(std::move(folder)) {
  vorn::desktop::SetFittingTitle(this, "List of Servers");
  AddHelpKey(this, HelpTopic::kServers);
  setWindowIcon(ClientIcon());
  m_list = new QTreeWidget;
  m_list->setHeaderLabels({"Server", "Port"});
  m_list->setRootIsDecorated(false);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  m_list->setDragDropMode(QAbstractItemView::InternalMove);
  m_list->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  // A view does not take ownership of its delegates, so the list is made their parent to have them
  // deleted with it.
  m_list->setItemDelegateForColumn(kServerColumn, new AddressDelegate(m_list));
  m_list->setItemDelegateForColumn(kPortColumn, new PortDelegate(m_list));
  m_list->setContextMenuPolicy(Qt::CustomContextMenu);
  // The root accepts drops and the rows do not, so a dragged row can land between others but never
  // become a child of one. Rows reads top-level items only and would miss a nested row.
  m_list->invisibleRootItem()->setFlags(Qt::ItemIsEnabled | Qt::ItemIsDropEnabled);
  for (const ServerHandle& server : m_servers) {
    m_list->addTopLevelItem(MakeRow(QString::fromStdString(server.address), server.port));
  }
  if (m_list->topLevelItemCount() > 0) m_list->setCurrentItem(m_list->topLevelItem(0));
  m_list->header()->resizeSection(kServerColumn, 260);

  m_remove = new QPushButton("&Remove");
  m_addButton = new QPushButton("&Add");
  auto* ok = new QPushButton("OK");
  auto* cancel = new QPushButton("Cancel");
  ok->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(m_remove);
  buttons->addWidget(m_addButton);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list);
  layout->addLayout(buttons);
  resize(420, 300);

  connect(m_remove, &QPushButton::clicked, this, &ServersListDialog::OnRemove);
  connect(m_addButton, &QPushButton::clicked, this, &ServersListDialog::OnAdd);
  connect(ok, &QPushButton::clicked, this, &ServersListDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &ServersListDialog::reject);
  connect(m_list, &QWidget::customContextMenuRequested, this, &ServersListDialog::OnContextMenu);
}

// Checks the rows as they stand now, so servers added or edited since the window opened count
// before anything is saved.
bool ServersListDialog::Listed(const QString& address) const {
  return AddressListed(Rows(), address.toStdString());
}

// Adds at the end without a check of its own; the add window asks Listed first.
void ServersListDialog::AppendRow(const QString& address, int port) {
  m_list->addTopLevelItem(MakeRow(address, port));
}

// Follows the order on the screen, so dragging a row also changes its place in the saved list.
std::vector<ServerHandle> ServersListDialog::Rows() const {
  std::vector<ServerHandle> rows;
  for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = m_list->topLevelItem(i);
    int64_t port = 0;
    ParseLeadingNumber(item->text(kPortColumn).toStdString(), port);
    rows.push_back({item->text(kServerColumn).toStdString(), static_cast<int32_t>(port)});
  }
  return rows;
}

void ServersListDialog::OnRemove() {
  QTreeWidgetItem* item = m_list->currentItem();
  // A row can be current without being selected, hence both tests.
  if (item == nullptr || !item->isSelected()) {
    Tell(this, "Please select an item");
    return;
  }
  // The index has to be read before the delete, which takes the row out of the tree. accept sets
  // m_selected again from the selection at that time.
  m_selected = m_list->indexOfTopLevelItem(item);
  delete item;
}

void ServersListDialog::OnAdd() {
  if (m_addDialog == nullptr) m_addDialog = new AddServerDialog(this);
  m_addDialog->show();
  // Placed after show, because the frame's size, which the placement uses, is known only once the
  // window system has framed the window.
  PlaceAddDialog();
  m_addDialog->raise();
  m_addDialog->NameEdit()->setFocus();
}

void ServersListDialog::PlaceAddDialog() {
  if (m_addDialog == nullptr) return;
  // Frames included: the two windows stand edge to edge on the screen.
  const QRect list = frameGeometry();
  const QRect screen = this->screen() != nullptr ? this->screen()->availableGeometry() : QRect(0, 0, 1 << 20, 1 << 20);
  const int width = m_addDialog->frameGeometry().width();
  // The qualifier reaches the free function that this method's own name hides. Positions are
  // counted from the left edge of the screen's available area: with an area starting at 1920, a
  // list at 2000 is passed as 80, and a returned left of 500 puts the window at 2420.
  const AddDialogPlacement placed = brennick::PlaceAddDialog(m_addSide, list.left() - screen.left(),
                                                             list.left() - screen.left() + list.width(), width,
                                                             screen.width());
  // Stored before the list is moved: the move leads through moveEvent back into this method, which
  // must then start from the new side.
  m_addSide = placed.side;
  if (placed.listShift != 0) move(pos() + QPoint(placed.listShift, 0));
  m_addDialog->move(screen.left() + placed.left, frameGeometry().top());
}

void ServersListDialog::moveEvent(QMoveEvent* event) {
  QDialog::moveEvent(event);
  // A hidden add window is left alone; OnAdd places it when it is shown again.
  if (m_addDialog != nullptr && m_addDialog->isVisible()) PlaceAddDialog();
}

void ServersListDialog::OnContextMenu(const QPoint& at) {
  QTreeWidgetItem* item = m_list->itemAt(at);
  if (item == nullptr) return;
  QMenu menu(this);
  QAction* remove = menu.addAction("Delete item");
  QAction* edit = menu.addAction("Edit item");
  // exec returns null when the menu is dismissed, and then neither branch below runs. Only one of
  // them can match, so a deleted item is never edited.
  QAction* chosen = menu.exec(m_list->viewport()->mapToGlobal(at - QPoint(0, 3)));
  if (chosen == remove) delete item;
  if (chosen == edit) m_list->editItem(item, kServerColumn);
}

void ServersListDialog::accept() {
  const QList<QTreeWidgetItem*> selected = m_list->selectedItems();
  // The index counts top-level rows just as Rows does, so it points into the new m_servers; with
  // nothing selected it is -1.
  m_selected = selected.isEmpty() ? -1 : m_list->indexOfTopLevelItem(selected.first());
  m_servers = Rows();
  // The new list is used even when the file cannot be written.
  if (!SaveServersFile(m_folder, m_servers)) Tell(this, "Cannot update the list of servers, file may be corrupted");
  if (m_addDialog != nullptr) m_addDialog->hide();
  QDialog::accept();
}

// Returning without the base call keeps the window open. Escape and the title bar's close button
// end here too, so they ask the same question. Unchanged rows close without asking.
void ServersListDialog::reject() {
  if (!SameServers(Rows(), m_backup) && !Ask(this, "Are you sure you want to discard all changes?")) return;
  if (m_addDialog != nullptr) m_addDialog->hide();
  QDialog::reject();
}

}  // namespace vorn::brennick
