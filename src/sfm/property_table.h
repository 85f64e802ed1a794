#pragma once
// The designer's properties of a control class as one table. A row says
// how a property shows (number, name, kind, group, flags, range, choices or
// file filter), when the property sheet holds it, whether FindProperty and
// GetProperty reach it, and how it is read from and written to a control.
// VornSearchControl walks the table of the control's class for
// FillProperties, FindProperty, GetProperty and SetProperty.
//
// A class's table is its parent class's table with rows of its own (a new
// number, or in place of the parent's row of that number) and some of the
// parent's rows kept off the sheet or unknown by name; a row kept off the
// sheet still answers GetProperty and SetProperty.
//
// Tables are built once, on first use, and never change afterwards.
#include <climits>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "support/project/properties.h"
#include "support/project/web_action.h"

namespace vorn::calvora {

class VornSearchControl;

enum class PropertyKind {
  kId,             // the control's identifier (the sheet's identifying property)
  kString,
  kNumber,         // with its range
  kYesNo,
  kColor,
  kChoice,         // the row's choices, or those the getter gives
  kFile,           // a path and the row's file filter
  kFontAndSize,    // "Face,size"
  kWebFontAndSize, // "face list size"
  kList,           // lines of text
  kScript,         // script lines
  kScripts,        // several scripts
  kWebAction,      // always group 0, no flags
};

// A property's value as a row's getter reads it from a control.
struct PropertyValue {
  static constexpr int kRowMax = INT_MIN;

  int number = 0;                   // number, flag, colour, choice index, font size
  std::string text;                 // text kinds, path, font face
  VornProperty::StringList list;    // lines; a choice's choices when the row has none
  VornProperty::ScriptList scripts;
  CWebAction action;
  int max = kRowMax;                // the upper end of a range the control decides
};

inline PropertyValue NumberValue(int number, int max = PropertyValue::kRowMax) {
  PropertyValue value;
  value.number = number;
  value.max = max;
  return value;
}
inline PropertyValue TextValue(const std::string& text, int number = 0) {
  PropertyValue value;
  value.text = text;
  value.number = number;
  return value;
}
inline PropertyValue ListValue(const VornProperty::StringList& list) {
  PropertyValue value;
  value.list = list;
  return value;
}

// A row's getter and setter see the control as the class of the table.
template <class T>
const T& As(const VornSearchControl& control) {
  return static_cast<const T&>(control);
}
template <class T>
T& As(VornSearchControl& control) {
  return static_cast<T&>(control);
}

using PropertyGetter = PropertyValue (*)(const VornSearchControl& control);
// 1 when applied, 0 when refused (2: applied, the sheet must be built anew).
using PropertySetter = int (*)(VornSearchControl& control, const VornProperty& property);
// Whether the sheet holds the property now; null: always.
using PropertyCondition = bool (*)(const VornSearchControl& control);

struct PropertyRow {
  // Where a row can be reached from.
  static constexpr unsigned kByName = 1;    // FindProperty
  static constexpr unsigned kByNumber = 2;  // GetProperty
  static constexpr unsigned kSheetOnly = 0;

  int number = 0;
  const char* name = "";
  PropertyKind kind = PropertyKind::kString;
  uint32_t group = 0;
  int flags = 0;
  int min = -1;
  int max = -1;
  const VornProperty::StringList* choices = nullptr;
  const char* filter = nullptr;
  PropertyGetter get = nullptr;
  PropertySetter set = nullptr;
  PropertyCondition onSheet = nullptr;
  unsigned reach = kByName | kByNumber;

  // The property with the control's value.
  std::unique_ptr<VornProperty> Make(const VornSearchControl& control) const;
  bool IsOnSheet(const VornSearchControl& control) const { return onSheet == nullptr || onSheet(control); }
  // The same row with another setter, or shown on another condition.
  PropertyRow WithSetter(PropertySetter setter) const {
    PropertyRow row = *this;
    row.set = setter;
    return row;
  }
  PropertyRow ShownWhen(PropertyCondition condition) const {
    PropertyRow row = *this;
    row.onSheet = condition;
    return row;
  }
};

// Short names for writing tables (`using namespace table_names;` in a
// source file).
namespace table_names {
using C = VornSearchControl;
using P = VornProperty;
using K = PropertyKind;
}  // namespace table_names

class PropertyTable {
 public:
  // The parent's rows (none without a parent) with `own` in place of the
  // rows of their numbers or after them; then the rows numbered in offSheet
  // never go on the sheet, and those in offName are not found by name.
  PropertyTable(const PropertyTable* parent, std::initializer_list<PropertyRow> own,
                std::initializer_list<int> offSheet = {}, std::initializer_list<int> offName = {});

  // The row of that number; null when none.
  const PropertyRow* Find(int number) const;
  // The row that FindProperty knows by that name; null when none.
  const PropertyRow* FindByName(const std::string& name) const;
  const std::vector<PropertyRow>& Rows() const { return m_rows; }

 private:
  PropertyRow* FindRow(int number);

  std::vector<PropertyRow> m_rows;
};

}  // namespace vorn::calvora
