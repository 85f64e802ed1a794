/*
 * Reads and writes numbered fields and their routing rules as INI keys, and decides whether a tag
 * path, with or without an attribute name, feeds a field. A field keeps its rules in two tables
 * indexed by file type, one for tags and one for attributes, which grow independently. Load must
 * run before LoadFTD, because the field number it stores names the section the rules come from.
 * Matching goes from IsFieldOn through the list of one file type down to the single rule, and the
 * first match decides. Changes made here to names or rules end in Touch, since look-up tables are
 * kept per revision of the fields.
 */
#include <algorithm>
#include <cctype>

#include "platform/ini_file.h"
#include "support/project/field_defs.h"
#include "support/project/field_internal.h"
#include "support/project/ini_worker.h"

using vorn::fields::Numbered;
using vorn::fields::NumberedSpaced;
using vorn::fields::Touch;

namespace {

// Caps a stored count by what the section can hold (three keys per rule at
// most), so a corrupt count cannot make a load loop for long.
int BoundedCount(INIWorker& worker, const char* key) {
  int count = 0;
  worker.GetNum(key, count, 0);
  if (count <= 0) return 0;
  // Counts the keys of the worker's current section, so SetSection must come first. With 8 keys
  // present, a stored count of 2 stays 2 and a count of 1000000 becomes 8.
  const int keys = static_cast<int>(worker.GetKeyNames(worker.GetSection()).size());
  return std::min(count, keys);
}

}  // namespace

// ---- CVornTag --------------------------------------------------------------

int CVornTag::Save(INIWorker& worker, int n) const {
  // The first failed write stops the chain, so the rule's remaining keys are not written.
  return worker.PutString(NumberedSpaced("Tag Path", n), m_tagPath) &&
                 worker.PutNum(NumberedSpaced("Ignore Parent Fields", n), m_ignoreParent) &&
                 worker.PutNum(NumberedSpaced("Add to Tag Field", n), m_addToTagField)
             ? 1
             : 0;
}

int CVornTag::Load(INIWorker& worker, int n) {
  worker.GetString(NumberedSpaced("Tag Path", n), m_tagPath);
  worker.GetNum(NumberedSpaced("Ignore Parent Fields", n), m_ignoreParent, 0);
  worker.GetNum(NumberedSpaced("Add to Tag Field", n), m_addToTagField, 0);
  return 1;
}

int CVornTag::IsTagOn(std::string_view path) const {
  // With the ignore-parent flag, pattern "<html><*" takes "<html><body>", because the parent
  // "<html>" does not match. It refuses "<html><body><p>", because the parent "<html><body>"
  // matches already.
  if (!MatchTagPath(m_tagPath, path)) return 0;
  if (!m_ignoreParent) return 1;
  // The parent element's path is everything before the last "<": when the
  // rule already selects the parent, this element's text reaches the field
  // through the parent and must not be taken twice.
  const size_t last = path.rfind('<');
  // A "<" at position 0 is the outermost element, which has no parent that could have delivered
  // the text.
  if (last == std::string_view::npos || last == 0) return 1;
  return MatchTagPath(m_tagPath, path.substr(0, last)) ? 0 : 1;
}

// ---- CVornAttribute --------------------------------------------------------

int CVornAttribute::Save(INIWorker& worker, int n) const {
  return worker.PutString(NumberedSpaced("Attribute Path", n), m_tagPath) &&
                 worker.PutString(NumberedSpaced("Attribute Name", n), m_attribute) &&
                 worker.PutNum(NumberedSpaced("Add to Attribute Field", n), m_addToAttributeField)
             ? 1
             : 0;
}

int CVornAttribute::Load(INIWorker& worker, int n) {
  worker.GetString(NumberedSpaced("Attribute Path", n), m_tagPath);
  worker.GetString(NumberedSpaced("Attribute Name", n), m_attribute);
  worker.GetNum(NumberedSpaced("Add to Attribute Field", n), m_addToAttributeField, 0);
  // Attribute rules have no such key in the file, but the inherited IsTagOn reads the flag.
  // Clearing it makes a reused object match on its path pattern alone.
  m_ignoreParent = 0;
  return 1;
}

int CVornAttribute::IsAttributeOn(std::string_view path, std::string_view name) const {
  // The plain name comparison comes first and spares the pattern match for attributes with another
  // name. The conditional applies to the whole "and" expression.
  return name == m_attribute && IsTagOn(path) ? 1 : 0;
}

// ---- CVornField: basics ----------------------------------------------------

CVornField::CVornField() = default;

CVornField::CVornField(std::string name, std::string title, std::uint32_t rule, int fieldno)
    : m_name(std::move(name)), m_title(std::move(title)), m_rule(rule), m_fieldno(fieldno) {
  // Reads m_name, not the parameter, which has already been moved from.
  if (m_title.empty()) m_title = m_name;
}

// The rule lists hold unique_ptr elements, which cannot be copied member by member, so both tables
// are left to start empty.
CVornField::CVornField(const CVornField& other)
    : m_name(other.m_name),
      m_title(other.m_title),
      m_rule(other.m_rule),
      m_locale(other.m_locale),
      m_fieldno(other.m_fieldno),
      m_parent(other.m_parent),
      m_fieldList(other.m_fieldList) {}

CVornField& CVornField::operator=(const CVornField& other) {
  // Without this test, assigning a field to itself would delete its own rules in the clears below.
  if (this == &other) return *this;
  m_name = other.m_name;
  m_title = other.m_title;
  m_rule = other.m_rule;
  m_locale = other.m_locale;
  m_fieldno = other.m_fieldno;
  m_parent = other.m_parent;
  m_fieldList = other.m_fieldList;
  // Rules held before the assignment belong to the replaced definition and go too, so the result
  // equals a fresh copy.
  m_tags.clear();
  m_attributes.clear();
  Touch();
  return *this;
}

CVornField::~CVornField() = default;

void CVornField::SetName(std::string name, int alsoTitle) {
  // The title must be copied before the next statement moves the string away.
  if (alsoTitle) m_title = name;
  m_name = std::move(name);
  Touch();
}

int CVornField::Load(INIWorker& worker, int n) {
  worker.SetSection(Numbered("FIELD", n));
  std::string name;
  // Nothing in the field has been changed yet, so a section without a name leaves the object as it
  // was, apart from the worker now standing in that section.
  if (!worker.GetString("NAME", name)) return 0;
  m_name = std::move(name);
  // Counterpart of Save, which leaves the title out when it equals the name.
  if (!worker.GetString("TITLE", m_title)) m_title = m_name;

  std::string text;
  // Set before the key is looked up, so a reused field does not keep its former handle when the
  // key is missing.
  m_locale = VORN_DEFAULT_CHARSET;
  if (worker.GetString("CHARSET", text)) {
    // Written unsigned; a signed form from older files wraps to the same
    // 32-bit handle.
    m_locale = static_cast<std::uint32_t>(vorn::platform::ParseIniInt64(text));
  }

  m_rule = worker.GetString("FIELDRULES", text) ? ParseFieldRules(text) : 0;

  m_fieldList.Clear();
  if (worker.GetString("INDEX", text)) {
    size_t pos = 0;
    // Walks the words between separators. For "3, 7,abc,-1" it sets 3 and 7, skips "abc" as no
    // number, and drops -1 at the range check. Runs of separators count as one, and trailing ones
    // end the loop.
    while (pos < text.size()) {
      const size_t start = text.find_first_not_of(", \t", pos);
      if (start == std::string::npos) break;
      size_t end = text.find_first_of(", \t", start);
      if (end == std::string::npos) end = text.size();
      const std::string_view part(text.data() + start, end - start);
      // A word that is no number must not route into the general field.
      const bool numeric = std::isdigit(static_cast<unsigned char>(part[0])) ||
                           (part.size() > 1 && (part[0] == '-' || part[0] == '+') &&
                            std::isdigit(static_cast<unsigned char>(part[1])));
      if (numeric) {
        const int n2 = vorn::platform::ParseIniInt(part);
        if (n2 >= 0 && n2 <= VORN_MAX_FIELDNO) m_fieldList.Set(n2);
      }
      pos = end;
    }
  }

  if (!worker.GetNum("Parent Field", m_parent)) m_parent = -1;
  // The number comes from the section asked for. Rules already loaded from file-type definitions
  // are not touched by this method.
  m_fieldno = n;
  Touch();
  return 1;
}

int CVornField::Save(INIWorker& worker) const {
  worker.SetSection(Numbered("FIELD", m_fieldno));
  if (!worker.PutString("NAME", m_name)) return 0;
  if (m_title != m_name && !worker.PutString("TITLE", m_title)) return 0;
  if (!worker.PutString("FIELDRULES", FormatFieldRules(m_rule))) return 0;
  if (!m_fieldList.IsEmpty()) {
    std::string list;
    // Position 0 marks the end of the walk and is not field number 0, which is a valid entry here.
    // GetNextFieldno advances pos itself, so the loop has no step of its own.
    for (int pos = m_fieldList.GetStartPosition(); pos != 0;) {
      if (!list.empty()) list += ',';
      list += std::to_string(m_fieldList.GetNextFieldno(pos));
    }
    if (!list.empty() && !worker.PutString("INDEX", list)) return 0;
  }
  if (m_parent != -1 && !worker.PutNum("Parent Field", m_parent)) return 0;
  return worker.PutString("CHARSET", std::to_string(m_locale));
}

// ---- CVornField: rules per file type ---------------------------------------

CVornField::TagList* CVornField::Tags(int t, bool grow) {
  if (t < 0) return nullptr;
  if (static_cast<size_t>(t) >= m_tags.size()) {
    if (!grow) return nullptr;
    // Asking for type 3 in a table of one entry makes four, the new ones empty. Growing may move
    // the entries, so a list pointer obtained earlier from the same table must not be used
    // afterwards.
    m_tags.resize(static_cast<size_t>(t) + 1);
  }
  return &m_tags[static_cast<size_t>(t)];
}

const CVornField::TagList* CVornField::Tags(int t) const {
  // The const form cannot grow the table; its callers treat a missing entry like an empty list.
  if (t < 0 || static_cast<size_t>(t) >= m_tags.size()) return nullptr;
  return &m_tags[static_cast<size_t>(t)];
}

CVornField::AttributeList* CVornField::Attributes(int t, bool grow) {
  if (t < 0) return nullptr;
  if (static_cast<size_t>(t) >= m_attributes.size()) {
    if (!grow) return nullptr;
    m_attributes.resize(static_cast<size_t>(t) + 1);
  }
  return &m_attributes[static_cast<size_t>(t)];
}

const CVornField::AttributeList* CVornField::Attributes(int t) const {
  if (t < 0 || static_cast<size_t>(t) >= m_attributes.size()) return nullptr;
  return &m_attributes[static_cast<size_t>(t)];
}

int CVornField::LoadFTD(INIWorker& worker, int t) {
  TagList* tags = Tags(t, true);
  // Growing this table leaves the tags pointer valid, because the two kinds of rules live in
  // separate vectors.
  AttributeList* attributes = Attributes(t, true);
  if (tags == nullptr || attributes == nullptr) return 0;
  // Must precede both BoundedCount calls, which read the count and the keys of the current
  // section.
  worker.SetSection(Numbered("Field", m_fieldno));
  int read = 0;
  const int tagCount = BoundedCount(worker, "Tag Number");
  // Keys are numbered from 1 and list indexes from 0. Rules are appended, so loading the same type
  // twice doubles them unless DeleteTagsAndAttrs runs in between.
  for (int i = 1; i <= tagCount; ++i) {
    auto tag = std::make_unique<CVornTag>();
    tag->Load(worker, i);
    tags->push_back(std::move(tag));
    ++read;
  }
  const int attributeCount = BoundedCount(worker, "Attribute Number");
  for (int i = 1; i <= attributeCount; ++i) {
    auto attribute = std::make_unique<CVornAttribute>();
    attribute->Load(worker, i);
    attributes->push_back(std::move(attribute));
    ++read;
  }
  if (read) Touch();
  return read;
}

int CVornField::SaveFTD(INIWorker& worker, int t) const {
  worker.SetSection(Numbered("Field", m_fieldno));
  const TagList* tags = Tags(t);
  const AttributeList* attributes = Attributes(t);
  // A zero is written as well: in a file whose other keys are kept, it replaces an older count,
  // and LoadFTD then reads none of the old rules.
  if (!worker.PutNum("Tag Number", tags ? static_cast<int>(tags->size()) : 0)) return 0;
  if (tags) {
    for (size_t i = 0; i < tags->size(); ++i) {
      if (!(*tags)[i]->Save(worker, static_cast<int>(i) + 1)) return 0;
    }
  }
  if (!worker.PutNum("Attribute Number", attributes ? static_cast<int>(attributes->size()) : 0)) {
    return 0;
  }
  if (attributes) {
    for (size_t i = 0; i < attributes->size(); ++i) {
      if (!(*attributes)[i]->Save(worker, static_cast<int>(i) + 1)) return 0;
    }
  }
  return 1;
}

int CVornField::GetNumberOfTags(int t) const {
  const TagList* tags = Tags(t);
  return tags ? static_cast<int>(tags->size()) : 0;
}

int CVornField::GetNumberOfAttributes(int t) const {
  const AttributeList* attributes = Attributes(t);
  return attributes ? static_cast<int>(attributes->size()) : 0;
}

const CVornTag* CVornField::GetTagRule(int t, int i) const {
  const TagList* tags = Tags(t);
  if (tags == nullptr || i < 0 || static_cast<size_t>(i) >= tags->size()) return nullptr;
  // The field keeps ownership. The pointer survives adding or inserting other rules, since just
  // the owning pointers move, but not replacing or removing this one.
  return (*tags)[static_cast<size_t>(i)].get();
}

const CVornAttribute* CVornField::GetAttributeRule(int t, int i) const {
  const AttributeList* attributes = Attributes(t);
  if (attributes == nullptr || i < 0 || static_cast<size_t>(i) >= attributes->size()) return nullptr;
  return (*attributes)[static_cast<size_t>(i)].get();
}

std::string CVornField::GetTag(int t, int i) const {
  const CVornTag* tag = GetTagRule(t, i);
  // Returns a copy, which stays valid after the rule is changed or removed.
  return tag ? tag->GetTagPath() : std::string();
}

int CVornField::GetAttribPathAndName(int t, int i, std::string& path, std::string& name) const {
  const CVornAttribute* attribute = GetAttributeRule(t, i);
  // On failure path and name keep what the caller had in them.
  if (attribute == nullptr) return 0;
  path = attribute->GetTagPath();
  name = attribute->GetAttribute();
  return 1;
}

int CVornField::AddTag(int t, std::string path, int ignoreParentFields, int addToTagField) {
  TagList* tags = Tags(t, true);
  if (tags == nullptr) return -1;
  tags->push_back(std::make_unique<CVornTag>(std::move(path), ignoreParentFields, addToTagField));
  Touch();
  // The new rule is last, so its index is the new size minus one.
  return static_cast<int>(tags->size()) - 1;
}

int CVornField::AddAttribute(int t, std::string path, std::string name, int addToAttributeField) {
  AttributeList* attributes = Attributes(t, true);
  if (attributes == nullptr) return -1;
  attributes->push_back(
      std::make_unique<CVornAttribute>(std::move(path), std::move(name), addToAttributeField));
  Touch();
  return static_cast<int>(attributes->size()) - 1;
}

int CVornField::InsertTagAt(int t, int i, std::string path, int ignoreParentFields,
                            int addToTagField) {
  TagList* tags = Tags(t, true);
  // An index equal to the size is allowed and appends. In a list A, B, index 1 gives A, new, B. A
  // refused index may still have grown the table, but an empty entry answers like a missing one.
  if (tags == nullptr || i < 0 || static_cast<size_t>(i) > tags->size()) return 0;
  tags->insert(tags->begin() + i,
               std::make_unique<CVornTag>(std::move(path), ignoreParentFields, addToTagField));
  Touch();
  return 1;
}

int CVornField::SetTagAt(int t, int i, std::string path, int ignoreParentFields, int addToTagField) {
  // Does not grow the table, as a missing entry has no rule to replace.
  TagList* tags = Tags(t, false);
  if (tags == nullptr || i < 0 || static_cast<size_t>(i) >= tags->size()) return 0;
  (*tags)[static_cast<size_t>(i)] =
      std::make_unique<CVornTag>(std::move(path), ignoreParentFields, addToTagField);
  // The old rule object is destroyed by the assignment above, so pointers from GetTagRule to it
  // are no longer valid.
  Touch();
  return 1;
}

int CVornField::InsertAttributeAt(int t, int i, std::string path, std::string name,
                                  int addToAttributeField) {
  AttributeList* attributes = Attributes(t, true);
  // Same bounds as InsertTagAt: the size itself is a valid position and means the end.
  if (attributes == nullptr || i < 0 || static_cast<size_t>(i) > attributes->size()) return 0;
  attributes->insert(attributes->begin() + i,
                     std::make_unique<CVornAttribute>(std::move(path), std::move(name),
                                                      addToAttributeField));
  Touch();
  return 1;
}

int CVornField::SetAttributeAt(int t, int i, std::string path, std::string name,
                               int addToAttributeField) {
  AttributeList* attributes = Attributes(t, false);
  // Here the size itself is out of range, because an existing rule must be replaced.
  if (attributes == nullptr || i < 0 || static_cast<size_t>(i) >= attributes->size()) return 0;
  (*attributes)[static_cast<size_t>(i)] =
      std::make_unique<CVornAttribute>(std::move(path), std::move(name), addToAttributeField);
  Touch();
  return 1;
}

int CVornField::RemoveTag(int t, int i) {
  TagList* tags = Tags(t, false);
  if (tags == nullptr || i < 0 || static_cast<size_t>(i) >= tags->size()) return 0;
  // Later rules move down by one, so a caller removing several by index should go from the highest
  // to the lowest.
  tags->erase(tags->begin() + i);
  Touch();
  return 1;
}

int CVornField::RemoveAttribute(int t, int i) {
  AttributeList* attributes = Attributes(t, false);
  if (attributes == nullptr || i < 0 || static_cast<size_t>(i) >= attributes->size()) return 0;
  attributes->erase(attributes->begin() + i);
  Touch();
  return 1;
}

int CVornField::IfIgnoreParentFields(int t, int i) const {
  const CVornTag* tag = GetTagRule(t, i);
  // The 0 for a missing rule looks the same as a flag that is off; GetTagRule tells them apart.
  return tag ? tag->IfIgnoreParentFields() : 0;
}

int CVornField::IfAddToTagField(int t, int i) const {
  const CVornTag* tag = GetTagRule(t, i);
  return tag ? tag->IfAddToTagField() : 0;
}

int CVornField::IfAddToAttributeField(int t, int i) const {
  const CVornAttribute* attribute = GetAttributeRule(t, i);
  return attribute ? attribute->IfAddToAttributeField() : 0;
}

int CVornField::IsFieldOn(int t, std::string_view tagPath) const {
  const TagList* tags = Tags(t);
  if (tags == nullptr) return 0;
  for (const auto& tag : *tags) {
    // Rules are judged independently: one that refuses the path because of its parent does not
    // keep a later rule from taking it.
    if (tag->IsTagOn(tagPath)) return 1;
  }
  return 0;
}

int CVornField::IsFieldOn(int t, std::string_view tagPath, std::string_view attributeName) const {
  const AttributeList* attributes = Attributes(t);
  if (attributes == nullptr) return 0;
  for (const auto& attribute : *attributes) {
    // Consults the attribute rules alone, so a tag rule matching the same element does not turn
    // its attributes on.
    if (attribute->IsAttributeOn(tagPath, attributeName)) return 1;
  }
  return 0;
}

void CVornField::DeleteTagsAndAttrs(int t) {
  // Empties the lists but keeps their entries, so the indexes of other file types stay the same.
  if (TagList* tags = Tags(t, false)) tags->clear();
  if (AttributeList* attributes = Attributes(t, false)) attributes->clear();
  Touch();
}

void CVornField::DeleteFTD(int t) {
  if (t < 0) return;
  // Each table is checked by its own size, since AddTag grows just one of them. With three tag
  // entries and one attribute entry, deleting type 1 moves tag type 2 to 1 and leaves the
  // attributes alone. Do this for all fields of a set together, or the same index will mean
  // different file types in different fields.
  if (static_cast<size_t>(t) < m_tags.size()) m_tags.erase(m_tags.begin() + t);
  if (static_cast<size_t>(t) < m_attributes.size()) m_attributes.erase(m_attributes.begin() + t);
  Touch();
}
