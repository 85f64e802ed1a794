/*
 * Moves the HTML options between an INI section and a property array, and applies changes to them.
 * The table kOptions drives it: the row index is the option's number, which is also the number of
 * its property, and the kind selects the INI call and the type of property. Read fills the array,
 * Change edits it under the rule that "Normal HTML Options" fixes the closing rules, and Save
 * writes it back. The remaining functions look values up by number.
 */
#include "html/html_options.h"

#include <memory>

#include "html/tag_options.h"
#include "support/project/html_type_options.h"
#include "support/project/ini_worker.h"
#include "support/project/properties.h"

namespace vorn::html {

namespace {

enum class Kind { String, Boolean, List };

// The key names the entry in the INI file and the caption names the property, so the two may
// differ, as they do for "Ignore Tag Close".
struct OptionInfo {
  const char* key;
  const char* caption;
  Kind kind;
  const char* defaultText;  // strings
  int defaultFlag;          // booleans
  int fixedFlag;            // booleans 4-8 under "Normal HTML Options"
};

// The order of the rows is part of the meaning: a row moved without its option constant would give
// the property another key, caption and kind.
constexpr OptionInfo kOptions[kHTMLOptionCount] = {
    {"Highlight Start", "Highlight Start", Kind::String, "<FONT COLOR=\"red\">", 0, 0},
    {"Highlight End", "Highlight End", Kind::String, "</FONT>", 0, 0},
    {"Highlight Anchor", "Highlight Anchor", Kind::String, "<A NAME=\"HLN%d\"/>", 0, 0},
    {"Normal HTML Options", "Normal HTML Options", Kind::Boolean, "", 1, 0},
    {"Ignore Lettercase", "Ignore Lettercase", Kind::Boolean, "", 1, 1},
    {"Ignore Tag Close", "Ignore Tag Closing errors", Kind::Boolean, "", 1, 1},
    {"Ignore EOF Close", "Ignore end-of-file Tag Closing errors", Kind::Boolean, "", 1, 1},
    {"Automatically Close", "Automatically close Tags", Kind::Boolean, "", 0, 0},
    {"Ignore Tag Closing With Attributes", "Ignore Closing Tags With Attributes", Kind::Boolean, "", 1, 1},
    {kNonBreakingTagsKey, "Paragraph Non-Breaking Tags", Kind::List, "", 0, 0},
    {"Newline-Breaking Tags", "Newline breaks paragraph Tags", Kind::List, "", 0, 0},
    {"Link Tags", "Link Tags", Kind::List, "", 0, 0},
    {"Base Tag", "Base Tag", Kind::String, "BASE&HREF", 0, 0},
    {"End Tag Immediately", "Tags to end immediately", Kind::List, "", 0, 0},
};

// A range test, so the closing rules must keep neighbouring numbers.
bool IsClosingRule(int n) { return n >= kIgnoreLettercaseOption && n <= kIgnoreCloseWithAttrsOption; }

std::unique_ptr<VornProperty> MakeString(int n, const std::string& value) {
  return std::make_unique<VornProperty>(kOptions[n].caption, value, static_cast<uint32_t>(n), 0u, 0,
                                        VornProperty::PT_STRING);
}

std::unique_ptr<VornProperty> MakeBoolean(int n, int value, bool locked) {
  return std::make_unique<VornProperty>(kOptions[n].caption, value ? 1 : 0, static_cast<uint32_t>(n), 0u,
                                        locked ? VornProperty::PF_LOCKED : 0);
}

std::unique_ptr<VornProperty> MakeList(int n, const std::vector<std::string>& value) {
  return std::make_unique<VornProperty>(kOptions[n].caption, value, static_cast<uint32_t>(n), 0u, 0,
                                        VornProperty::PT_LIST);
}

// Puts a property in the place of the one with its number (or adds it).
void Put(VornPropertyArray& options, std::unique_ptr<VornProperty> p) {
  // Replace reports -1 when it did not place the property, and Add is tried then. Only when both
  // fail is the property still owned here and deleted.
  VornProperty* raw = p.release();
  if (options.Replace(raw) == -1 && !options.Add(raw)) delete raw;
}

std::string ReadString(INIWorker& worker, int n) {
  std::string value;
  // A result of 0 or less counts as no value and gives the table's default.
  if (worker.GetString(kOptions[n].key, value) > 0) return value;
  return kOptions[n].defaultText;
}

int ReadBoolean(INIWorker& worker, int n) {
  // The result of GetBoolean is not looked at; value starts as the default in case the call leaves
  // it alone.
  int value = kOptions[n].defaultFlag;
  worker.GetBoolean(kOptions[n].key, value, kOptions[n].defaultFlag);
  return value;
}

// A list whose count key is missing is absent; present lists are read
// as far as their items go.
bool ReadList(INIWorker& worker, int n, std::vector<std::string>& items) {
  int count = 0;
  // The count key is the option's key with " Size" added, such as "Link Tags Size". The count
  // itself is not used, only whether it can be read.
  if (!worker.GetNum(std::string(kOptions[n].key) + " Size", count)) return false;
  worker.GetStringArray(kOptions[n].key, items);
  return true;
}

}  // namespace

const char* VornHTMLOptions::Key(int n) {
  return n >= 0 && n < kHTMLOptionCount ? kOptions[n].key : nullptr;
}

const char* VornHTMLOptions::Caption(int n) {
  return n >= 0 && n < kHTMLOptionCount ? kOptions[n].caption : nullptr;
}

const std::vector<std::string>& VornHTMLOptions::DefaultEndTagImmediately() {
  static const std::vector<std::string> tags = {"?", "!doctype", "br", "hr", "img", "meta", "li", "area", "input"};
  return tags;
}

void VornHTMLOptions::Read(VornPropertyArray& options, const INIWorker& section) {
  INIWorker worker(section);
  worker.SetThrowException(0);
  // One read of the file for all fourteen keys.
  const bool batch = worker.BeginBatch() != 0;
  options.RemoveAll();

  // Read before the loop because it decides how the rows after it are filled; the loop reuses the
  // value for its own row.
  const int normal = ReadBoolean(worker, kNormalHTMLOption);
  for (int n = 0; n < kHTMLOptionCount; ++n) {
    const OptionInfo& info = kOptions[n];
    // While the normal options are on, what the file says about rows 4 to 8 is not read: automatic
    // closing becomes 0 and the other four 1.
    if (normal && IsClosingRule(n)) {
      options.Add(MakeBoolean(n, info.fixedFlag, n != kIgnoreCloseWithAttrsOption));
      continue;
    }
    if (n == kEndTagImmediatelyOption) {
      std::vector<std::string> tags;
      // With the normal options on, the list in the file is not even read. With them off, a list
      // that is present replaces the default, even when it has no items.
      if (normal || !ReadList(worker, n, tags)) tags = DefaultEndTagImmediately();
      options.Add(MakeList(n, tags));
      continue;
    }
    switch (info.kind) {
      case Kind::String:
        options.Add(MakeString(n, ReadString(worker, n)));
        break;
      case Kind::Boolean:
        options.Add(MakeBoolean(n, n == kNormalHTMLOption ? normal : ReadBoolean(worker, n), false));
        break;
      case Kind::List: {
        std::vector<std::string> items;
        // An absent list leaves items empty, and the property is added all the same, so that lists
        // read the same whether absent or empty.
        ReadList(worker, n, items);
        options.Add(MakeList(n, items));
        break;
      }
    }
  }
  // Nothing was written, so there is nothing to commit.
  if (batch) worker.DiscardBatch();
}

// Writes all options in one batch: the first failing write ends the loop, the batch is discarded
// and 0 comes back. An option missing from the array is skipped, so its key is not written.
// Without a batch nothing is written at all.
int VornHTMLOptions::Save(const VornPropertyArray& options, const INIWorker& section) {
  INIWorker worker(section);
  worker.SetThrowException(0);
  if (!worker.BeginBatch()) return 0;
  int ok = 1;
  for (int n = 0; n < kHTMLOptionCount && ok; ++n) {
    const VornProperty* p = options.GetByNumber(static_cast<uint32_t>(n));
    if (!p) continue;
    switch (kOptions[n].kind) {
      case Kind::String:
        ok = worker.PutString(kOptions[n].key, p->GetStringValue());
        break;
      case Kind::Boolean:
        ok = worker.PutBoolean(kOptions[n].key, p->GetIntValue() ? 1 : 0);
        break;
      case Kind::List:
        ok = worker.PutStringArray(kOptions[n].key, p->GetValues());
        break;
    }
  }
  if (!ok) {
    worker.DiscardBatch();
    return 0;
  }
  return worker.CommitBatch();
}

// 3 switched on fixes the closing rules (locked); switched off frees them
// with the values they have. The closing rules change only while 3 is off.
int VornHTMLOptions::Change(VornPropertyArray& options, const VornProperty& changed) {
  const uint32_t n = changed.GetNumber();
  // The comparison is unsigned, so this one test bounds the number for the table look-ups below.
  if (n >= static_cast<uint32_t>(kHTMLOptionCount)) return 0;
  const int number = static_cast<int>(n);
  // Returns 0 when the change is refused, 1 when one option was set, and 2 when option 3 was set,
  // which can alter the closing rules as well; a caller showing the options has more to refresh
  // then.
  if (IsClosingRule(number) && Boolean(options, kNormalHTMLOption)) return 0;
  if (number != kNormalHTMLOption) {
    // The copy is made before the old property is replaced, and changed is not read afterwards.
    Put(options, std::make_unique<VornProperty>(changed));
    return 1;
  }
  const int on = changed.GetIntValue() != 0;
  for (int rule : {kIgnoreLettercaseOption, kIgnoreTagCloseOption, kIgnoreCloseWithAttrsOption,
                   kIgnoreEOFCloseOption, kAutoCloseOption}) {
    // Follows the new value of option 3, not the one still in the array. Switching on overwrites
    // the user's closing rules with the fixed ones, and switching off does not bring them back.
    if (on) {
      Put(options, MakeBoolean(rule, kOptions[rule].fixedFlag, true));
    } else if (VornProperty* p = options.GetByNumber(static_cast<uint32_t>(rule))) {
      p->SetLocked(false);
    }
  }
  Put(options, std::make_unique<VornProperty>(changed));
  return 2;
}

// Only the five closing rules have a bit. With their fixed values the first four bits are set and
// VORN_TAG_AUTO_CLOSE is clear.
std::uint32_t VornHTMLOptions::OptionWord(const VornPropertyArray& options) {
  std::uint32_t word = 0;
  if (Boolean(options, kIgnoreLettercaseOption)) word |= VORN_TAG_IGNORE_CASE;
  if (Boolean(options, kIgnoreTagCloseOption)) word |= VORN_TAG_IGNORE_CLOSE;
  if (Boolean(options, kIgnoreEOFCloseOption)) word |= VORN_TAG_IGNORE_EOF_CLOSE;
  if (Boolean(options, kIgnoreCloseWithAttrsOption)) word |= VORN_TAG_IGNORE_CLOSE_WITH_ATTRIBUTES;
  if (Boolean(options, kAutoCloseOption)) word |= VORN_TAG_AUTO_CLOSE;
  return word;
}

// A missing property gives an empty string, not the default from kOptions; only Read applies
// defaults.
std::string VornHTMLOptions::String(const VornPropertyArray& options, int n) {
  const VornProperty* p = options.GetByNumber(static_cast<uint32_t>(n));
  return p ? p->GetStringValue() : std::string();
}

std::vector<std::string> VornHTMLOptions::List(const VornPropertyArray& options, int n) {
  const VornProperty* p = options.GetByNumber(static_cast<uint32_t>(n));
  return p ? p->GetValues() : std::vector<std::string>();
}

// A missing property counts as 0, even where the table's default is 1. In Change, an array without
// option 3 therefore leaves the closing rules free to change.
int VornHTMLOptions::Boolean(const VornPropertyArray& options, int n) {
  const VornProperty* p = options.GetByNumber(static_cast<uint32_t>(n));
  return p && p->GetIntValue() ? 1 : 0;
}

}  // namespace vorn::html
