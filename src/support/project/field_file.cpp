/*
 * Keeps a set of numbered field definitions, reads and writes them through INIWorker, and answers
 * which fields are on for a tag path. Each field is owned by the m_fields slot of its own number;
 * m_defined, m_altSort, m_nextFree and the role pointers (m_general, m_status and so on) describe
 * those slots and must change along with them. AddField, RemoveField and ChangeFieldno do that
 * upkeep and end with Changed, so that look-ups by name or path stop using answers cached for the
 * earlier revision. Load fills the set through AddField, and Save walks it in m_defined order.
 */
#include <algorithm>

#include "support/project/field_answers.h"
#include "support/project/field_defs.h"
#include "support/project/field_internal.h"
#include "support/project/ini_worker.h"

using vorn::fields::FieldAnswerTables;
using vorn::fields::FieldAnswers;
using vorn::fields::PathQuestion;
using vorn::fields::Revision;
using vorn::fields::Touch;
using vorn::fields::TrimBlanks;

// Answers that depend on the fields' names and rules, for the revision of the
// fields they were made at (see vorn::fields::Revision). Parsers and query
// threads share one set of definitions and ask it from many threads; they
// read the answers without a lock.
struct CVornFileINI::LookupCache : vorn::fields::FieldAnswerTables {};

CVornFileINI::CVornFileINI() : m_cache(std::make_unique<LookupCache>()) {}

// Defined here because destroying the unique_ptr needs the complete LookupCache, which is declared
// only above.
CVornFileINI::~CVornFileINI() = default;

// Needed after a change that can alter a name look-up or a Check result, since both ask the cache
// for answers by Revision().
void CVornFileINI::Changed() { Touch(); }

// The role pointers do not own their fields, so they are cleared together with the slots they
// point into. m_nextFree starts at 1 because 0 is kept for the general field, and m_maxFieldno at
// -1 so that even field 0 raises it.
void CVornFileINI::Reset() {
  for (auto& field : m_fields) field.reset();
  m_defined.Clear();
  m_count = 0;
  m_maxFieldno = -1;
  m_attribute = m_tag = m_general = m_link = m_id = m_status = nullptr;
  m_nextFree = 1;
  m_maxTitleLength = 256;
  m_separator = "@";
  m_titleItems.clear();
  m_usedLength = 0;
  m_altSort.Clear();
  m_statusNames.clear();
  m_statusStrings.clear();
  m_statusPictures.clear();
  m_statusByName.clear();
  m_statusByString.clear();
  Changed();
}

// ---- Load and save ---------------------------------------------------------

int CVornFileINI::Load(const std::string& path) {
  Reset();
  INIWorker worker(path, 0);
  // One read of the file; every key below comes from memory. An unreadable
  // file reads as empty.
  worker.BeginBatch();
  for (int n = 0; n < VORN_FIELD_COUNT; ++n) {
    CVornField field;
    if (field.Load(worker, n)) AddField(field);
  }
  LoadTitleInfo(worker);
  // m_status is set by AddField when a loaded field carries the status rule, so this test has to
  // follow the field loop.
  if (m_status != nullptr) LoadStatuses(worker);
  worker.DiscardBatch();
  return 1;
}

int CVornFileINI::Save(const std::string& path) {
  // Number 0 belongs to the general field.
  if (m_general != nullptr) {
    // If another field holds number 0, ChangeFieldno swaps the two, and that field takes the
    // general field's old number.
    ChangeFieldno(m_general, VORN_GENERAL_FIELDNO);
  } else if (CVornField* first = GetField(VORN_GENERAL_FIELDNO);
             first != nullptr && !first->HasFieldRule(FIELDRULE_GENERAL) && m_nextFree >= 0) {
    // A field can sit at 0 without the rule once its general role was taken away. Left there, it
    // would become general again at the next Load, because AddField gives the rule to number 0.
    // With no number free it stays at 0.
    ChangeFieldno(first, m_nextFree);
  }
  try {
    INIWorker worker(path, 1);
    // The whole file is rebuilt in memory and replaces the old one in one
    // rename: a failed save leaves the previous definitions whole.
    worker.BeginBatch();
    worker.DeleteContents();
    for (int pos = GetStartPosition(); pos != 0;) {
      // The result is used without a null check: a number is in m_defined exactly when its slot in
      // m_fields is filled.
      if (!GetNextField(pos)->Save(worker)) return 0;
    }
    SaveTitleInfo(worker);
    if (m_status != nullptr) SaveStatuses(worker);
    return worker.CommitBatch();
  } catch (const VornINIException&) {
    return 0;
  }
}

// ---- Fields ----------------------------------------------------------------

CVornField* CVornFileINI::GetField(int n) const {
  // The lower bound also catches -1, the number of a field not yet placed and the "none found"
  // answer of FindFirstField.
  if (n < 0 || n >= VORN_FIELD_COUNT) return nullptr;
  return m_fields[n].get();
}

CVornField* CVornFileINI::GetField(std::string_view name) const {
  const FieldAnswerTables::Reading reading(*m_cache);
  return m_cache->Current(Revision(), nullptr, m_fields).FieldNamed(name);
}

std::string CVornFileINI::GetFieldName(int n) const {
  const CVornField* field = GetField(n);
  return field ? field->GetName() : std::string();
}

int CVornFileINI::GetFieldName(std::string& name, int n) const {
  const CVornField* field = GetField(n);
  name = field ? field->GetName() : std::string();
  return field ? 1 : 0;
}

std::uint32_t CVornFileINI::GetFieldRule(int n) const {
  const CVornField* field = GetField(n);
  return field ? field->GetFieldRule() : 0;
}

// The position is advanced by the call and becomes 0 after the last field, so callers loop until
// it is 0 and do not compute it themselves.
CVornField* CVornFileINI::GetNextField(int& position) const {
  if (position <= 0) {
    position = 0;
    return nullptr;
  }
  return GetField(m_defined.GetNextFieldno(position));
}

CVornField* CVornFileINI::AddField(const CVornField& field) {
  return AddField(new CVornField(field));
}

// Takes ownership at once, even when it refuses: a field whose number is out of range or already
// taken is deleted and null is returned, so the caller must not touch the pointer again. Only a
// field already held here survives a refusal, which is why that test comes before the unique_ptr
// is made.
CVornField* CVornFileINI::AddField(CVornField* field) {
  if (field == nullptr) return nullptr;
  for (const auto& held : m_fields) {
    if (held.get() == field) return nullptr;  // already ours: never own twice
  }
  std::unique_ptr<CVornField> owned(field);
  // When no number is free, m_nextFree is -1, the field keeps -1 and the range test below refuses
  // it.
  if (field->GetFieldno() == -1) field->SetFieldno(m_nextFree);
  const int n = field->GetFieldno();
  if (n < 0 || n >= VORN_FIELD_COUNT || m_fields[n]) return nullptr;

  // Only accepted fields count: the highest number bounds the loops of the
  // server and the gateway over field numbers.
  m_maxFieldno = std::max(m_maxFieldno, n);
  m_fields[n] = std::move(owned);
  m_defined.Set(n);
  ++m_count;
  // Must come before the rule is read below, so that the new bit counts when the role is chosen.
  if (n == VORN_GENERAL_FIELDNO) field->AddFieldRule(FIELDRULE_GENERAL);

  const std::uint32_t rule = field->GetFieldRule();
  // One role at most is given, the first match in this order. SetSpecialField takes the rule bit
  // from an earlier holder, so with two tag fields the one added last wins. It accepts only fields
  // already in their slot, hence the place after the move into m_fields.
  if (rule & FIELDRULE_ATTRIBUTE) {
    SetSpecialField(m_attribute, FIELDRULE_ATTRIBUTE, field);
  } else if (rule & FIELDRULE_TAG) {
    SetSpecialField(m_tag, FIELDRULE_TAG, field);
  } else if (rule & FIELDRULE_GENERAL) {
    SetSpecialField(m_general, FIELDRULE_GENERAL, field);
  } else if (rule & FIELDRULE_ID) {
    SetSpecialField(m_id, FIELDRULE_ID, field);
  } else if (rule & FIELDRULE_LINK) {
    SetSpecialField(m_link, FIELDRULE_LINK, field);
  } else if (rule & FIELDRULE_STATUS) {
    SetSpecialField(m_status, FIELDRULE_STATUS, field);
  }
  if (rule & FIELDRULE_ALTSORT) m_altSort.Set(n);
  if (n == m_nextFree) FindNextFree();
  Changed();
  return field;
}

// Scans upward only, which is enough because RemoveField and ChangeFieldno lower m_nextFree when a
// smaller number comes free. With 1, 2 and 4 held, m_nextFree is 3; once 3 is added the scan
// passes 4 and stops at 5. The value -1 means that no number is left.
void CVornFileINI::FindNextFree() {
  if (m_nextFree < 0) return;
  // Number 0 is the general field's and is never handed out.
  int n = std::max(m_nextFree, 1);
  while (n < VORN_FIELD_COUNT && m_fields[n]) ++n;
  m_nextFree = n < VORN_FIELD_COUNT ? n : -1;
}

void CVornFileINI::ClearSpecialRoles(const CVornField* field) {
  // Every role, not only the first: a field may have been given several by
  // hand, and no role may point at a deleted field.
  for (CVornField** slot : {&m_attribute, &m_tag, &m_general, &m_id, &m_link, &m_status}) {
    if (*slot == field) *slot = nullptr;
  }
}

int CVornFileINI::RemoveField(int n) {
  if (n < 0 || n >= VORN_FIELD_COUNT || !m_fields[n]) return 0;
  // Roles are compared by pointer, so this runs before the field is deleted.
  ClearSpecialRoles(m_fields[n].get());
  m_fields[n].reset();
  RemoveTitleItemsOf(n);
  m_defined.Reset(n);
  m_altSort.Reset(n);
  --m_count;
  // With m_nextFree at 7, removing field 3 makes it 3, while removing field 9 leaves it at 7.
  // m_maxFieldno is not lowered; it stays an upper bound.
  if (n != VORN_GENERAL_FIELDNO && (m_nextFree < 0 || n < m_nextFree)) m_nextFree = n;
  Changed();
  return 1;
}

int CVornFileINI::RemoveField(CVornField* field) {
  if (field == nullptr) return 0;
  const int n = field->GetFieldno();
  // Refuses a field that is not the one held under its number, such as one belonging to another
  // set. The pointer must still be valid, as it is read first.
  if (GetField(n) != field) return 0;
  return RemoveField(n);
}

// Moves a field to number m, or swaps when m is taken: moving field 5 to a taken 2 leaves the
// former 2 at 5. Pointers to both fields stay valid, since only the slots change.
int CVornFileINI::ChangeFieldno(CVornField* field, int m) {
  if (field == nullptr || m < 0 || m >= VORN_FIELD_COUNT) return 0;
  const int old = field->GetFieldno();
  if (GetField(old) != field) return 0;
  if (old == m) return 1;
  // Both flags are read before either is changed, because they are written back crosswise below.
  const int oldSorted = m_altSort.IsSet(old);
  const int newSorted = m_altSort.IsSet(m);
  if (m_fields[m]) {
    std::swap(m_fields[old], m_fields[m]);
    m_fields[old]->SetFieldno(old);
  } else {
    m_fields[m] = std::move(m_fields[old]);
    m_defined.Set(m);
    m_defined.Reset(old);
    // Moving 2 to a free 4 while m_nextFree is 4 lowers it to 2 here, and the test at the end then
    // needs no scan. Moving 6 to 4 keeps it at 4, and FindNextFree goes on from there.
    if (old != VORN_GENERAL_FIELDNO && (m_nextFree < 0 || old < m_nextFree)) m_nextFree = old;
  }
  field->SetFieldno(m);
  // The alternative sort belongs to the field, not to the number.
  m_altSort.Reset(old);
  m_altSort.Reset(m);
  if (oldSorted) m_altSort.Set(m);
  if (newSorted) m_altSort.Set(old);
  m_maxFieldno = std::max(m_maxFieldno, m);
  if (m == m_nextFree) FindNextFree();
  Changed();
  return 1;
}

// ---- Special fields --------------------------------------------------------

int CVornFileINI::SetSpecialField(CVornField*& slot, std::uint32_t bit, CVornField* field) {
  // A null field is allowed and empties the role; a field not held in this set is refused.
  if (field != nullptr && GetField(field->GetFieldno()) != field) return 0;
  if (slot == field) {
    if (field) field->AddFieldRule(bit);
    return 1;
  }
  if (slot != nullptr) {
    slot->RemoveFieldRule(bit);
    // Title items of the former holder go with the role; setting the same field again returns
    // earlier and keeps them.
    RemoveTitleItemsOf(slot->GetFieldno());
  }
  slot = field;
  if (field) field->AddFieldRule(bit);
  return 1;
}

int CVornFileINI::SetGeneralField(CVornField* field) {
  return SetSpecialField(m_general, FIELDRULE_GENERAL, field);
}
int CVornFileINI::SetAttributeField(CVornField* field) {
  return SetSpecialField(m_attribute, FIELDRULE_ATTRIBUTE, field);
}
int CVornFileINI::SetTagField(CVornField* field) { return SetSpecialField(m_tag, FIELDRULE_TAG, field); }
int CVornFileINI::SetLinkField(CVornField* field) { return SetSpecialField(m_link, FIELDRULE_LINK, field); }
int CVornFileINI::SetIDField(CVornField* field) { return SetSpecialField(m_id, FIELDRULE_ID, field); }
int CVornFileINI::SetStatusField(CVornField* field) {
  return SetSpecialField(m_status, FIELDRULE_STATUS, field);
}

// ---- Field sets ------------------------------------------------------------

CVornFieldList CVornFileINI::Check(std::string_view tagPath, const std::string_view* attributeName) const {
  // One file type for the whole look-up, even when it is switched meanwhile.
  const PathQuestion question(GetCurrentFTD(), attributeName, tagPath);
  // Held until the return, since the table and the list found in it are used by reference; the
  // caller receives a copy.
  const FieldAnswerTables::Reading reading(*m_cache);
  FieldAnswers& table = m_cache->Current(Revision(), nullptr, m_fields);
  if (const CVornFieldList* known = table.Find(question)) return *known;

  CVornFieldList list;
  for (int n = 0; n < VORN_FIELD_COUNT; ++n) {
    const CVornField* field = m_fields[n].get();
    if (field == nullptr) continue;
    const int on = attributeName ? field->IsFieldOn(question.fileType, tagPath, *attributeName)
                                 : field->IsFieldOn(question.fileType, tagPath);
    if (on) list.Set(n);
  }
  // If the table does not take the answer, Current is called again with that table as its
  // argument, and the answer is offered to the one it returns. The list is returned whether or not
  // it was stored.
  if (!table.Enter(question, list)) m_cache->Current(Revision(), &table, m_fields).Enter(question, list);
  return list;
}

CVornFieldList CVornFileINI::CheckFields(std::string_view tagPath) const { return Check(tagPath, nullptr); }

// An empty attribute name is still a question about an attribute, because the pointer passed on is
// not null.
CVornFieldList CVornFileINI::CheckFields(std::string_view tagPath, std::string_view attributeName) const {
  return Check(tagPath, &attributeName);
}

// Expands one level only, as the loop runs over the input and not the result. If field 3 lists 5
// and field 5 lists 8, {3} becomes {3, 5}.
CVornFieldList CVornFileINI::ExpandFieldList(const CVornFieldList& list) const {
  if (list.IsEmpty()) return list;
  CVornFieldList result = list;
  for (int pos = list.GetStartPosition(); pos != 0;) {
    if (const CVornField* field = GetField(list.GetNextFieldno(pos))) result |= field->GetFieldList();
  }
  return result;
}

// Each field needs at least one of the bits, not all of them. An empty list or an undefined number
// gives 0.
int CVornFileINI::IsFieldRuleSet(const CVornFieldList& list, std::uint32_t bits) const {
  int pos = list.GetStartPosition();
  if (pos == 0) return 0;
  while (pos != 0) {
    const CVornField* field = GetField(list.GetNextFieldno(pos));
    if (field == nullptr || (field->GetFieldRule() & bits) == 0) return 0;
  }
  return 1;
}

int CVornFileINI::FindFirstField(const CVornFieldList& list, std::uint32_t bits) const {
  for (int pos = list.GetStartPosition(); pos != 0;) {
    const int n = list.GetNextFieldno(pos);
    const CVornField* field = GetField(n);
    if (field != nullptr && (field->GetFieldRule() & bits) != 0) return n;
  }
  return -1;
}

// Replaces field names by numbers in "name:value;" text. With Title as 3 and Tag as 7, "Title :
// a;Tag:b" gains a closing semicolon and becomes "3:a;7:b;". Text without a colon is returned
// unchanged.
std::string CVornFileINI::MapFieldsToFieldno(const std::string& input, std::string& errors) const {
  errors.clear();
  if (input.find(':') == std::string::npos) return input;
  std::string text = input;
  if (text.empty() || text.back() != ';') text += ';';

  std::string result;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t colon = text.find(':', pos);
    if (colon == std::string::npos) {
      result.clear();
      break;
    }
    size_t end = text.find(';', colon);
    if (end == std::string::npos) end = text.size();  // cannot happen: text ends with ';'
    const std::string_view name = TrimBlanks(std::string_view(text).substr(pos, colon - pos));
    const std::string_view value = TrimBlanks(std::string_view(text).substr(colon + 1, end - colon - 1));
    if (const CVornField* field = GetField(name)) {
      result += std::to_string(field->GetFieldno());
      result += ':';
      result += value;
      result += ';';
    } else {
      result.clear();
      // The loop goes on after an unknown name, so that errors gathers each one; the input is put
      // in front at the end.
      errors += "\n   fieldname ";
      errors += name;
      errors += " is invalid";
    }
    pos = end + 1;
  }
  if (!errors.empty()) errors.insert(0, input);
  return result;
}

// ---- File-type definitions -------------------------------------------------

int CVornFileINI::ReadFTD(int t, const std::string& path, int deleteFirst, int /*flag*/) {
  if (t < 0) return 0;
  INIWorker worker(path, 0);
  worker.BeginBatch();
  int any = 0;
  for (auto& field : m_fields) {
    if (!field) continue;
    if (deleteFirst) field->DeleteTagsAndAttrs(t);
    if (field->LoadFTD(worker, t)) any = 1;
  }
  worker.DiscardBatch();
  // Called even when nothing was read, because deleteFirst may already have removed tags.
  Changed();
  return any;
}

int CVornFileINI::SaveFTD(int t, const std::string& path, int replaceWhole) {
  if (t < 0) return 0;
  try {
    INIWorker worker(path, 1);
    worker.BeginBatch();
    if (replaceWhole) worker.DeleteContents();
    for (const auto& field : m_fields) {
      // The first field that fails ends the save before CommitBatch.
      if (field && !field->SaveFTD(worker, t)) return 0;
    }
    return worker.CommitBatch();
  } catch (const VornINIException&) {
    return 0;
  }
}

int CVornFileINI::DeleteFileTypeInfo(int t) {
  for (auto& field : m_fields) {
    if (field) field->DeleteFTD(t);
  }
  Changed();
  return 1;
}
