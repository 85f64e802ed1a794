#pragma once
// Named, numbered, typed settings: the options of a document handler and the
// attributes of the controls on a search form (caption, colour, font, choices,
// script lines, the web action of a button), and the ordered array that holds
// the properties of one object.
//
// Neither class takes a lock: an array and its properties belong to one thread
// at a time (the owning handler or the form designer).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "support/project/web_action.h"

class VornProperty {
 public:
  using StringList = std::vector<std::string>;
  // The value of a PT_SCRIPTS property: several independent lists of lines.
  using ScriptList = std::vector<StringList>;

  enum PropertyType {
    PT_NONE = 0,  // a property built with no arguments
    PT_NUMBER = 1,
    PT_WEBACTION = 2,
    PT_STRING = 3,
    PT_FILE = 4,
    PT_TEXT_AND_NUMBER = 5,    // e.g. a web-font list and its size
    PT_TEXT_COMMA_NUMBER = 6,  // e.g. a font face and its size
    PT_YESNO = 7,
    PT_COLOR = 8,
    PT_ID = 9,
    PT_LIST = 10,
    PT_CHOICE = 11,
    PT_SCRIPT = 12,
    PT_SCRIPTS = 13,
  };

  // Bits of the flags. Every other bit belongs to the caller and is only kept
  // and copied here.
  // PF_LOCKED marks a property that the editor shows but must not change; the
  // property itself does not refuse changes, its owner does.
  static constexpr int PF_LOCKED = 0x1;

  // Longest list that SetValue(n, text) grows to; a larger index is refused
  // so that a stray index from a script cannot exhaust memory.
  static constexpr int kMaxListItems = 65536;

  // A colour value: red in the low byte, then green, then blue.
  static constexpr uint32_t MakeColor(uint8_t red, uint8_t green, uint8_t blue) {
    return red | (static_cast<uint32_t>(green) << 8) | (static_cast<uint32_t>(blue) << 16);
  }

  // Type PT_NONE, number 0, group 0, name "Undefined".
  VornProperty();
  // PT_WEBACTION holding a copy of action; group 0, flags 0.
  VornProperty(const std::string& name, const CWebAction& action, uint32_t number);
  // A text value of the given type (string, file, identifier, text and number
  // kinds); the number part is 0.
  VornProperty(const std::string& name, const std::string& value, uint32_t number, uint32_t group,
               int flags, PropertyType type);
  // A text and a number of the given type (PT_TEXT_AND_NUMBER, PT_TEXT_COMMA_NUMBER).
  VornProperty(const std::string& name, int num, const std::string& value, uint32_t number,
               uint32_t group, int flags, PropertyType type);
  // PT_FILE: the path, the file filter (kept as list item 0) and a flag that
  // is stored as 1 when non-zero.
  VornProperty(const std::string& name, const std::string& value, const std::string& filter,
               int flag, uint32_t number, uint32_t group, int flags);
  // PT_NUMBER with its range.
  VornProperty(const std::string& name, int value, int min, int max, uint32_t number,
               uint32_t group, int flags);
  // PT_YESNO: 1 only when value is exactly 1, else 0.
  VornProperty(const std::string& name, int value, uint32_t number, uint32_t group, int flags);
  // PT_COLOR. Pass a uint32_t (see MakeColor): a plain int literal selects the
  // PT_YESNO constructor above.
  VornProperty(const std::string& name, uint32_t colour, uint32_t number, uint32_t group,
               int flags);
  // A list of the given type (PT_LIST, PT_SCRIPT), holding a copy of values.
  VornProperty(const std::string& name, const StringList& values, uint32_t number,
               uint32_t group, int flags, PropertyType type);
  // PT_CHOICE: the choices and the selected index (-1 for none).
  VornProperty(const std::string& name, int selected, const StringList& choices, uint32_t number,
               uint32_t group, int flags);
  // PT_SCRIPTS holding a copy of scripts.
  VornProperty(const std::string& name, const ScriptList& scripts, uint32_t number,
               uint32_t group, int flags);
  // A copy of *other; a default property when other is null.
  explicit VornProperty(const VornProperty* other);
  VornProperty(const VornProperty&) = default;
  VornProperty& operator=(const VornProperty&) = default;
  virtual ~VornProperty();

  // Copies only the value: number, text, list and scripts (not the web action,
  // type, name, number, group, flags or range).
  void CopyValue(const VornProperty& other);

  // Identity within an array is (group, number).
  bool operator==(const VornProperty& other) const;
  bool operator==(const VornProperty* other) const;
  // Order by group, then by number.
  bool operator<(const VornProperty& other) const;
  bool operator<(const VornProperty* other) const;

  PropertyType GetType() const { return m_type; }
  uint32_t GetNumber() const { return m_number; }
  uint32_t GetGroup() const { return m_group; }
  // The broad type that a property sheet sorts the property under: its group.
  uint32_t GetBroadType() const { return m_group; }
  const std::string& GetName() const { return m_name; }
  void SetName(const std::string& name) { m_name = name; }
  int GetFlags() const { return m_flags; }
  void SetFlags(int flags) { m_flags = flags; }
  bool IsLocked() const { return (m_flags & PF_LOCKED) != 0; }
  void SetLocked(bool locked);

  // Takes the value from its text form; returns 1 when the text was taken,
  // 0 when it does not fit the type:
  //  PT_NUMBER             decimal as atoi reads it (saturated), always taken;
  //                        the range is not enforced here
  //  PT_STRING/FILE/ID     the text as is
  //  PT_TEXT_AND_NUMBER    "Times New Roman 12": split at the LAST blank
  //  PT_TEXT_COMMA_NUMBER  "Arial,12": split at the FIRST comma
  //                        (both: without the separator the whole text is
  //                        kept with the number 10, and 0 is returned)
  //  PT_YESNO              exactly "Yes" or "No"; else 0, unchanged
  //  PT_COLOR              "(r,g,b)", each 0-255; else 0, unchanged
  //  PT_LIST/PT_SCRIPT     "{a}{b}{c}": the list is emptied, then each braced
  //                        item appended up to the first character that opens
  //                        no item (so "x{a}" gives an empty list and 1); an
  //                        unclosed item returns 0, keeping the items before it
  //  PT_CHOICE             selects the choice equal to the text (exact case)
  //                        and returns 1; an unknown text returns 0, unchanged
  //  PT_WEBACTION, PT_SCRIPTS, PT_NONE: never taken (0).
  int SetStringValue(const std::string& text);
  // The value as text: "%d" for PT_NUMBER, "Yes"/"No", "(r,g,b)" colours,
  // "%s %d" for both text-and-number kinds (a blank, never a comma), the
  // selected choice ("" for none or an index outside the choices),
  // "Web Action", "<Script>"; "" for PT_LIST, PT_SCRIPTS and PT_NONE.
  std::string GetStringValue() const;
  // GetStringValue, or one blank when that is empty.
  std::string GetStringValueNoEmpty() const;

  // Item n of a PT_LIST, PT_CHOICE or PT_SCRIPT list ("" when n is outside
  // the list); "<script>" for PT_SCRIPTS; "" for every other type.
  std::string GetValue(int n) const;

  // The raw value by type: the address of the number for PT_NUMBER, PT_COLOR
  // and PT_CHOICE (int*); the characters of the text for the text kinds
  // (char*); for PT_YESNO the value 0 or 1 itself, cast to a pointer; the
  // address of the list (StringList*) for PT_LIST and PT_SCRIPT; the address
  // of the scripts (ScriptList*) for PT_SCRIPTS; null otherwise. The pointer
  // stays valid until the property changes.
  void* GetValue();
  const void* GetValue() const;
  // The inverse of GetValue(): reads an int for PT_NUMBER, PT_COLOR and
  // PT_CHOICE, a NUL-terminated text for the text kinds, the pointer's own
  // non-nullness for PT_YESNO, a StringList for PT_LIST and PT_SCRIPT, a
  // ScriptList for PT_SCRIPTS. A null value changes nothing (except PT_YESNO,
  // where it means 0); other types ignore the call.
  void SetValue(const void* value);
  // Sets the type, then SetValue(value).
  void SetTypeValue(PropertyType type, const void* value);

  // Sets the text and the number, whatever the type.
  void SetValue(const std::string& text, int num);
  // PT_LIST and PT_SCRIPT: sets item n, growing the list to n + 1 items when
  // needed. Returns 1, or 0 for another type or n outside 0..kMaxListItems-1.
  int SetValue(int n, const std::string& text);
  // Replaces the lines of script n with a copy of lines; an n at or beyond the
  // end appends one new script. Returns 1, or 0 for a negative n.
  int SetValue(int n, const StringList& lines);
  void SetValues(const StringList& values) { m_values = values; }
  const StringList& GetValues() const { return m_values; }
  StringList& GetValues() { return m_values; }
  const ScriptList& GetScripts() const { return m_scripts; }

  // m_numValue for PT_NUMBER, PT_FILE and both text-and-number kinds; else 0.
  int GetNumValue() const;
  // m_numValue whatever the type: the boolean, colour or selected index too.
  int GetIntValue() const { return m_numValue; }
  // Size of the list (PT_LIST, PT_CHOICE, PT_SCRIPT) or number of scripts
  // (PT_SCRIPTS); else 0.
  int GetValuesNumber() const;

  CWebAction GetWebActionValue() const { return m_webAction; }
  void SetWebActionValue(const CWebAction& action) { m_webAction = action; }

  // The range applies to PT_NUMBER only; other types ignore the setters.
  // -1 means "not given".
  void SetMinValue(int min);
  void SetMaxValue(int max);
  int GetMinValue() const { return m_min; }
  int GetMaxValue() const { return m_max; }

  // The file filter is list item 0.
  void SetFileFilter(const std::string& filter);
  std::string GetFileFilter() const;

  // PT_LIST and PT_SCRIPT: removes list item n. Returns 1, or 0 when n is
  // outside the list or the type keeps no list of lines.
  int RemoveValue(int n);

 private:
  PropertyType m_type = PT_NONE;
  uint32_t m_number = 0;
  uint32_t m_group = 0;
  std::string m_name = "Undefined";
  int m_numValue = 0;
  std::string m_strValue;
  StringList m_values;
  int m_flags = 0;
  int m_min = -1;
  int m_max = -1;
  ScriptList m_scripts;
  CWebAction m_webAction;
};

// The properties of one object, kept in two orders: by number, and by
// (group, number). The array owns what it holds.
//
// Look-ups by index follow the current view:
//  - all (the initial view): number order over every property;
//  - one group (SetBroadType): the properties of that group, by number;
//  - group order (SetGroupOrderView): every property, by (group, number).
class VornPropertyArray {
 public:
  VornPropertyArray();
  // A copy of other's properties (as Copy); the view starts as "all".
  VornPropertyArray(const VornPropertyArray& other);
  VornPropertyArray& operator=(const VornPropertyArray& other);
  virtual ~VornPropertyArray();

  // Takes ownership of p and returns 1. When a property with the same number
  // and group is present (or p is null), returns 0 and p stays the caller's.
  // A new property goes after those with an equal number.
  int Add(VornProperty* p);
  // As Add; p is moved from only on success.
  int Add(std::unique_ptr<VornProperty>&& p);
  // A PT_ID property becomes the identifying property and -2 is returned.
  // Otherwise the first property with p's number takes p in its place and is
  // deleted, and its index in number order is returned; -1 when there is none
  // (p stays the caller's).
  int Replace(VornProperty* p);
  // Removes and deletes the first property with that number (by number order).
  void Remove(uint32_t number);
  // Deletes every property and the identifying property.
  void RemoveAll();
  // Deletes the previous identifying property and keeps p (may be null).
  void SetID(VornProperty* p);
  void SetID(std::unique_ptr<VornProperty> p);
  VornProperty* GetID() const { return m_id.get(); }

  // The property with that number (the first in number order); in the
  // one-group view, the one of that group. Null when none.
  VornProperty* GetAt(uint32_t number) const;
  // The property of that group with exactly that number; null when none.
  VornProperty* GetAt(uint32_t group, uint32_t number) const;
  // By index in the current view; null when the index is outside it.
  // Beware: GetAt(3) is an index, GetAt(3u) a number, and GetAt(g, 3) an
  // index within group g: prefer GetByNumber / GetByIndex.
  VornProperty* GetAt(int index) const;
  VornProperty* operator[](int index) const { return GetAt(index); }
  // The index-th property of that group; null when outside.
  VornProperty* GetAt(uint32_t group, int index) const;
  // Unambiguous spellings of the look-ups above.
  VornProperty* GetByNumber(uint32_t number) const { return GetAt(number); }
  VornProperty* GetByNumber(uint32_t group, uint32_t number) const { return GetAt(group, number); }
  VornProperty* GetByIndex(int index) const { return GetAt(index); }
  VornProperty* GetByIndex(uint32_t group, int index) const { return GetAt(group, index); }

  // Number of properties in the current view.
  int GetSize() const;

  // Switches to the one-group view of group.
  void SetBroadType(uint32_t group);
  // Switches back to the initial view over all properties in number order.
  void SetAllView();
  // Switches to the view over all properties in (group, number) order.
  void SetGroupOrderView();

  // The first property in number order whose name equals name exactly.
  VornProperty* GetByName(const std::string& name) const;
  // Index in number order of the first property with p's number; -1 when none.
  int Find(const VornProperty* p) const;

  // RemoveAll (the identifying property included), then adds a copy of each of
  // other's properties. Neither the identifying property nor the view is copied.
  void Copy(const VornPropertyArray& other);

 private:
  // The properties of one group as a range of m_byGroup.
  std::pair<std::size_t, std::size_t> GroupRange(uint32_t group) const;
  void InsertByGroup(VornProperty* p);
  void EraseByGroup(const VornProperty* p);
  bool InGroupView() const { return !m_all && m_useGroup; }

  std::vector<std::unique_ptr<VornProperty>> m_byNumber;  // owns
  std::vector<VornProperty*> m_byGroup;                   // same objects
  std::unique_ptr<VornProperty> m_id;
  int m_all = 1;
  int m_useGroup = 0;
  uint32_t m_groupFilter = 0;
};
