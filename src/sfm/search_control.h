#pragma once
// VornSearchControl: the base of every element of a search screen (the
// screen itself and its controls): identity, rectangle, look, text, the
// binding to a search field, help number and writing direction; loading
// from and saving to one section of a form-set file; the property interface
// of the designer; and the hooks through which scripts act on a control.
//
// Form-set section of a control, keys in this order (Save writes them all,
// Load reads them back; "required" keys fail the load when missing):
//   Control Type (the class, GetTypeName), ID (required), Left, Top, Width,
//   Height [0], Visible, Enabled (YES/NO, required), Foreground Color,
//   Background Color ("r g b", required), WebFont, Font [""], Font Size [0],
//   Text [""], Text Horizontal Align, Text Vertical Align [0], then for a
//   control bound to a field (not a screen) Field [0] and Dictionary Field
//   [-1; equal to Field reads as -1], then Help ID [0], Direction [2].
// Each class appends its own keys after these.
//
// Ownership: a control owns its live window and its design frame; a screen
// owns its controls (parent is the screen, not owned). Not thread-safe: a
// form set and everything in it belong to one thread.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "sfm/control_windows.h"
#include "sfm/property_table.h"

class INIWorker;
class VornPropertyArray;

namespace vorn::calvora {

class VornSearchScreen;
class VornFileSFM;

// Colours are 32-bit RGB values, red in the low byte.
inline constexpr uint32_t kWhite = 0xFFFFFF;

// The saved fields as the default-screen wizard hands them to the
// parameter constructors.
struct ControlParams {
  std::string id;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  uint32_t foreground = 0;
  uint32_t background = kWhite;
  std::string webFont = "Arial, sans-serif";
  std::string font = "Times New Roman";
  int fontSize = 10;
  std::string text;
  int hAlign = kAlignCenter;
  int vAlign = kAlignVCenter;
  int field = 0;
};

// Numbers of the common properties (the rows of the common table).
enum ControlProperty {
  kPropID = 0,
  kPropType = 1,
  kPropLeft = 2,
  kPropTop = 3,
  kPropWidth = 4,
  kPropHeight = 5,
  kPropVisible = 6,
  kPropEnabled = 7,
  kPropForeground = 8,
  kPropBackground = 9,
  kPropFont = 10,
  kPropText = 11,
  kPropHAlign = 12,
  kPropVAlign = 13,
  kPropField = 14,
  kPropDictField = 15,
  kPropHelpID = 16,
  kPropWebFont = 17,
  kPropDirection = 18,
  kPropLastCommon = 18,
};

// The child identifier of static windows.
inline constexpr int kStaticWindowId = 0xFFFF;

// Broad types (property-sheet groups) of the common properties.
inline constexpr uint32_t kGroupIdentity = 0;
inline constexpr uint32_t kGroupLook = 1;
inline constexpr uint32_t kGroupField = 2;
inline constexpr uint32_t kGroupHelp = 3;

// The file filter of picture properties.
extern const char* const kPictureFilter;

class VornSearchControl {
 public:
  VornSearchControl();
  // From the wizard's bundle: the ID normalised, Visible 1, Enabled 1,
  // Dictionary Field -1, Help ID 0, Direction 2.
  VornSearchControl(const ControlParams& params, int bound);
  // Copies every saved field, the bound flag and Help ID; no parent, no
  // window, no design frame.
  VornSearchControl(const VornSearchControl& other);
  VornSearchControl& operator=(const VornSearchControl&) = delete;
  virtual ~VornSearchControl();

  // ---- Geometry
  virtual int GetHeight() const { return m_height; }
  virtual int GetBottom() const { return m_top + GetHeight(); }
  virtual Point GetBottomRight() const { return {m_left + m_width, m_top + GetHeight()}; }
  virtual Rect GetRect() const { return {m_left, m_top, m_left + m_width, m_top + GetHeight()}; }
  virtual Rect GetClientRect() const { return {0, 0, m_width, GetHeight()}; }

  virtual void AfterLoad() {}
  // Direction 1: yes; 0: no; 2: as the parent (no without one).
  virtual bool IsRightToLeft() const;
  virtual int GetSpareFlag() const { return m_spare; }

  // ---- Hooks of the script's Search and Open statements
  virtual int CanSearch() { return 1; }
  // 1; the form set's hook says why no result list was shown.
  virtual int OpenResult();
  virtual int InsertDictionaryWord(int field) { (void)field; return 0; }
  virtual int AcceptsDictionaryWord() const { return 0; }
  virtual int InsertDictionaryEntry(int field, int controlField) {
    (void)field;
    (void)controlField;
    return 0;
  }

  // ---- Form-set section (the worker is positioned on it)
  // 0 at the first required key missing (fields read so far stay changed).
  virtual int Load(INIWorker& worker);
  // After a failed Load: why, in words for the user ("its key "Visible" is
  // missing or not readable", "its Width 1000000 is not within 0 to 2048").
  std::string LoadProblem(const INIWorker& worker) const;
  // 0 at the first failed write (raises when the worker's throw flag is set).
  virtual int Save(INIWorker& worker) const;

  // ---- Windows: live (live non-zero, through the host) or design frame.
  // Destroys what the control had first. 1 when something was made.
  virtual int CreateWnd(WindowHost* host, int live);
  virtual void DestroyWnd();
  virtual std::string GetDisplayText() const { return m_text; }
  virtual std::unique_ptr<VornSearchControl> Clone() const = 0;
  // Design mode: tells the parent screen that the control moved.
  virtual void OnMoved(const Rect& oldRect);
  // Design mode: the frame at GetRect shifted by the screen's origin, when
  // it meets the repainted area; live mode: at GetClientRect.
  virtual void Draw(Painter& painter);

  // ---- Property interface of the designer: a walk over the class's table
  // (GetPropertyTable); a class changes its properties in its table.
  virtual const PropertyTable& GetPropertyTable() const;
  virtual void FillProperties(VornPropertyArray& properties);
  // Null for an unknown name. The caller owns the result.
  virtual std::unique_ptr<VornProperty> FindProperty(const std::string& name);
  virtual std::unique_ptr<VornProperty> GetProperty(int number);
  // 1 when applied, 0 when refused.
  virtual int SetProperty(const VornProperty& property);

  // ---- Identity and fields
  // Points become blanks; blanks at the ends go.
  static std::string NormalizeID(std::string id);
  const std::string& GetID() const { return m_id; }
  void SetID(const std::string& id) { m_id = NormalizeID(id); }
  VornSearchScreen* GetParent() const { return m_parent; }
  void SetParent(VornSearchScreen* parent) { m_parent = parent; }
  // The form set of the parent screen (of the control itself when it is a
  // screen); null when there is none.
  virtual VornFileSFM* GetFormSet() const;

  int GetLeft() const { return m_left; }
  int GetTop() const { return m_top; }
  int GetWidth() const { return m_width; }
  int GetRawHeight() const { return m_height; }
  void SetRect(int left, int top, int width, int height);
  int IsVisible() const { return m_visible; }
  void SetVisible(int on) { m_visible = on ? 1 : 0; }
  int IsEnabled() const { return m_enabled; }
  void SetEnabled(int on) { m_enabled = on ? 1 : 0; }
  uint32_t GetForeColor() const { return m_foreground; }
  uint32_t GetBackColor() const { return m_background; }
  void SetForeColor(uint32_t rgb) { m_foreground = rgb; }
  void SetBackColor(uint32_t rgb) { m_background = rgb; }
  // Enabled: the colour; disabled: each channel halfway to white.
  uint32_t GetEffectiveForeColor() const;
  uint32_t GetEffectiveBackColor() const;
  const std::string& GetWebFont() const { return m_webFont; }
  const std::string& GetFont() const { return m_font; }
  int GetFontSize() const { return m_fontSize; }
  void SetFont(const std::string& face, int size) {
    m_font = face;
    m_fontSize = size;
  }
  void SetWebFont(const std::string& face) { m_webFont = face; }
  const std::string& GetText() const { return m_text; }
  void SetTextValue(const std::string& text) { m_text = text; }
  int GetHAlign() const { return m_hAlign; }
  int GetVAlign() const { return m_vAlign; }
  void SetAlign(int h, int v) {
    m_hAlign = h;
    m_vAlign = v;
  }
  int IsBound() const { return m_bound; }
  int GetField() const { return m_field; }
  void SetField(int field) { m_field = field; }
  int GetDictionaryField() const { return m_dictField; }
  void SetDictionaryField(int field) { m_dictField = field == m_field ? -1 : field; }
  int GetHelpID() const { return m_helpID; }
  void SetHelpID(int id) { m_helpID = id; }
  int GetDirection() const { return m_direction; }
  void SetDirection(int direction) { m_direction = direction; }
  int IsLive() const { return m_live; }
  int HasInitialText() const { return m_initialText; }
  ControlWindow* GetWindow() const { return m_window.get(); }
  // The child identifier its live window was made with; 0 without one.
  int GetWindowID() const { return m_window ? m_windowID : 0; }
  // The help number of the control: its Help ID, or its live window's
  // child identifier when the Help ID is 0.
  int GetHelpContext() const { return m_helpID != 0 ? m_helpID : GetWindowID(); }
  VornDrawRect* GetDesignFrame() const { return m_frame.get(); }
  // Moves the live window to GetRect; asks it to repaint. Nothing without one.
  void MoveWindowToRect();
  void InvalidateWindow();

 protected:
  // The common properties: the table of this class, the parent of the
  // others' tables.
  static const PropertyTable& CommonProperties();
  // Applies the property as the common table does (0 for another number).
  static int SetCommonProperty(VornSearchControl& control, const VornProperty& property);
  // As the common table, then repaints the control.
  static int SetCommonAndRepaint(VornSearchControl& control, const VornProperty& property);
  // Left, Top, Width or Height: only in a screen, which is told of the move.
  int SetPlacement(const VornProperty& property);
  // Foreground or Background Color: the colour, repainted.
  int SetColorProperty(uint32_t& colour, const VornProperty& property);
  // Font or WebFont: the face and the Font Size, repainted.
  int SetFaceProperty(std::string& face, const VornProperty& property);
  // A new picture for the design frame (when there is one); repaints.
  void ShowDesignPicture(const std::string& path);
  // Repaint in the designer (through the screen) or the live window.
  void Repaint();
  // Makes a live window through the host and keeps it.
  void AttachWindow(WindowHost* host, const WindowParams& windowParams);
  // The fields every live control window shares: its kind, id and caption,
  // where it stands, and whether it shows and takes input.
  WindowParams LiveWindowParams(WindowKind kind, int childId, const std::string& caption = {}) const;
  // A static live window at GetRect (labels, bitmaps).
  void AttachStaticWindow(WindowHost* host);
  // Design mode: paints a frame of the style with the text, transparent,
  // for controls that keep no design frame (frames, radio buttons).
  void PaintOwnFrame(Painter& painter, int style);
  // Makes the design frame (style, draw-text flag) and keeps it.
  VornDrawRect& MakeDesignFrame(int style, int drawText);
  // Whether a window must be made right to left: Direction 1, or 2 with
  // the screen's 1, or both 2 with the project's right-to-left flag.
  bool WindowRightToLeft() const;

  VornSearchScreen* m_parent = nullptr;
  std::string m_id;
  int m_left = 0;
  int m_top = 0;
  int m_width = 0;
  int m_height = 0;
  int m_visible = 1;
  uint32_t m_foreground = 0;
  uint32_t m_background = kWhite;
  std::string m_webFont = "Arial, sans-serif";
  std::string m_font = "Times New Roman";
  int m_fontSize = 10;
  std::string m_text;
  int m_hAlign = kAlignCenter;
  int m_vAlign = kAlignVCenter;
  int m_bound = 0;
  int m_field = 0;
  int m_dictField = -1;
  int m_enabled = 1;
  int m_helpID = 0;
  int m_direction = 2;
  int m_live = 0;
  int m_spare = 0;
  int m_initialText = 1;
  std::unique_ptr<ControlWindow> m_window;
  int m_windowID = 0;
  std::string m_loadProblem;
  std::unique_ptr<VornDrawRect> m_frame;
};

// A control's rectangle on the designer's surface; false when it lies
// outside the area the painter repaints.
bool DesignRect(const VornSearchControl& control, const Painter& painter, Rect& rect);

// The "Control Type" text of a control's class; empty for an unknown class.
std::string GetTypeName(const VornSearchControl& control);

// A new control of the class named by the "Control Type" key of the
// worker's section, loaded from that section; null for a missing or unknown
// type or a failed load, and then *why (when given) says which.
std::unique_ptr<VornSearchControl> CreateSearchControl(INIWorker& worker, std::string* why = nullptr);

// The bounds of a control's rectangle in a form set (pixels): Left and Top
// within -kMaxControlExtent to kMaxControlExtent, Width and Height within 0
// to kMaxControlExtent. No screen is that large, and a window past them
// would keep the live screen painting for minutes.
inline constexpr int kMaxControlExtent = 2048;
// Why a rectangle is past those bounds ("its Width 1000000 is not within 0
// to 2048"); empty when it is within them. `typed`: the texts of Left, Top,
// Width and Height as the file holds them, quoted in place of the numbers
// read (99999999999 reads as 2147483647); an empty one quotes the number.
std::string GeometryProblem(int left, int top, int width, int height, const std::array<std::string, 4>& typed = {});

// Text properties hold their text in GetValue(); a null-safe copy of it.
std::string PropertyText(const VornProperty& property);

}  // namespace vorn::calvora
