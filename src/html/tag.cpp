#include "html/tag.h"

#include <cstddef>

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// Tags carry few attributes: a linear search beats any map here.
int VornTag::Find(std::string_view name) const {
  for (std::size_t i = 0; i < m_attributes.size(); ++i)
    if (m_attributes[i].name == name) return static_cast<int>(i);
  return -1;
}

std::string VornTag::ToString() const {
  std::size_t size = m_name.size() + 3;
  for (int i : m_order) size += m_attributes[i].name.size() + m_attributes[i].value.size() + 2;
  std::string text;
  text.reserve(size);
  text += '<';
  text += m_name;
  for (int i : m_order) {
    const Attribute& a = m_attributes[i];
    text += ' ';
    text += a.name;
    if (!a.value.empty()) {
      text += '=';
      text += a.value;
    }
  }
  if (m_selfClosed) text += '/';
  text += '>';
  return text;
}

int VornTag::GetAttributes(std::vector<std::string>& names, std::vector<std::string>& values) const {
  names.clear();
  values.clear();
  names.reserve(m_order.size());
  values.reserve(m_order.size());
  for (int i : m_order) {
    names.push_back(m_attributes[i].name);
    values.push_back(GetAttribute(m_attributes[i].name));
  }
  return static_cast<int>(names.size());
}

const std::string* VornTag::FindAttribute(std::string_view name) const {
  const int i = Find(name);
  return i < 0 ? nullptr : &m_attributes[i].value;
}

std::string VornTag::GetAttribute(std::string_view name) const {
  const std::string* value = FindAttribute(name);
  if (!value) return std::string();
  if (!value->empty() && ((*value)[0] == '\'' || (*value)[0] == '"')) {
    // A lone quote has no inside: the result is empty.
    if (value->size() < 2) return std::string();
    return value->substr(1, value->size() - 2);
  }
  return *value;
}

void VornTag::SetAttribute(std::string_view name, std::string value) {
  const int i = Find(name);
  if (i >= 0) {
    m_attributes[i].value = std::move(value);
    return;
  }
  m_attributes.push_back({std::string(name), std::move(value)});
  m_order.push_back(static_cast<int>(m_attributes.size()) - 1);
}

void VornTag::AddReadAttribute(std::string_view name, std::string value) {
  if (m_attributes.empty()) {
    // One allocation for the usual handful instead of growing step by step.
    m_attributes.reserve(4);
    m_order.reserve(4);
  }
  int i = Find(name);
  if (i < 0) {
    m_attributes.push_back({std::string(name), std::move(value)});
    i = static_cast<int>(m_attributes.size()) - 1;
  } else {
    m_attributes[i].value = std::move(value);
  }
  m_order.push_back(i);
}

int VornTag::ReplaceAttributeNoCase(std::string_view name, std::string_view value) {
  int replaced = 0;
  for (Attribute& a : m_attributes) {
    if (EqualsNoCase(a.name, name)) {
      a.value.assign(value);
      ++replaced;
    }
  }
  if (replaced == 0) SetAttribute(name, std::string(value));
  return replaced;
}
