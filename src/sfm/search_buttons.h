#pragma once
// The buttons of a search screen. VornSearchButton carries a web action
// (what the exported page's button does: search, reset, dictionary,
// proximity assistant, open a URL) and a Press script that a live screen
// runs; VornSearchBitmapButton shows pictures instead of a caption.
//
// Keys after the common ones: "Script for Press" (array), "Default" [NO],
// "WebAction", "URL String" [""], "Dict Field Number", "Field number" [-1],
// "Control string id" [""]; a bitmap button then "Normal Picture",
// "Pressed Picture", "Focused Picture", "Disabled Picture", "FlyBy Picture"
// [""] and "Stretch" [NO].
#include <array>
#include <memory>
#include <string>

#include "sfm/screen_script.h"
#include "sfm/search_control.h"
#include "support/project/web_action.h"

namespace vorn::calvora {

inline constexpr int kPropAction = 21;
inline constexpr int kPropWebAction = 22;
inline constexpr int kPropDefaultButton = 23;
inline constexpr int kPropFirstPicture = 25;  // 25..29: the five pictures
inline constexpr int kPropStretch = 30;

class VornSearchButton : public VornSearchControl {
 public:
  VornSearchButton();
  // Common fields from the bundle (not bound), a copy of the script when
  // given, the web action and the Default flag.
  VornSearchButton(const ControlParams& params, const VornScript* script, const CWebAction& action,
                   int isDefault);
  VornSearchButton(const VornSearchButton& other);
  ~VornSearchButton() override;

  int Load(INIWorker& worker) override;
  int Save(INIWorker& worker) const override;
  int CreateWnd(WindowHost* host, int live) override;
  std::unique_ptr<VornSearchControl> Clone() const override;
  const PropertyTable& GetPropertyTable() const override { return Properties(); }

  // Runs the Press script; a failure is shown to the user once.
  void OnPress();
  // Whether the script of the last press ran to its end (1) or stopped at
  // an error (0); the error is the script's.
  int LastPressRan() const { return m_lastPressRan; }
  void SetDefault(int on);
  int IsDefault() const { return m_default; }
  VornScript& GetScript() { return m_script; }
  const VornScript& GetScript() const { return m_script; }
  const CWebAction& GetWebAction() const { return m_action; }
  void SetWebAction(const CWebAction& action) { m_action = action; }

 protected:
  static const PropertyTable& Properties();

 private:
  VornScript m_script;
  CWebAction m_action;
  int m_lastPressRan = 1;
  int m_default = 0;
};

class VornSearchBitmapButton : public VornSearchButton {
 public:
  static constexpr int kPictures = 5;  // normal, pressed, focused, disabled, fly-by

  VornSearchBitmapButton() = default;
  // The button's part, no pictures.
  explicit VornSearchBitmapButton(const VornSearchButton& button) : VornSearchButton(button) {}
  VornSearchBitmapButton(const VornSearchBitmapButton& other) = default;

  int Load(INIWorker& worker) override;
  int Save(INIWorker& worker) const override;
  int CreateWnd(WindowHost* host, int live) override;
  std::unique_ptr<VornSearchControl> Clone() const override;
  const PropertyTable& GetPropertyTable() const override { return Properties(); }

  // Absolute path of picture index; an empty picture other than the normal
  // one falls back to the normal one; index above 4: empty.
  std::string GetPicturePath(int index) const;
  // Stores the path (relative to the look file when there is one); other
  // indexes are ignored.
  void SetPicture(int index, const std::string& path);
  const std::string& GetStoredPicture(int index) const { return m_pictures[static_cast<size_t>(index)]; }
  int IsStretch() const { return m_stretch; }
  void SetStretch(int on) { m_stretch = on ? 1 : 0; }

 private:
  static const PropertyTable& Properties();
  // The row of picture Index (property kPropFirstPicture + Index).
  template <int Index>
  static PropertyRow PictureRow();

  std::array<std::string, kPictures> m_pictures;
  int m_stretch = 0;
};

// Picture paths of controls: relative to the look file's folder when the
// form set has a look file, else as given; and back.
std::string StorePicturePath(const VornSearchControl& control, const std::string& path);
std::string AbsolutePicturePath(const VornSearchControl& control, const std::string& stored);

}  // namespace vorn::calvora
