/*
 * Holds one named, typed setting and converts its value to and from text. The type decides which
 * members carry the value: m_numValue for numbers, colours, yes/no and the chosen index,
 * m_strValue for texts, m_values for lists, choices and a file's filter, m_scripts for a set of
 * scripts. SetStringValue and GetStringValue handle the text form, while the GetValue and SetValue
 * overloads reach the value by raw pointer or item by item, so the type has to be right before a
 * value is set. Group and number identify and sort a property, whatever its value.
 */
#include "support/project/properties.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

// A fixed set of characters, independent of the locale; unlike isspace, it can take a negative
// char without undefined behaviour.
bool IsCSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a decimal number the way atoi does (leading white space, a sign, the
// digits up to the first non-digit; no digits give 0), but saturates instead of
// overflowing, since the text comes from files and scripts.
// Sets *digits_seen when at least one digit was read and *end after the last
// character consumed.
int ReadDecimal(const std::string& text, std::size_t pos, std::size_t* end = nullptr,
                bool* digits_seen = nullptr) {
  while (pos < text.size() && IsCSpace(text[pos])) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    negative = text[pos] == '-';
    ++pos;
  }
  int64_t value = 0;
  bool any = false;
  while (pos < text.size() && IsDigit(text[pos])) {
    any = true;
    // Digits stop being added once the value passes 2147483648, so it stays far below the int64_t
    // limit however long the text is. That bound is INT_MAX + 1 so that "-2147483648" is still
    // read exactly. "99999999999" stops growing at 9999999999 and is then clamped to INT_MAX.
    if (value <= static_cast<int64_t>(INT_MAX) + 1) value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  // Digits beyond the limit are consumed too, so the caller goes on after the whole number.
  if (end) *end = pos;
  if (digits_seen) *digits_seen = any;
  if (negative) value = -value;
  return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

int ReadDecimal(const std::string& text) { return ReadDecimal(text, 0); }

// "(red,green,blue)", each 0 to 255, white space allowed before each number
// and after the closing parenthesis.
bool ParseColor(const std::string& text, int* colour) {
  // The parenthesis must be the very first character; leading white space fails.
  if (text.empty() || text[0] != '(') return false;
  std::size_t pos = 1;
  int parts[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    bool digits = false;
    parts[i] = ReadDecimal(text, pos, &pos, &digits);
    // Without the digit test, "(,2,3)" would pass as a red of 0, because ReadDecimal gives 0 when
    // it finds no digits.
    if (!digits || parts[i] < 0 || parts[i] > 255) return false;
    const char expected = i < 2 ? ',' : ')';
    // ReadDecimal stops right after the digits, so a blank before a comma or before the closing
    // parenthesis fails the text.
    if (pos >= text.size() || text[pos] != expected) return false;
    ++pos;
  }
  while (pos < text.size() && IsCSpace(text[pos])) ++pos;
  // Only white space may follow the parenthesis. The result is stored after this last test, so a
  // failed parse leaves *colour alone.
  if (pos != text.size()) return false;
  *colour = parts[0] | (parts[1] << 8) | (parts[2] << 16);
  return true;
}

// "{a}{b}{c}": empties the list, then appends each braced item. Parsing stops
// at the first character that does not open an item; an item that is not
// closed is dropped and fails the whole text (the items before it stay).
int ParseBracedList(const std::string& text, VornProperty::StringList* list) {
  // The old items go before the text is checked, so a failed parse does not bring them back.
  // "{a}{b" leaves just "a" and returns 0; an empty text leaves an empty list and returns 1.
  list->clear();
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] == '{') {
    // The first closing brace ends the item, so an item cannot contain one; an opening brace
    // inside is kept as text.
    const std::size_t close = text.find('}', pos + 1);
    if (close == std::string::npos) return 0;
    list->push_back(text.substr(pos + 1, close - pos - 1));
    pos = close + 1;
  }
  return 1;
}

// The types whose raw pointer form is a character string, as used by the pointer versions of
// GetValue and SetValue.
bool IsTextKind(VornProperty::PropertyType type) {
  switch (type) {
    case VornProperty::PT_STRING:
    case VornProperty::PT_FILE:
    case VornProperty::PT_TEXT_AND_NUMBER:
    case VornProperty::PT_TEXT_COMMA_NUMBER:
    case VornProperty::PT_ID:
      return true;
    default:
      return false;
  }
}

// The types whose lines may be edited one by one. PT_CHOICE also keeps its items in m_values but
// is left out, so its choices cannot be changed that way.
bool IsLineList(VornProperty::PropertyType type) {
  return type == VornProperty::PT_LIST || type == VornProperty::PT_SCRIPT;
}

// Size when a text and a number arrive without their separator: the usual
// font size, so that a bare face name still gives a readable font.
constexpr int kDefaultTextNumber = 10;

}  // namespace

// ---- construction ----

VornProperty::VornProperty() = default;

VornProperty::VornProperty(const std::string& name, const CWebAction& action, uint32_t number)
    : m_type(PT_WEBACTION), m_number(number), m_name(name), m_webAction(action) {}

VornProperty::VornProperty(const std::string& name, const std::string& value, uint32_t number,
                           uint32_t group, int flags, PropertyType type)
    : m_type(type), m_number(number), m_group(group), m_name(name), m_strValue(value),
      m_flags(flags) {}

VornProperty::VornProperty(const std::string& name, int num, const std::string& value,
                           uint32_t number, uint32_t group, int flags, PropertyType type)
    : m_type(type), m_number(number), m_group(group), m_name(name), m_numValue(num),
      m_strValue(value), m_flags(flags) {}

// The filter becomes m_values[0], where GetFileFilter looks for it, and the flag is stored as 0 or
// 1 in m_numValue, which GetNumValue returns for a file.
VornProperty::VornProperty(const std::string& name, const std::string& value,
                           const std::string& filter, int flag, uint32_t number, uint32_t group,
                           int flags)
    : m_type(PT_FILE), m_number(number), m_group(group), m_name(name),
      m_numValue(flag != 0 ? 1 : 0), m_strValue(value), m_values{filter}, m_flags(flags) {}

VornProperty::VornProperty(const std::string& name, int value, int min, int max, uint32_t number,
                           uint32_t group, int flags)
    : m_type(PT_NUMBER), m_number(number), m_group(group), m_name(name), m_numValue(value),
      m_flags(flags), m_min(min), m_max(max) {}

// Only 1 counts as yes here; a value of 2 is stored as 0.
VornProperty::VornProperty(const std::string& name, int value, uint32_t number, uint32_t group,
                           int flags)
    : m_type(PT_YESNO), m_number(number), m_group(group), m_name(name),
      m_numValue(value == 1 ? 1 : 0), m_flags(flags) {}

// The colour is packed with red in the lowest byte, then green, then blue, the layout
// SetStringValue and GetStringValue use.
VornProperty::VornProperty(const std::string& name, uint32_t colour, uint32_t number,
                           uint32_t group, int flags)
    : m_type(PT_COLOR), m_number(number), m_group(group), m_name(name),
      m_numValue(static_cast<int>(colour)), m_flags(flags) {}

VornProperty::VornProperty(const std::string& name, const StringList& values, uint32_t number,
                           uint32_t group, int flags, PropertyType type)
    : m_type(type), m_number(number), m_group(group), m_name(name), m_values(values),
      m_flags(flags) {}

VornProperty::VornProperty(const std::string& name, int selected, const StringList& choices,
                           uint32_t number, uint32_t group, int flags)
    : m_type(PT_CHOICE), m_number(number), m_group(group), m_name(name), m_numValue(selected),
      m_values(choices), m_flags(flags) {}

VornProperty::VornProperty(const std::string& name, const ScriptList& scripts, uint32_t number,
                           uint32_t group, int flags)
    : m_type(PT_SCRIPTS), m_number(number), m_group(group), m_name(name), m_flags(flags),
      m_scripts(scripts) {}

// A null pointer gives the same object as the default constructor.
VornProperty::VornProperty(const VornProperty* other) {
  if (other) *this = *other;
}

VornProperty::~VornProperty() = default;

// Takes over the value alone; type, name, number, group, flags and limits stay. Both properties
// should have the same type, since the type decides which of these members is read.
void VornProperty::CopyValue(const VornProperty& other) {
  m_numValue = other.m_numValue;
  m_strValue = other.m_strValue;
  m_values = other.m_values;
  m_scripts = other.m_scripts;
}

// ---- identity and order ----

bool VornProperty::operator==(const VornProperty& other) const {
  return m_number == other.m_number && m_group == other.m_group;
}

bool VornProperty::operator==(const VornProperty* other) const {
  return other != nullptr && *this == *other;
}

// Group first, then number, so group 1 number 9 sorts before group 2 number 1. Uses the same two
// members as operator==, which keeps order and equality consistent.
bool VornProperty::operator<(const VornProperty& other) const {
  if (m_group != other.m_group) return m_group < other.m_group;
  return m_number < other.m_number;
}

// A null pointer compares false here, as it does in the pointer form of operator==.
bool VornProperty::operator<(const VornProperty* other) const {
  return other != nullptr && *this < *other;
}

void VornProperty::SetLocked(bool locked) {
  // Touches only the lock bit; the other flags keep their state.
  m_flags = locked ? (m_flags | PF_LOCKED) : (m_flags & ~PF_LOCKED);
}

// ---- text form ----

int VornProperty::SetStringValue(const std::string& text) {
  switch (m_type) {
    case PT_NUMBER:
      // The limits m_min and m_max are not applied here. Text without digits gives 0 and still
      // counts as success.
      m_numValue = ReadDecimal(text);
      return 1;
    case PT_STRING:
    case PT_FILE:
    case PT_ID:
      m_strValue = text;
      return 1;
    case PT_TEXT_AND_NUMBER: {
      // A face list may hold blanks itself ("Times New Roman"), so the size
      // is what follows the last one.
      const std::size_t blank = text.rfind(' ');
      // A result of 0 does not mean unchanged here: "Arial" is stored with size 10, and 0 only
      // reports the missing separator.
      if (blank == std::string::npos) {
        m_strValue = text;
        m_numValue = kDefaultTextNumber;
        return 0;
      }
      // "Times New Roman 12" splits into "Times New Roman" and 12.
      m_strValue = text.substr(0, blank);
      m_numValue = ReadDecimal(text, blank + 1);
      return 1;
    }
    case PT_TEXT_COMMA_NUMBER: {
      const std::size_t comma = text.find(',');
      if (comma == std::string::npos) {
        m_strValue = text;
        m_numValue = kDefaultTextNumber;
        return 0;
      }
      // Splits at the first comma. "Arial, 12" gives "Arial" and 12, because ReadDecimal skips the
      // blank.
      m_strValue = text.substr(0, comma);
      m_numValue = ReadDecimal(text, comma + 1);
      return 1;
    }
    case PT_YESNO:
      // The match is exact, case included; other text returns 0 and keeps the old value.
      if (text == "Yes") {
        m_numValue = 1;
        return 1;
      }
      if (text == "No") {
        m_numValue = 0;
        return 1;
      }
      return 0;
    case PT_COLOR: {
      int colour = 0;
      if (!ParseColor(text, &colour)) return 0;
      m_numValue = colour;
      return 1;
    }
    case PT_LIST:
    case PT_SCRIPT:
      return ParseBracedList(text, &m_values);
    case PT_CHOICE: {
      // The text must equal one of the choices; with duplicates the first one is selected. An
      // unknown text leaves the selection as it was.
      const auto it = std::find(m_values.begin(), m_values.end(), text);
      if (it == m_values.end()) return 0;
      m_numValue = static_cast<int>(it - m_values.begin());
      return 1;
    }
    default:  // PT_NONE, PT_WEBACTION, PT_SCRIPTS, unknown
      return 0;
  }
}

std::string VornProperty::GetStringValue() const {
  switch (m_type) {
    case PT_NUMBER:
      return std::to_string(m_numValue);
    case PT_WEBACTION:
      return "Web Action";
    case PT_STRING:
    case PT_FILE:
    case PT_ID:
      return m_strValue;
    case PT_TEXT_AND_NUMBER:
    case PT_TEXT_COMMA_NUMBER:
      return m_strValue + " " + std::to_string(m_numValue);
    case PT_YESNO:
      return m_numValue == 1 ? "Yes" : "No";
    case PT_COLOR: {
      // Unsigned, so that the shifts do not carry a sign. 33023 is 0x80FF, which gives
      // "(255,128,0)"; bits above the lowest 24 are ignored.
      const auto v = static_cast<uint32_t>(m_numValue);
      return "(" + std::to_string(v & 0xFF) + "," + std::to_string((v >> 8) & 0xFF) + "," +
             std::to_string((v >> 16) & 0xFF) + ")";
    }
    case PT_CHOICE:
      // Returns the text of the selected item, or an empty string when the index lies outside the
      // choices.
      return GetValue(m_numValue);
    case PT_SCRIPT:
      return "<Script>";
    default:  // PT_NONE, PT_LIST, PT_SCRIPTS, unknown
      return "";
  }
}

// Gives a single blank where the text would be empty, for example for a PT_LIST.
std::string VornProperty::GetStringValueNoEmpty() const {
  std::string text = GetStringValue();
  return text.empty() ? " " : text;
}

// ---- raw and indexed values ----

std::string VornProperty::GetValue(int n) const {
  switch (m_type) {
    case PT_LIST:
    case PT_CHOICE:
    case PT_SCRIPT:
      if (n < 0 || static_cast<std::size_t>(n) >= m_values.size()) return "";
      return m_values[static_cast<std::size_t>(n)];
    case PT_SCRIPTS:
      return "<script>";
    default:
      return "";
  }
}

// Except for PT_YESNO, the result points into this object, so it must not outlive it, and a text
// pointer can go stale once the text changes. The caller has to cast by type: int, StringList,
// ScriptList or characters. Null means "No" for PT_YESNO and no value for a type without one.
void* VornProperty::GetValue() {
  switch (m_type) {
    case PT_NUMBER:
    case PT_COLOR:
    case PT_CHOICE:
      return &m_numValue;
    case PT_YESNO:
      // The boolean travels as the pointer value itself, as SetValue expects.
      return reinterpret_cast<void*>(static_cast<intptr_t>(m_numValue));
    case PT_LIST:
    case PT_SCRIPT:
      return &m_values;
    case PT_SCRIPTS:
      return &m_scripts;
    default:
      if (IsTextKind(m_type)) return m_strValue.data();
      return nullptr;
  }
}

const void* VornProperty::GetValue() const {
  // The mutable form only hands out addresses; it changes nothing.
  return const_cast<VornProperty*>(this)->GetValue();
}

void VornProperty::SetValue(const void* value) {
  // Has to come before the null test below, because a null pointer is how "No" arrives.
  if (m_type == PT_YESNO) {
    m_numValue = value != nullptr ? 1 : 0;
    return;
  }
  if (value == nullptr) return;
  switch (m_type) {
    case PT_NUMBER:
    case PT_COLOR:
    case PT_CHOICE:
      // The pointer is cast on the strength of m_type alone, so it must point to an int here, to
      // the matching list type below, and to zero-terminated characters for the text types.
      m_numValue = *static_cast<const int*>(value);
      return;
    case PT_LIST:
    case PT_SCRIPT:
      m_values = *static_cast<const StringList*>(value);
      return;
    case PT_SCRIPTS:
      m_scripts = *static_cast<const ScriptList*>(value);
      return;
    default:
      if (IsTextKind(m_type)) m_strValue = static_cast<const char*>(value);
      return;
  }
}

void VornProperty::SetTypeValue(PropertyType type, const void* value) {
  // The type is set first because SetValue reads the pointer according to it.
  m_type = type;
  SetValue(value);
}

// Sets both members whatever the type, which suits the types that pair a text with a number.
void VornProperty::SetValue(const std::string& text, int num) {
  m_strValue = text;
  m_numValue = num;
}

int VornProperty::SetValue(int n, const std::string& text) {
  if (!IsLineList(m_type) || n < 0 || n >= kMaxListItems) return 0;
  const auto index = static_cast<std::size_t>(n);
  // Writing past the end fills the gap with empty lines: with one line stored, n = 3 makes four,
  // two of them empty. The kMaxListItems test above bounds this growth.
  if (index >= m_values.size()) m_values.resize(index + 1);
  m_values[index] = text;
  return 1;
}

int VornProperty::SetValue(int n, const StringList& lines) {
  if (n < 0) return 0;
  const auto index = static_cast<std::size_t>(n);
  if (index >= m_scripts.size()) {
    // An index past the end appends one entry instead of filling the gap: with two scripts, n = 7
    // stores the third at index 2.
    m_scripts.push_back(lines);
  } else {
    m_scripts[index] = lines;
  }
  return 1;
}

// Colours, choices and yes/no also live in m_numValue but give 0 here; they are read through
// GetValue.
int VornProperty::GetNumValue() const {
  switch (m_type) {
    case PT_NUMBER:
    case PT_FILE:
    case PT_TEXT_AND_NUMBER:
    case PT_TEXT_COMMA_NUMBER:
      return m_numValue;
    default:
      return 0;
  }
}

int VornProperty::GetValuesNumber() const {
  switch (m_type) {
    case PT_LIST:
    case PT_CHOICE:
    case PT_SCRIPT:
      return static_cast<int>(m_values.size());
    case PT_SCRIPTS:
      return static_cast<int>(m_scripts.size());
    default:
      return 0;
  }
}

// Ignored for other types. The current value is not moved into the new range.
void VornProperty::SetMinValue(int min) {
  if (m_type == PT_NUMBER) m_min = min;
}

void VornProperty::SetMaxValue(int max) {
  if (m_type == PT_NUMBER) m_max = max;
}

// Uses the same slot as the first item of a list or choice, so it is meant for PT_FILE properties.
void VornProperty::SetFileFilter(const std::string& filter) {
  if (m_values.empty()) {
    m_values.push_back(filter);
  } else {
    m_values[0] = filter;
  }
}

std::string VornProperty::GetFileFilter() const { return m_values.empty() ? "" : m_values[0]; }

int VornProperty::RemoveValue(int n) {
  // Scripts keep their lines in the list just as plain lists do.
  if (!IsLineList(m_type) || n < 0 || static_cast<std::size_t>(n) >= m_values.size()) return 0;
  // Later lines move down by one, so indexes after n held by a caller no longer match.
  m_values.erase(m_values.begin() + n);
  return 1;
}
