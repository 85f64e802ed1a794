/*
 * Builds the property table of a control class and turns its rows into properties filled from a
 * control. The constructor copies the parent's rows and then changes only its own copy, so the
 * parent table stays as it was. Lookups scan the rows in order, and Make reads the control through
 * the row's getter.
 */
#include "sfm/property_table.h"

#include <algorithm>
#include <utility>

namespace vorn::calvora {

namespace {

// A null condition means shown, so hiding a row needs a real function.
bool Never(const VornSearchControl&) { return false; }

}  // namespace

// The row must have a getter, and the control must be of the table's class, since As casts without
// a check.
std::unique_ptr<VornProperty> PropertyRow::Make(const VornSearchControl& control) const {
  using P = VornProperty;
  const PropertyValue value = get(control);
  switch (kind) {
    case PropertyKind::kId:
      return std::make_unique<P>(name, value.text, number, group, flags, P::PT_ID);
    case PropertyKind::kString:
      return std::make_unique<P>(name, value.text, number, group, flags, P::PT_STRING);
    // With a row maximum of 100, NumberValue(5) leaves max at kRowMax and the range ends at 100;
    // NumberValue(5, 20) ends it at 20.
    case PropertyKind::kNumber:
      return std::make_unique<P>(name, value.number, min, value.max == PropertyValue::kRowMax ? max : value.max,
                                 number, group, flags);
    case PropertyKind::kYesNo:
      return std::make_unique<P>(name, value.number, number, group, flags);
    case PropertyKind::kColor:
      return std::make_unique<P>(name, static_cast<uint32_t>(value.number), number, group, flags);
    case PropertyKind::kChoice:
      return std::make_unique<P>(name, value.number, choices != nullptr ? *choices : value.list, number, group,
                                 flags);
    case PropertyKind::kFile:
      return std::make_unique<P>(name, value.text, filter != nullptr ? filter : "", 0, number, group, flags);
    case PropertyKind::kFontAndSize:
      return std::make_unique<P>(name, value.number, value.text, number, group, flags, P::PT_TEXT_COMMA_NUMBER);
    case PropertyKind::kWebFontAndSize:
      return std::make_unique<P>(name, value.number, value.text, number, group, flags, P::PT_TEXT_AND_NUMBER);
    case PropertyKind::kList:
      return std::make_unique<P>(name, value.list, number, group, flags, P::PT_LIST);
    case PropertyKind::kScript:
      return std::make_unique<P>(name, value.list, number, group, flags, P::PT_SCRIPT);
    case PropertyKind::kScripts:
      return std::make_unique<P>(name, value.scripts, number, group, flags);
    case PropertyKind::kWebAction:
      return std::make_unique<P>(name, value.action, number);
  }
  return nullptr;
}

PropertyTable::PropertyTable(const PropertyTable* parent, std::initializer_list<PropertyRow> own,
                             std::initializer_list<int> offSheet, std::initializer_list<int> offName) {
  if (parent != nullptr) m_rows = parent->m_rows;
  for (const PropertyRow& row : own) {
    // A replaced row keeps its parent's position; when own repeats a number, the later row wins.
    if (PropertyRow* old = FindRow(row.number)) {
      *old = row;
    } else {
      m_rows.push_back(row);
    }
  }
  // These passes run after the merge, so they also reach the class's own rows. Numbers without a
  // row are skipped.
  for (int number : offSheet) {
    if (PropertyRow* row = FindRow(number)) row->onSheet = Never;
  }
  for (int number : offName) {
    // Clears one bit: a reach of 3 becomes 2, still found by number.
    if (PropertyRow* row = FindRow(number)) row->reach &= ~PropertyRow::kByName;
  }
}

// The pointer goes stale once a row is added to m_rows.
PropertyRow* PropertyTable::FindRow(int number) {
  return const_cast<PropertyRow*>(std::as_const(*this).Find(number));
}

const PropertyRow* PropertyTable::Find(int number) const {
  auto it = std::find_if(m_rows.begin(), m_rows.end(), [number](const PropertyRow& row) { return row.number == number; });
  return it != m_rows.end() ? &*it : nullptr;
}

// Rows without kByName are passed over, so a later row of the same name can still match.
const PropertyRow* PropertyTable::FindByName(const std::string& name) const {
  auto it = std::find_if(m_rows.begin(), m_rows.end(), [&name](const PropertyRow& row) {
    return (row.reach & PropertyRow::kByName) != 0 && name == row.name;
  });
  return it != m_rows.end() ? &*it : nullptr;
}

}  // namespace vorn::calvora
