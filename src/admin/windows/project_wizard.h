#pragma once
// The project wizard: five pages (name, search fields, download
// parameters, advanced download parameters, schedule) over one project
// definition. Nothing is sent from here: Finish writes every page into the
// definition, and the projects window sends it as ADDB. Editing a project,
// every field the user left as it was opened goes back with the bytes the
// server sent, and the settings no page shows (DPTH, TIME) pass through. Cancel leaves the
// definition as it was. A search field's name and tag path go back with
// the server's bytes too while they are shown as opened, beside fields
// added, moved or changed; a field list that ends as it was opened is no
// change (no update queued). A new project needs a search field; an edited
// one the server sent without fields may stay without. With a submit hook the wizard stays open after
// Finish until the server's answer: a refusal brings it back to the page
// at fault with every input kept.
#include <QDialog>
#include <QWizard>
#include <QTime>
#include <QWizardPage>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "message/db_definition.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QStackedWidget;
class QTimeEdit;

namespace vorn::brennick {

// "Field Properties": one search field's name and tag path. Name and
// TagPath give a text left as it was opened as it is, a typed one trimmed.
class FieldPropertiesDialog : public QDialog {
  Q_OBJECT
 public:
  FieldPropertiesDialog(const QString& name, const QString& tagPath, QWidget* parent = nullptr);
  QString Name() const;
  QString TagPath() const;
  QLineEdit* NameEdit() const { return m_name; }
  QLineEdit* TagEdit() const { return m_tag; }
  void accept() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QString m_openedName;
  QString m_openedTag;
  QLineEdit* m_name;
  QLineEdit* m_tag;
};

class ProjectNamePage : public QWizardPage {
  Q_OBJECT
 public:
  ProjectNamePage(const vorn::message::CDBDefinitionType& definition, bool editMode,
                  std::vector<std::string> existing);
  bool isComplete() const override;
  bool validatePage() override;
  QString Name() const;
  QLineEdit* NameEdit() const { return m_name; }

 private:
  bool m_editMode;
  std::vector<std::string> m_existing;
  QLineEdit* m_name;
};

class FieldsPage : public QWizardPage {
  Q_OBJECT
 public:
  FieldsPage(const vorn::message::CDBDefinitionType& definition, bool editMode);
  void initializePage() override;
  bool isComplete() const override;
  // Whether the list differs from the one opened (a new project's: empty),
  // each field by its bytes.
  bool Changed() const;
  void WriteBack(vorn::message::CDBDefinitionType& definition) const;

  QListWidget* Predefined() const { return m_predefined; }
  QListWidget* Selected() const { return m_selected; }
  QPushButton* AddButton() const { return m_add; }
  QPushButton* UpButton() const { return m_up; }
  QPushButton* DownButton() const { return m_down; }
  QPushButton* PropertiesButton() const { return m_properties; }
  QPushButton* NewButton() const { return m_new; }
  QPushButton* DeleteButton() const { return m_delete; }
  // The field dialog that New or Properties has open (tests fill it in).
  FieldPropertiesDialog* FieldDialog() const { return m_fieldDialog; }

 private:
  void OnAdd();
  void OnMove(int by);
  void OnNew();
  void OnProperties();
  void OnDelete();
  void ListEdited();
  // The listed fields as they go to the server: name and tag path, each
  // with the bytes it was opened with while it is shown unchanged.
  std::vector<std::pair<std::string, std::string>> Listed() const;
  int SelectedIndexOf(const std::string& name) const;

  QListWidget* m_predefined;
  QListWidget* m_selected;
  QPushButton* m_add;
  QPushButton* m_up;
  QPushButton* m_down;
  QPushButton* m_properties;
  QPushButton* m_new;
  QPushButton* m_delete;
  FieldPropertiesDialog* m_fieldDialog = nullptr;
  bool m_editMode;
  std::vector<std::pair<std::string, std::string>> m_opened;
};

class DownloadPage : public QWizardPage {
  Q_OBJECT
 public:
  DownloadPage(const vorn::message::CDBDefinitionType& definition, bool editMode);
  bool isComplete() const override;
  bool validatePage() override;
  void WriteBack(vorn::message::CDBDefinitionType& definition) const;
  QString UrlAtOpening() const { return m_urlAtOpening; }
  QString Url() const;

  enum Limit { kDiskSpace = 0, kFilesSize, kMinutes, kFileCount, kLimitCount };
  QLineEdit* UrlEdit() const { return m_url; }
  QSpinBox* DepthBox() const { return m_depth; }
  QCheckBox* StayWithin() const { return m_stayWithin; }
  QCheckBox* LimitBox(Limit limit) const { return m_limitOn[limit]; }
  QLineEdit* LimitEdit(Limit limit) const { return m_limitText[limit]; }

 private:
  bool m_editMode;
  QLineEdit* m_url;
  QSpinBox* m_depth;
  QCheckBox* m_stayWithin;
  QCheckBox* m_limitOn[kLimitCount];
  QLineEdit* m_limitText[kLimitCount];
  int32_t m_limits[kLimitCount] = {};
  QString m_urlAtOpening;
};

class AdvancedPage : public QWizardPage {
  Q_OBJECT
 public:
  AdvancedPage(const vorn::message::CDBDefinitionType& definition, bool editMode);
  void WriteBack(vorn::message::CDBDefinitionType& definition) const;

  QLineEdit* UserEdit() const { return m_user; }
  QLineEdit* PasswordEdit() const { return m_password; }
  QSpinBox* RetriesBox() const { return m_retries; }
  QCheckBox* RobotsBox() const { return m_robots; }
  QLineEdit* ExcludeEdit() const { return m_exclude; }
  QLineEdit* IncludeEdit() const { return m_include; }

 private:
  bool m_editMode;
  QLineEdit* m_user;
  QLineEdit* m_password;
  QSpinBox* m_retries;
  QCheckBox* m_robots;
  QLineEdit* m_exclude;
  QLineEdit* m_include;
};

class ProjectWizard;

class SchedulerPage : public QWizardPage {
  Q_OBJECT
 public:
  SchedulerPage(const vorn::message::CDBDefinitionType& definition, bool editMode, ProjectWizard* wizard);
  void initializePage() override;
  bool validatePage() override;

  QComboBox* Choice() const { return m_choice; }
  QTimeEdit* TimeEdit() const { return m_time; }
  QSpinBox* DayBox() const { return m_day; }
  QCheckBox* MonthBox(int month) const { return m_months[month]; }
  QCheckBox* WeekdayBox(int day) const { return m_weekdays[day]; }
  QLabel* UpdateNote() const { return m_note; }

 private:
  // What the page shows: an edit whose schedule is shown as it was opened
  // sends the schedule it was given.
  struct ShownSchedule {
    int choice;
    QTime time;
    int day;
    int32_t months;
    int32_t weekdays;
    bool operator==(const ShownSchedule&) const = default;
  };
  ShownSchedule Shown() const;
  void OnChoice(int index);
  void OnMonthsChanged();
  int32_t MonthMask() const;
  int32_t WeekdayMask() const;

  ProjectWizard* m_wizard;
  bool m_editMode;
  QLabel* m_note;
  QComboBox* m_choice;
  QLabel* m_atLabel;
  QTimeEdit* m_time;
  QStackedWidget* m_panels;
  QSpinBox* m_day;
  QCheckBox* m_months[12];
  QCheckBox* m_weekdays[7];
  ShownSchedule m_opened{};
};

class ProjectWizard : public QWizard {
  Q_OBJECT
 public:
  // editMode: the definition came from the server (INFR); the name is
  // neither checked nor written back. `existing`: the names of the
  // server's projects, for a new project's name check.
  ProjectWizard(std::unique_ptr<vorn::message::CDBDefinitionType> definition, bool editMode,
                std::vector<std::string> existing, QWidget* parent = nullptr);

  const vorn::message::CDBDefinitionType& Definition() const { return *m_definition; }

  ProjectNamePage* NamePage() const { return m_namePage; }
  FieldsPage* Fields() const { return m_fieldsPage; }
  DownloadPage* Download() const { return m_downloadPage; }
  AdvancedPage* Advanced() const { return m_advancedPage; }
  SchedulerPage* Scheduler() const { return m_schedulerPage; }

  // Whether Finish should queue an update (UPDT).
  int32_t UpdateFlag() const;

  // Finish (every page checked and written into the definition) calls the
  // hook instead of closing; the wizard waits, its buttons off, for
  // Submitted or Refused. Without a hook Finish closes it.
  void SetSubmitHook(std::function<void()> submit) { m_submit = std::move(submit); }
  bool Waiting() const { return m_waiting; }
  // The definition was taken: the wizard closes, accepted.
  void Submitted();
  // The definition was refused (a WRNG code, or -1 when no answer came): the
  // reason in a message box, then the page at fault, its field focused.
  void Refused(int32_t warningCode, const QString& reason);
  void done(int result) override;
  // Writes the pages into the definition (the scheduler page has written
  // its values already).
  void WriteBack(const vorn::message::ProjectDefinition& schedule);

 private:
  void SetWaiting(bool waiting);

  std::unique_ptr<vorn::message::CDBDefinitionType> m_definition;
  bool m_editMode;
  std::function<void()> m_submit;
  bool m_waiting = false;
  ProjectNamePage* m_namePage;
  FieldsPage* m_fieldsPage;
  DownloadPage* m_downloadPage;
  AdvancedPage* m_advancedPage;
  SchedulerPage* m_schedulerPage;
};

}  // namespace vorn::brennick
