// The keypad of the servers list's port cells and the "Ports" dialog,
// offscreen: keys type into the cell, a cleared cell stores 0, and the
// dialog's ranges (ports 1..65000, spins 1..32767).
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QtTest>

#include "admin/logic/keypad.h"
#include "admin/windows/keypad.h"
#include "admin/windows/ports_dialog.h"
#include "admin/windows/servers_dialog.h"
#include "window_test_util.h"

using namespace window_test;

// Qt Test runs each private slot as a test, with init before and cleanup after it, so every test
// starts with an empty-handed new Recorder and no message carries over.
class KeypadFlows : public QObject {
  Q_OBJECT

  std::unique_ptr<Recorder> m_recorder;

  // Starts editing the port cell of the first row; the cell's edit.
  static vorn::brennick::PortEdit* EditPortCell(vorn::brennick::ServersListDialog& dialog) {
    QTreeWidget* list = dialog.List();
    // Column 1 holds the port. The editor exists only while the cell is being edited, so it is
    // looked up after editItem, and callers check the result for null.
    list->setCurrentItem(list->topLevelItem(0), 1);
    list->editItem(list->topLevelItem(0), 1);
    return list->findChild<vorn::brennick::PortEdit*>();
  }

  // Ends the cell's editing as Enter does.
  static void Commit(vorn::brennick::PortEdit* edit) { QTest::keyClick(edit, Qt::Key_Return); }

 private slots:
  void init() { m_recorder = std::make_unique<Recorder>(); }
  void cleanup() { m_recorder.reset(); }

  void keysTypeIntoThePortCellAndAClearedCellStoresZero() {
    vorn_test::TempFolder folder("brennick-keypad");
    vorn::brennick::ServersListDialog dialog({{"search.example", 1050}}, folder.Path());
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog, kWaitMs));

    vorn::brennick::PortEdit* edit = EditPortCell(dialog);
    QVERIFY(edit != nullptr);
    QCOMPARE(edit->text(), QString("1050"));
    vorn::brennick::Keypad* pad = edit->Pad();
    WAIT_VERIFY(pad->isVisible());
    // The pad's top left corner lies on the edit's bottom left corner; both are mapped to the
    // screen because the two widgets have their own coordinates.
    QCOMPARE(pad->mapToGlobal(QPoint(0, 0)), edit->mapToGlobal(QPoint(0, edit->height())));
    // The pad must leave the focus with the edit: an item view's standard delegate closes its
    // editor when the focus goes elsewhere.
    QVERIFY(!pad->hasFocus());
    // Clicks on the faces: backspace twice, then 8, 9.
    for (int key : {vorn::brennick::kBackspaceKey, vorn::brennick::kBackspaceKey, 8, 9})
      QTest::mouseClick(pad, Qt::LeftButton, {}, pad->KeyRect(key).center());
    // 1050 loses two digits to become 10, then gains 8 and 9.
    QCOMPARE(edit->text(), QString("1089"));
    // Press and release are sent apart so that the held key can be checked and pictured. This
    // click also types the 3 that makes 1089 into 10893.
    QTest::mousePress(pad, Qt::LeftButton, {}, pad->KeyRect(3).center());
    QCOMPARE(pad->PressedKey(), 3);
    Shoot(pad, "keypad");
    Shoot(&dialog, "servers-list-keypad");
    QTest::mouseRelease(pad, Qt::LeftButton, {}, pad->KeyRect(3).center());
    QCOMPARE(pad->PressedKey(), int(vorn::brennick::kNoKey));
    // Outside every key nothing happens.
    QTest::mouseClick(pad, Qt::LeftButton, {}, QPoint(1, 1));  // the border
    QCOMPARE(edit->text(), QString("10893"));
    // Five presses empty the five digits of 10893; the sixth, below, meets an empty edit.
    for (int i = 0; i < 5; ++i) pad->PressKey(vorn::brennick::kBackspaceKey);
    pad->PressKey(vorn::brennick::kBackspaceKey);  // on an empty edit: stays empty
    QCOMPARE(edit->text(), QString());
    pad->PressKey(8);
    pad->PressKey(0);
    Commit(edit);
    // The cell shows the port with a leading blank, while the edit holds the bare digits.
    WAIT_COMPARE(dialog.List()->topLevelItem(0)->text(1), QString(" 80"));  // committed after the key
    // The old editor may outlive the commit for a moment. Waiting until it is gone keeps the next
    // EditPortCell from finding it instead of the new one.
    WAIT_VERIFY(dialog.List()->findChild<vorn::brennick::PortEdit*>() == nullptr);

    // A cleared cell stores 0.
    edit = EditPortCell(dialog);
    QVERIFY(edit != nullptr);
    edit->clear();
    Commit(edit);
    WAIT_COMPARE(dialog.List()->topLevelItem(0)->text(1), QString(" 0"));
    // The displayed text and the stored row are checked separately, since either could be right
    // without the other.
    QCOMPARE(dialog.Rows().front().port, 0);
  }

  // "Add Server" stands against the list's edge, with its top, as large as
  // its content (no empty area), and follows the list when it moves.
  void addServerStandsBesideTheListAndFollowsIt() {
    vorn_test::TempFolder folder("brennick-placement");
    vorn::brennick::ServersListDialog dialog({{"search.example", 1050}}, folder.Path());
    dialog.move(10, 20);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, kWaitMs));
    QTest::mouseClick(dialog.AddButton(), Qt::LeftButton);
    vorn::brennick::AddServerDialog* add = dialog.AddDialog();
    QVERIFY(add != nullptr && add->isVisible());
    const auto besideTheList = [&] {
      const QRect list = dialog.frameGeometry();
      const QRect added = add->frameGeometry();
      // Side 0 is right of the list, side 1 left of it. Left plus width is the first column past
      // the frame: a list at 10, 300 wide, needs the dialog at 310. QRect::right() would give 309.
      const bool right = dialog.AddDialogSide() == 0 && added.left() == list.left() + list.width();
      const bool left = dialog.AddDialogSide() == 1 && added.left() + added.width() == list.left();
      return (right || left) && added.top() == list.top() && add->size() == add->sizeHint();
    };
    // Window positions can settle after the show or move call returns, so the placement is polled.
    WAIT_VERIFY(besideTheList());
    QVERIFY(add->height() < dialog.height());
    Shoot(add, "add-server-dialog-fitted");
    dialog.move(dialog.pos() + QPoint(15, 25));
    WAIT_VERIFY(besideTheList());
  }

  void portsDialogTakes1To65000WithSpinsTo32767() {
    vorn::brennick::PortsDialog dialog(40000, 8932);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog, kWaitMs));
    QCOMPARE(dialog.AdminEdit()->text(), QString("40000"));
    // 40000 is a valid port but beyond the spin's maximum, so the spin stops at 32767 while the
    // edit keeps 40000. The clamped value must not flow back into the edit.
    QCOMPARE(dialog.AdminSpin()->value(), 32767);
    QCOMPARE(dialog.AdminSpin()->maximum(), 32767);
    QCOMPARE(dialog.QuerySpin()->value(), 8932);
    Shoot(&dialog, "ports-dialog");
    dialog.QuerySpin()->stepUp();
    QCOMPARE(dialog.QueryEdit()->text(), QString("8933"));

    for (const char* refused : {"65001", "0", ""}) {
      dialog.AdminEdit()->setText(refused);
      dialog.accept();
      // Rejected is also a dialog's result before it has finished, so only the visibility check
      // below shows that accept left it open.
      QCOMPARE(dialog.result(), int(QDialog::Rejected));
      QVERIFY(dialog.isVisible());
    }
    // One message for each of the three refused texts: above the range, below it, and empty.
    QCOMPARE(m_recorder->told, QStringList(3, "Please enter an integer between 1 and 65000."));
    dialog.AdminEdit()->setText("65000");
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.AdminPort(), 65000);
    QCOMPARE(dialog.QueryPort(), 8933);
  }
};

// Registration passes a factory, not an object, so a KeypadFlows is built only when the lambda is
// called.
static RegisterFlows registerKeypad("KeypadFlows", [] { return new KeypadFlows; });

#include "keypad_flow.moc"
