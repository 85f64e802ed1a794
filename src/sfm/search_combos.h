#pragma once
// The combo boxes of a search screen: the previous-searches combo (an
// editable box of a field's previous searches), the searches combo (fixed
// searches, each a display text and a query text; exported as a selection
// list) and the action combo (each item runs a script).
//
// Keys after the common ones: "Selection" and "Behaviour" ("Always Open" or
// "Dropdown"), both required; then
//   previous   "Previous Number" (required, 1..20)
//   searches   "Items Number" (required), "Item <i> Display", "Item <i>
//              Search" for i from 1 (a missing search text is the display
//              text)
//   action     "Items Number" (required), "Item <i> Display" and the
//              script "Item <i>" for i from 1
#include <memory>
#include <string>
#include <vector>

#include "sfm/search_control.h"

namespace vorn::calvora {

class VornScript;

inline constexpr int kPropSelection = 21;
inline constexpr int kPropBehaviour = 22;
inline constexpr int kPropComboItems = 23;  // previous: Previous Number
inline constexpr int kPropComboValues = 24;

// Items beyond this many are not read from a file.
inline constexpr int kMaxComboItems = 4096;
inline constexpr int kMaxPreviousNumber = 20;

class VornSearchCombo : public VornSearchControl {
 public:
  enum Behaviour { kAlwaysOpen = 1, kDropdown = 2 };
  enum Kind { kPrevious = 0, kSearches = 1, kAction = 2 };

  VornSearchCombo() = default;
  VornSearchCombo(const VornSearchCombo& other);

  int GetHeight() const override;
  int Load(INIWorker& worker) override;
  int Save(INIWorker& worker) const override;
  int CreateWnd(WindowHost* host, int live) override;
  std::string GetDisplayText() const override { return m_live ? m_text : m_designText; }
  // Design mode: the frame, and for a drop-down combo its closed box.
  void Draw(Painter& painter) override;
  const PropertyTable& GetPropertyTable() const override { return Properties(); }
  virtual int SetText(const std::string& text) {
    (void)text;
    return 0;
  }
  virtual int SelectItem(int index) {
    (void)index;
    return 0;
  }

  virtual Kind GetTypeIndex() const = 0;
  // The number of items (previous: Previous Number).
  virtual int GetItemCount() const = 0;
  // A new combo of another kind with this one's common fields, Selection
  // and Behaviour; null for an unknown kind.
  static std::unique_ptr<VornSearchCombo> ConvertType(int kind, const VornSearchCombo& combo);

  int GetSelection() const { return m_selection; }
  int GetBehaviour() const { return m_behaviour; }
  void SetBehaviour(int behaviour) { m_behaviour = behaviour; }
  int IsEditable() const { return m_editable; }
  const std::string& GetDesignText() const { return m_designText; }
  // The height of the closed box in the designer.
  int GetClosedHeight() const { return m_closedHeight; }

 protected:
  // Items shown in a live box.
  virtual std::vector<std::string> LiveItems() const { return {}; }
  virtual std::string MakeDesignText() const = 0;
  // The selection after a load or a change of the items: -1 when outside.
  void BoundSelection();
  void ComputeClosedHeight();
  // Takes item index's text as the Text (live box first, else `fallback`).
  void TakeItemText(int index, const std::string& fallback);
  static const PropertyTable& Properties();

  int m_selection = -1;
  int m_behaviour = kDropdown;
  int m_editable = 0;
  std::string m_designText;
  int m_closedHeight = 0;
  int m_runningScripts = 0;  // a Type change is refused while an item's script runs

 private:
  // The Type property: this control's place in its screen goes to a new
  // combo of that kind, and this one is deleted. 0 when refused.
  int ChangeKind(int kind);
};

class VornSearchComboPrevious : public VornSearchCombo {
 public:
  VornSearchComboPrevious();
  explicit VornSearchComboPrevious(const VornSearchCombo& other);
  VornSearchComboPrevious(const VornSearchComboPrevious& other) = default;

  int Load(INIWorker& worker) override;
  int Save(INIWorker& worker) const override;
  std::unique_ptr<VornSearchControl> Clone() const override;
  const PropertyTable& GetPropertyTable() const override { return Properties(); }
  int SetText(const std::string& text) override;
  int SelectItem(int index) override;
  int InsertDictionaryWord(int field) override;
  int AcceptsDictionaryWord() const override { return 1; }

  Kind GetTypeIndex() const override { return kPrevious; }
  int GetItemCount() const override { return m_previousNumber; }
  int GetPreviousNumber() const { return m_previousNumber; }

 protected:
  std::string MakeDesignText() const override;

 private:
  static const PropertyTable& Properties();

  int m_previousNumber = 8;
};

class VornSearchComboSearches : public VornSearchCombo {
 public:
  VornSearchComboSearches();
  explicit VornSearchComboSearches(const VornSearchCombo& other);
  VornSearchComboSearches(const VornSearchComboSearches& other) = default;

  int Load(INIWorker& worker) override;
  int Save(INIWorker& worker) const override;
  std::unique_ptr<VornSearchControl> Clone() const override;
  const PropertyTable& GetPropertyTable() const override { return Properties(); }
  int SelectItem(int index) override;

  Kind GetTypeIndex() const override { return kSearches; }
  int GetItemCount() const override { return static_cast<int>(m_display.size()); }
  // Both lists become copies of the texts.
  void SetItems(const std::vector<std::string>& texts);
  // Fewer texts than items: the first search texts change. Otherwise the
  // search list is the texts, and new items show their search text.
  void SetSearchItems(const std::vector<std::string>& texts);
  const std::vector<std::string>& GetDisplayItems() const { return m_display; }
  const std::vector<std::string>& GetSearchItems() const { return m_search; }

 protected:
  std::vector<std::string> LiveItems() const override { return m_display; }
  std::string MakeDesignText() const override;

 private:
  static const PropertyTable& Properties();

  std::vector<std::string> m_display;
  std::vector<std::string> m_search;
};

class VornSearchComboAction : public VornSearchCombo {
 public:
  VornSearchComboAction();
  explicit VornSearchComboAction(const VornSearchCombo& other);
  VornSearchComboAction(const VornSearchComboAction& other);
  ~VornSearchComboAction() override;

  int Load(INIWorker& worker) override;
  int Save(INIWorker& worker) const override;
  std::unique_ptr<VornSearchControl> Clone() const override;
  const PropertyTable& GetPropertyTable() const override { return Properties(); }
  int SelectItem(int index) override;

  Kind GetTypeIndex() const override { return kAction; }
  int GetItemCount() const override { return static_cast<int>(m_scripts.size()); }
  // Fewer texts than items: the first items change. Otherwise the display
  // list is the texts and each new item gets an empty script.
  void SetItems(const std::vector<std::string>& texts);
  // One script per line list; the display list follows the count.
  void SetScripts(const std::vector<std::vector<std::string>>& scripts);
  // Deletes every script and, with the flag, the display texts.
  void ClearItems(int displayToo);
  const std::vector<std::string>& GetDisplayItems() const { return m_display; }
  VornScript* GetItemScript(int index) const;

 protected:
  std::vector<std::string> LiveItems() const override { return m_display; }
  std::string MakeDesignText() const override { return "Action Combo"; }

 private:
  static const PropertyTable& Properties();

  std::vector<std::string> m_display;
  std::vector<std::unique_ptr<VornScript>> m_scripts;
};

}  // namespace vorn::calvora
