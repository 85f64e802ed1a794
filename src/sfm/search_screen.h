#pragma once
// VornSearchScreen: one search screen of a form set. Itself a control, it
// holds an ordered array of child controls and the look of its exported
// page (background picture, web-theme override, style sheet).
//
// Form-set sections: the screen's own section ("Screen <n>") holds the
// common control keys (Control Type "Screen", no Field keys), then
// "Background Picture" [""], "Override WebTheme" [NO], "CSS File"
// ["Default"], "Controls Number" [0]; child j (from 0) has the section
// "<screen section> Control <j>".
//
// A screen owns its children; the form set (not owned) owns the screen.
#include <memory>
#include <string>
#include <vector>

#include "sfm/search_control.h"

namespace vorn::calvora {

class VornSearchButton;

// Children beyond this many are not read from a file (a corrupt count must
// not make the loader loop for long).
inline constexpr int kMaxScreenControls = 4096;

// Property numbers of the screen, after the common ones.
inline constexpr int kPropBackgroundPicture = 21;
inline constexpr int kPropOverrideWebTheme = 22;
inline constexpr int kPropCSSFile = 23;

class VornSearchScreen : public VornSearchControl {
 public:
  // The designer draws a screen this far right and down of its host's origin.
  static constexpr int kDesignOffset = 10;

  VornSearchScreen();
  // As the default-screen wizard makes it: Left 0, Top 0, Visible,
  // Foreground 0, both alignments 0, Field 0, Direction 2.
  VornSearchScreen(VornFileSFM* formSet, const std::string& id, int width, int height, uint32_t background,
                   const std::string& webFont, const std::string& font, int fontSize, const std::string& text,
                   const std::string& backgroundPicture);
  // Copies the control fields and the page look, clones every child; no
  // form set, no selection.
  VornSearchScreen(const VornSearchScreen& other);
  ~VornSearchScreen() override;

  bool IsRightToLeft() const override;
  int CanSearch() override { return 1; }
  int CreateWnd(WindowHost* host, int live) override;
  void DestroyWnd() override;
  std::unique_ptr<VornSearchControl> Clone() const override;
  void OnMoved(const Rect& oldRect) override;
  void Draw(Painter& painter) override;
  const PropertyTable& GetPropertyTable() const override { return Properties(); }
  VornFileSFM* GetFormSet() const override { return m_formSet; }

  // Section-wise save and load (see the file comment). Save stops at the
  // first failure; Load never leaves a half-loaded screen: on failure the
  // former children and background picture come back.
  int Save(INIWorker& worker, const std::string& section) const;
  int Load(INIWorker& worker, const std::string& section);
  // After a failed Load: the screen or control at fault (its section and
  // ID) and why, in words for the user.
  const std::string& GetLoadError() const { return m_loadError; }
  using VornSearchControl::Load;
  using VornSearchControl::Save;

  void SetFormSet(VornFileSFM* formSet) { m_formSet = formSet; }

  // ---- Children
  int GetControlCount() const { return static_cast<int>(m_children.size()); }
  // Inserts at position, or appends when the position is out of range.
  void InsertControl(std::unique_ptr<VornSearchControl> control, int position);
  // Puts the control at index and returns the one that was there (null and
  // the control dropped for an index out of range).
  std::unique_ptr<VornSearchControl> ReplaceControl(std::unique_ptr<VornSearchControl> control, int index);
  VornSearchControl* GetControl(int index) const;
  VornSearchControl* FindControl(const std::string& name) const;
  int FindControlIndex(const std::string& name) const;
  int IndexOfControl(const VornSearchControl* control) const;

  // ---- Page look
  // The stored path (relative to the look file's folder when the form set
  // has a look file).
  const std::string& GetBackgroundPicture() const { return m_backgroundPicture; }
  // The absolute path of the background picture (empty when none).
  std::string GetBackgroundPicturePath() const;
  // Stores the path relative to the look file when there is one.
  void SetBackgroundPicture(const std::string& path);
  const std::string& GetCSSFile() const { return m_cssFile; }
  void SetCSSFile(const std::string& file) { m_cssFile = file; }
  int IsOverrideWebTheme() const { return m_overrideWebTheme; }
  void SetOverrideWebTheme(int on) { m_overrideWebTheme = on ? 1 : 0; }

  // ---- Designer and live window
  VornSearchControl* GetSelectedControl() const { return m_selected; }
  void SelectControl(VornSearchControl* control);
  void OnControlMoved(VornSearchControl* control, const Rect& oldRect);
  void Redraw();
  void InvalidateArea(const Rect& rect);
  void InvalidateControl(VornSearchControl* control);
  // Makes the button the default one: every other button loses Default.
  void SetDefaultButton(VornSearchButton* button);
  // Live mode: presses the first button whose Default is set.
  void PressDefaultButton();
  // Live mode: moves the keyboard focus to the next (+1) or previous (-1)
  // child that can take it.
  void MoveFocus(int step);
  int Show();
  int Close();
  WindowHost* GetHost() const { return m_host; }
  // Marks that a previous-searches list is on the screen.
  void SetHasPreviousSearches(int on) { m_hasPrevSearches = on; }
  int HasPreviousSearches() const { return m_hasPrevSearches; }

 private:
  static const PropertyTable& Properties();
  static int SetCommonAndRedraw(VornSearchControl& control, const VornProperty& property);
  // Width or Height, redrawn before and after.
  int Resize(const VornProperty& property);

  std::string m_backgroundPicture;
  std::string m_cssFile;
  std::string m_loadError;
  int m_overrideWebTheme = 0;
  VornFileSFM* m_formSet = nullptr;
  std::vector<std::unique_ptr<VornSearchControl>> m_children;
  VornSearchControl* m_selected = nullptr;
  WindowHost* m_host = nullptr;
  int m_hasPrevSearches = 0;
};

// The screen a control belongs to: the control itself when it is a screen,
// else its parent (null for a loose control).
VornSearchScreen* ScreenOf(const VornSearchControl* control);

}  // namespace vorn::calvora
