#pragma once
// Field definitions of a database: its numbered fields (name, title, rules,
// routing, parent), the layout of a document's title made from field
// contents, the named statuses documents can carry, and, per file type, the
// tag paths and attributes of tagged documents that feed each field.
//
// The field-definition file (".ini", see docs/formats/field-definitions.md):
//   [FIELD<n>]          n = 0..124, in number order; keys in this order:
//       NAME (required: a section without it defines no field)
//       TITLE           only when it differs from the name [the name]
//       FIELDRULES      rule keywords joined by "," (read: split at commas
//                       and blanks; unknown words ignored) [none]
//       INDEX           field numbers joined by ",", only when non-empty:
//                       the fields a field's words are also indexed under
//       Parent Field    only when not -1 [-1]
//       CHARSET         keyboard-layout handle, decimal [67699721]
//   [Titles]            Max. Length [256], Separator ["@"], Items [0]
//   [Title Item <i>]    i = 1..Items: Field, Max. Length (0 = takes the room
//                       left), Add Once YES/NO [NO], Separator [""]
//   [Status]            Number (only with a status field)
//   [Status <i>]        i = 0..Number-1: Name, String, Picture [""]
//
// The file-type definition file ("FTD", one per file type):
//   [Field<n>]          Tag Number, then Tag Path <i>, Ignore Parent Fields
//                       <i>, Add to Tag Field <i> (i = 1..Tag Number);
//                       Attribute Number, then Attribute Path <i>,
//                       Attribute Name <i>, Add to Attribute Field <i>
//
// Field layouts that matter to the whole system: a field's words are indexed
// only when the field has FIELDRULE_EXPRESSIONS, and a searchable field
// routes its words to the general field with INDEX=0. field_layout.h builds
// that layout.
//
// Saving is atomic: the file is written to a temporary file and renamed, so
// a failed save leaves the previous file whole.
//
// Threads: the const look-ups of CVornFileINI (GetField, CheckFields,
// ExpandFieldList, ...) may run on several threads at once while nobody
// changes the definitions; any change needs exclusive use of the object and
// of its fields, except SetCurrentFTD. The look-ups by name and by tag path
// take no lock: their answers are shared through tables that are never
// changed in place, only replaced.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/project/field_list.h"

class INIWorker;
class VornSection;

// ---- Field rule bits (CVornField rule word) and their keywords ------------
inline constexpr std::uint32_t FIELDRULE_ADD_TO_GENERAL = 0x1;   // "AddToGeneral"
inline constexpr std::uint32_t FIELDRULE_WILDCARD = 0x2;         // "WILDCARD"
inline constexpr std::uint32_t FIELDRULE_PROXIMITY = 0x4;        // "PROXIMITY"
inline constexpr std::uint32_t FIELDRULE_NUMFIELD = 0x8;         // "NUMFIELD"
inline constexpr std::uint32_t FIELDRULE_NOTEXT = 0x10;          // "NOTEXT"
inline constexpr std::uint32_t FIELDRULE_NOINDEX = 0x20;         // "NOINDEX"
inline constexpr std::uint32_t FIELDRULE_BREAKWORDS = 0x40;      // "BREAKWORDS"
inline constexpr std::uint32_t FIELDRULE_DICTIONARY = 0x80;      // "DICTIONARY"
inline constexpr std::uint32_t FIELDRULE_EXPRESSIONS = 0x100;    // "EXPRESSIONS": words are indexed
inline constexpr std::uint32_t FIELDRULE_GENERAL = 0x10000;      // no keyword: the general field
inline constexpr std::uint32_t FIELDRULE_ATTRIBUTE = 0x20000;    // "ATTRIBUTE"
inline constexpr std::uint32_t FIELDRULE_TAG = 0x40000;          // "TAG"
inline constexpr std::uint32_t FIELDRULE_DATE = 0x80000;         // "DATE"
inline constexpr std::uint32_t FIELDRULE_ALTSORT = 0x100000;     // "AltSort"
inline constexpr std::uint32_t FIELDRULE_ID = 0x200000;          // "ID"
inline constexpr std::uint32_t FIELDRULE_LINK = 0x400000;        // "Link"
inline constexpr std::uint32_t FIELDRULE_ENTRY = 0x800000;       // "Entry"
inline constexpr std::uint32_t FIELDRULE_HIDDEN = 0x1000000;     // "Hidden"
inline constexpr std::uint32_t FIELDRULE_STATUS = 0x2000000;     // "Status"
inline constexpr std::uint32_t FIELDRULE_INDEX_ONCE = 0x4000000; // "IndexOnce"

// Keyboard-layout handle of a field when the file names none (04090409).
inline constexpr std::uint32_t VORN_DEFAULT_CHARSET = 67699721;

// The bits named by keywords in `text` (split at commas and blanks; exact,
// case-sensitive; unknown words ignored).
std::uint32_t ParseFieldRules(std::string_view text);
// The keywords of the bits set in `rule`, joined by ",", in the file's order
// (bits without a keyword, such as FIELDRULE_GENERAL, are left out).
std::string FormatFieldRules(std::uint32_t rule);
// Non-zero when `pattern` ("*" = any run of characters, every other
// character itself, case-sensitive) matches the whole `path`. Time is
// proportional to pattern length times path length at worst.
int MatchTagPath(std::string_view pattern, std::string_view path);

// ---- One tag-path rule of a field for one file type ------------------------
class CVornTag {
 public:
  CVornTag() = default;
  CVornTag(std::string tagPath, int ignoreParentFields, int addToTagField)
      : m_tagPath(std::move(tagPath)),
        m_ignoreParent(ignoreParentFields),
        m_addToTagField(addToTagField) {}
  virtual ~CVornTag() = default;

  // Write or read rule number n (from 1): "Tag Path <n>", "Ignore Parent
  // Fields <n>", "Add to Tag Field <n>" in the worker's section. Load reads a
  // missing path as empty and missing flags as 0, returns 1. Save returns 1,
  // 0 on a failed write (raises when the worker's throw flag is set).
  virtual int Save(INIWorker& worker, int n) const;
  virtual int Load(INIWorker& worker, int n);

  const std::string& GetTagPath() const { return m_tagPath; }
  void SetTagPath(std::string path) { m_tagPath = std::move(path); }
  int IfIgnoreParentFields() const { return m_ignoreParent; }
  void SetIgnoreParentFields(int on) { m_ignoreParent = on; }
  int IfAddToTagField() const { return m_addToTagField; }
  void SetAddToTagField(int on) { m_addToTagField = on; }

  // Non-zero when the rule selects an element with this open-tag path
  // ("<html><body><p>"): the pattern matches the whole path, and, with the
  // ignore-parent flag, the parent's path (the path up to its last "<") does
  // not match too, so nested elements are taken once. A path whose parent
  // path is empty (no "<" after its start) has no parent.
  int IsTagOn(std::string_view path) const;

 protected:
  std::string m_tagPath;
  int m_ignoreParent = 0;
  int m_addToTagField = 0;
};

// ---- One attribute rule: the attributes `name` of elements whose tag path
// matches. Its ignore-parent flag is always 0.
class CVornAttribute : public CVornTag {
 public:
  CVornAttribute() = default;
  CVornAttribute(std::string tagPath, std::string attribute, int addToAttributeField)
      : CVornTag(std::move(tagPath), 0, 0),
        m_attribute(std::move(attribute)),
        m_addToAttributeField(addToAttributeField) {}

  // "Attribute Path <n>", "Attribute Name <n>", "Add to Attribute Field <n>".
  int Save(INIWorker& worker, int n) const override;
  int Load(INIWorker& worker, int n) override;

  const std::string& GetAttribute() const { return m_attribute; }
  void SetAttribute(std::string name) { m_attribute = std::move(name); }
  int IfAddToAttributeField() const { return m_addToAttributeField; }
  void SetAddToAttributeField(int on) { m_addToAttributeField = on; }

  // The tag rule holds for the path and the name equals the attribute name
  // exactly.
  int IsAttributeOn(std::string_view path, std::string_view name) const;

 private:
  std::string m_attribute;
  int m_addToAttributeField = 0;
};

// ---- One field -------------------------------------------------------------
// File-type indexes t count from 0; tables grow on demand. Calls with a
// negative t or an index out of range fail (0, -1 or empty as stated).
class CVornField {
 public:
  CVornField();
  // An empty title means the name.
  explicit CVornField(std::string name, std::string title = {}, std::uint32_t rule = 0,
                      int fieldno = -1);
  // Copies take everything except the tag and attribute rules, which start
  // empty.
  CVornField(const CVornField& other);
  CVornField& operator=(const CVornField& other);
  virtual ~CVornField();

  // Reads section "FIELD<n>"; non-zero when it has a "NAME" (the field
  // number becomes n). Never raises.
  int Load(INIWorker& worker, int n);
  // Writes section "FIELD<number>". 1; 0 on a failed write (raises when the
  // worker's throw flag is set).
  int Save(INIWorker& worker) const;

  const std::string& GetName() const { return m_name; }
  // alsoTitle non-zero: the title becomes the name too.
  void SetName(std::string name, int alsoTitle);
  const std::string& GetTitle() const { return m_title; }
  void SetTitle(std::string title) { m_title = std::move(title); }
  // A field owned by a CVornFileINI changes its number only through
  // CVornFileINI::ChangeFieldno.
  int GetFieldno() const { return m_fieldno; }
  void SetFieldno(int fieldno) { m_fieldno = fieldno; }
  int GetParentFieldno() const { return m_parent; }
  void SetParentFieldno(int fieldno) { m_parent = fieldno; }
  std::uint32_t GetFieldRule() const { return m_rule; }
  void SetFieldRule(std::uint32_t rule) { m_rule = rule; }
  void AddFieldRule(std::uint32_t bits) { m_rule |= bits; }
  void RemoveFieldRule(std::uint32_t bits) { m_rule &= ~bits; }
  // Non-zero when any of the bits is set.
  int HasFieldRule(std::uint32_t bits) const { return (m_rule & bits) != 0; }
  // The fields this field's words are also indexed under ("INDEX").
  const CVornFieldList& GetFieldList() const { return m_fieldList; }
  void SetFieldList(const CVornFieldList& list) { m_fieldList = list; }
  // Keyboard-layout handle ("CHARSET"); only stored, never interpreted here.
  std::uint32_t GetLocale() const { return m_locale; }
  void SetLocale(std::uint32_t locale) { m_locale = locale; }

  // ---- Tag and attribute rules of file type t
  // Reads section "Field<number>" of a file-type definition and appends its
  // rules; non-zero when any rule was read. Never raises.
  int LoadFTD(INIWorker& worker, int t);
  // Writes the rules to "Field<number>" ("Tag Number" 0 and "Attribute
  // Number" 0 when there are none). 1; 0 on a failed write (raises when the
  // worker's throw flag is set).
  int SaveFTD(INIWorker& worker, int t) const;
  int GetNumberOfTags(int t) const;
  int GetNumberOfAttributes(int t) const;
  // The tag path of rule i; empty when out of range.
  std::string GetTag(int t, int i) const;
  // 1 and the attribute rule's path and name; 0 when out of range.
  int GetAttribPathAndName(int t, int i, std::string& path, std::string& name) const;
  // The rule objects themselves (read-only); null when out of range.
  const CVornTag* GetTagRule(int t, int i) const;
  const CVornAttribute* GetAttributeRule(int t, int i) const;
  // Each returns the new rule's index, -1 for a negative t.
  int AddTag(int t, std::string path, int ignoreParentFields, int addToTagField);
  int AddAttribute(int t, std::string path, std::string name, int addToAttributeField);
  // Insert before index i (0..count), or replace rule i. 1, or 0 when i is
  // out of range.
  int InsertTagAt(int t, int i, std::string path, int ignoreParentFields, int addToTagField);
  int SetTagAt(int t, int i, std::string path, int ignoreParentFields, int addToTagField);
  int InsertAttributeAt(int t, int i, std::string path, std::string name, int addToAttributeField);
  int SetAttributeAt(int t, int i, std::string path, std::string name, int addToAttributeField);
  int RemoveTag(int t, int i);
  int RemoveAttribute(int t, int i);
  // The rule's flag; 0 when out of range.
  int IfIgnoreParentFields(int t, int i) const;
  int IfAddToTagField(int t, int i) const;
  int IfAddToAttributeField(int t, int i) const;
  // Non-zero when any tag rule (attribute rule) of file type t holds.
  int IsFieldOn(int t, std::string_view tagPath) const;
  int IsFieldOn(int t, std::string_view tagPath, std::string_view attributeName) const;
  // Removes the rules of file type t (the entry stays).
  void DeleteTagsAndAttrs(int t);
  // Removes file type t's entry: later file types move down by one.
  void DeleteFTD(int t);

 private:
  using TagList = std::vector<std::unique_ptr<CVornTag>>;
  using AttributeList = std::vector<std::unique_ptr<CVornAttribute>>;
  TagList* Tags(int t, bool grow);
  const TagList* Tags(int t) const;
  AttributeList* Attributes(int t, bool grow);
  const AttributeList* Attributes(int t) const;

  std::string m_name;
  std::string m_title;
  std::uint32_t m_rule = 0;
  std::uint32_t m_locale = VORN_DEFAULT_CHARSET;
  int m_fieldno = -1;
  int m_parent = -1;
  CVornFieldList m_fieldList;
  std::vector<TagList> m_tags;
  std::vector<AttributeList> m_attributes;
};

// ---- One component of the document title ----------------------------------
class VornTitleItem {
 public:
  VornTitleItem() = default;
  VornTitleItem(int fieldno, int maxLength, int addOnce = 0, std::string separator = {})
      : m_fieldno(fieldno), m_maxLength(maxLength), m_addOnce(addOnce), m_separator(std::move(separator)) {}

  int GetFieldno() const { return m_fieldno; }
  void SetFieldno(int fieldno) { m_fieldno = fieldno; }
  // 0: flexible, takes the room the other items leave.
  int GetMaxLength() const { return m_maxLength; }
  void SetMaxLength(int length) { m_maxLength = length; }
  int IsAddOnce() const { return m_addOnce; }
  void SetAddOnce(int on) { m_addOnce = on; }
  // Put between two texts added to this item.
  const std::string& GetSeparator() const { return m_separator; }
  void SetSeparator(std::string separator) { m_separator = std::move(separator); }
  // The text gathered for the current document.
  const std::string& GetText() const { return m_text; }
  void SetText(std::string text) { m_text = std::move(text); }
  // Its share of the title width, in percent (set by CVornFileINI).
  int GetPercentage() const { return m_percentage; }
  void SetPercentage(int percentage) { m_percentage = percentage; }

  // Appends a word-cut excerpt of the section's text: at most (the item's
  // maximum length, or `titleLength` for a flexible item) minus the text it
  // has, minus its separator when it has text. An add-once item with text
  // takes nothing. Returns the characters added, separator included.
  int AddSection(VornSection& section, int titleLength);
  // The same, onto `text` kept elsewhere (a document's title being built by
  // one of several parsers that share this layout).
  int AppendExcerpt(std::string& text, VornSection& section, int titleLength) const;

 private:
  int m_fieldno = -1;
  int m_maxLength = 0;
  int m_addOnce = 0;
  std::string m_separator;
  std::string m_text;
  int m_percentage = 0;
};

// ---- The field-definition file --------------------------------------------
class CVornFileINI {
 public:
  CVornFileINI();
  ~CVornFileINI();
  CVornFileINI(const CVornFileINI&) = delete;
  CVornFileINI& operator=(const CVornFileINI&) = delete;

  // Resets, then reads the file (a missing file gives no fields). Keys
  // missing from the file take their defaults. Always 1.
  int Load(const std::string& path);
  // Gives the general field number 0 (or moves a non-general field 0 to the
  // next free number), then replaces the whole file with the fields, the
  // title layout and, with a status field, the statuses, in one atomic
  // write. 1 on success; 0 with the previous file whole on failure (never
  // raises).
  int Save(const std::string& path);
  // Deletes all fields, title items and statuses; clears the special fields
  // and the alternative-sort set; next free number 1; title length 256,
  // separator "@". The current file type stays.
  void Reset();

  // ---- Fields
  int GetFieldsNum() const { return m_count; }
  // The highest number of a field added since the last reset; -1 for none.
  int GetMaxFieldno() const { return m_maxFieldno; }
  int FieldExists(int n) const { return GetField(n) != nullptr ? 1 : 0; }
  // Null for a number out of range or an empty slot.
  CVornField* GetField(int n) const;
  // Exact name; null when unknown. A hash look-up (the name map is rebuilt
  // after any change).
  CVornField* GetField(std::string_view name) const;
  // Empty when there is no such field.
  std::string GetFieldName(int n) const;
  // 1 and the name; 0 (name emptied) when there is no such field.
  int GetFieldName(std::string& name, int n) const;
  // The field's rule word; 0 when there is no such field.
  std::uint32_t GetFieldRule(int n) const;
  // Every defined field number.
  const CVornFieldList& GetDefinedFields() const { return m_defined; }
  // Walks the fields in number order (see CVornFieldList for positions).
  int GetStartPosition() const { return m_defined.GetStartPosition(); }
  // The same as GetStartPosition.
  int GetNextPosition() const { return GetStartPosition(); }
  // The field at position; advances position (0 at the end). Null at 0.
  CVornField* GetNextField(int& position) const;
  // Adds a copy (without tag rules). The stored field, or null when rejected.
  CVornField* AddField(const CVornField& field);
  // Takes ownership. A field numbered -1 gets the next free number. A number
  // outside 0-124 or already in use rejects it: the field is deleted and null
  // returned. Field 0 gets FIELDRULE_GENERAL. The field becomes a special
  // field by the first of its bits ATTRIBUTE, TAG, GENERAL, ID, LINK, STATUS,
  // and joins the alternative-sort set with ALTSORT.
  CVornField* AddField(CVornField* field);
  // Deletes the field with its title items and any special role. 1; 0 for a
  // number out of range, an empty slot or a field not owned here. Number 0
  // is never handed out again as a free number.
  int RemoveField(int n);
  int RemoveField(CVornField* field);
  // A free number exists.
  int CanAddField() const { return m_nextFree >= 0 ? 1 : 0; }
  // The number the next field numbered -1 gets; -1 when none is free.
  int GetNextFreeFieldno() const { return m_nextFree; }
  // Gives an owned field number m (0-124); a field that holds m takes the
  // old number. 1; 0 for a field not owned here or m out of range.
  int ChangeFieldno(CVornField* field, int m);

  // ---- Special fields (each setter returns 1; null clears the role)
  int SetGeneralField(CVornField* field);
  int SetAttributeField(CVornField* field);
  int SetTagField(CVornField* field);
  int SetLinkField(CVornField* field);
  int SetIDField(CVornField* field);
  int SetStatusField(CVornField* field);
  int IsGeneralField(const CVornField* field) const { return field != nullptr && field == m_general; }
  CVornField* GetGeneralField() const { return m_general; }
  CVornField* GetAttributeField() const { return m_attribute; }
  CVornField* GetTagField() const { return m_tag; }
  CVornField* GetLinkField() const { return m_link; }
  CVornField* GetIDField() const { return m_id; }
  CVornField* GetStatusField() const { return m_status; }

  // ---- Alternative sort
  int HasAltSort(int n) const { return m_altSort.IsSet(n); }
  int GetNumOfAltSortFields() const { return m_altSort.GetCount(); }

  // ---- Field sets
  // The fields whose rules for the current file type select this tag path
  // (and attribute). Repeated paths are answered from a cache.
  CVornFieldList CheckFields(std::string_view tagPath) const;
  CVornFieldList CheckFields(std::string_view tagPath, std::string_view attributeName) const;
  // The list or-ed with the "INDEX" list of every field in it; an empty list
  // comes back unchanged.
  CVornFieldList ExpandFieldList(const CVornFieldList& list) const;
  // 1 when the list is not empty and every field in it has one of the bits
  // (a number without a field fails).
  int IsFieldRuleSet(const CVornFieldList& list, std::uint32_t bits) const;
  // The lowest number in the list whose field has one of the bits; -1.
  int FindFirstField(const CVornFieldList& list, std::uint32_t bits) const;
  // "name:value;name:value" -> "number:value;number:value;" (names exact,
  // names and values trimmed of blanks). A text without ":" comes back
  // unchanged. An unknown name empties the result built so far and adds a
  // line "   fieldname <name> is invalid" to errors, which is then prefixed
  // with the input text.
  std::string MapFieldsToFieldno(const std::string& text, std::string& errors) const;

  // ---- File-type definitions
  // Reads every field's rules of file type t from the FTD file at path,
  // deleting the field's rules of t first when deleteFirst is set. Non-zero
  // when any rule was read. `flag` is reserved. Never raises.
  int ReadFTD(int t, const std::string& path, int deleteFirst, int flag = 0);
  // Writes every field's rules of file type t. With replaceWhole set the
  // file holds only what this call writes (a new template); otherwise other
  // sections and keys of the file stay. One atomic write: 1, or 0 with the
  // previous file whole. Never raises.
  int SaveFTD(int t, const std::string& path, int replaceWhole);
  // Removes file type t from every field (later types move down). 1.
  int DeleteFileTypeInfo(int t);
  // The file type whose rules CheckFields follows. It may be switched while
  // other threads look up: each look-up follows the one type it began with.
  void SetCurrentFTD(int t) { m_currentFTD.store(t, std::memory_order_relaxed); }
  int GetCurrentFTD() const { return m_currentFTD.load(std::memory_order_relaxed); }

  // ---- Title layout
  int GetMaxTitleLength() const { return m_maxTitleLength; }
  void SetMaxTitleLength(int length);
  const std::string& GetSeparator() const { return m_separator; }
  void SetSeparator(std::string separator) { m_separator = std::move(separator); }
  // Takes ownership; returns the new index (-1 for null).
  int AddTitleItem(VornTitleItem* item);
  int AddTitleItem(const VornTitleItem& item);
  VornTitleItem* GetTitleItem(int i) const;
  // Replaces item i, taking ownership (the item is deleted when i is out of
  // range). 1 or 0.
  int SetTitleItem(int i, VornTitleItem* item);
  int GetTitleItemCount() const { return static_cast<int>(m_titleItems.size()); }
  // Index of the first item of the field; -1.
  int GetTitlePos(int fieldno) const;
  int RemoveTitleItem(int i);
  void RemoveAllTitleItems();

  // Per document (the indexer): ClearTitles, AddToTitle for each section of
  // a title field, then MakeTitle.
  void ClearTitles();
  // Adds the section's text to the first item of the field; returns the
  // characters added (0 when the field has no item or no room is left).
  int AddToTitle(int fieldno, VornSection* section);
  // The items' texts joined by the separator; a flexible item is cut to what
  // the title length leaves after the separators and the fixed items (never
  // less than nothing), so the title stays within the maximum length.
  std::string MakeTitle() const;
  // The same over texts kept elsewhere: texts[i] is item i's (missing ones
  // are empty), usedLength what the fixed-length items took.
  std::string MakeTitleOf(const std::vector<std::string>& texts, int usedLength) const;
  // Length taken by the fixed-length items of the current document.
  int GetUsedTitleLength() const { return m_usedLength; }
  // Splits a title made by MakeTitle into one part per item. 0 when the
  // separator is empty, there are no items, or a part is longer than its
  // item's maximum length; else 1.
  int SplitTitle(const std::string& title, std::vector<std::string>& parts) const;

  // ---- Statuses (number i counts from 0)
  int GetStatusesNumber() const { return static_cast<int>(m_statusNames.size()); }
  // Empty when out of range.
  std::string GetStatusName(int i) const;
  std::string GetStatusString(int i) const;
  std::string GetStatusPicture(int i) const;
  // -1 when unknown.
  int GetStatusByString(const std::string& text) const;
  int GetStatusByName(const std::string& name) const;
  // Appends; returns the new number.
  int AddStatus(std::string name, std::string string, std::string picture);
  // 1, or 0 when out of range.
  int SetStatusName(int i, std::string name);
  int SetStatusString(int i, std::string string);
  int SetStatusPicture(int i, std::string picture);
  int SetStatus(int i, std::string name, std::string string, std::string picture);
  // Later statuses move down by one.
  int RemoveStatus(int i);
  // Swaps two statuses.
  int ReplaceStatuses(int i, int j);

 private:
  struct LookupCache;

  int SetSpecialField(CVornField*& slot, std::uint32_t bit, CVornField* field);
  void ClearSpecialRoles(const CVornField* field);
  void RemoveTitleItemsOf(int fieldno);
  void FindNextFree();
  void Changed();
  void ComputeTitlePercentages();
  void RebuildStatusMaps();
  void LoadTitleInfo(INIWorker& worker);
  void SaveTitleInfo(INIWorker& worker) const;
  void LoadStatuses(INIWorker& worker);
  void SaveStatuses(INIWorker& worker) const;
  CVornFieldList Check(std::string_view tagPath, const std::string_view* attributeName) const;

  std::unique_ptr<CVornField> m_fields[VORN_FIELD_COUNT];
  CVornFieldList m_defined;
  int m_count = 0;
  int m_maxFieldno = -1;
  CVornField* m_attribute = nullptr;
  CVornField* m_tag = nullptr;
  CVornField* m_general = nullptr;
  CVornField* m_link = nullptr;
  CVornField* m_id = nullptr;
  CVornField* m_status = nullptr;
  std::atomic<int> m_currentFTD{0};
  int m_nextFree = 1;

  int m_maxTitleLength = 256;
  std::string m_separator = "@";
  std::vector<std::unique_ptr<VornTitleItem>> m_titleItems;
  int m_usedLength = 0;

  CVornFieldList m_altSort;

  std::vector<std::string> m_statusNames;
  std::vector<std::string> m_statusStrings;
  std::vector<std::string> m_statusPictures;
  std::unordered_map<std::string, int> m_statusByName;
  std::unordered_map<std::string, int> m_statusByString;

  std::unique_ptr<LookupCache> m_cache;
};
