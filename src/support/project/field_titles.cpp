/*
 * Builds a document's title from excerpts of its fields and manages the layout that governs this.
 * The layout is an ordered list of items, each with a field and a maximum length, where 0 marks a
 * flexible item that takes what the others leave. Text is collected per item, either in the items
 * through AddToTitle or in a VornDocumentTitle, which leaves the layout untouched. Both share
 * AppendExcerpt for the limits and sum the text of fixed items, a figure MakeTitleOf needs to size
 * the flexible ones when it joins the texts. SplitTitle takes a joined title apart again.
 */
#include <algorithm>

#include "support/project/document_title.h"
#include "support/project/field_defs.h"
#include "support/project/field_internal.h"
#include "support/project/ini_worker.h"
#include "support/text/sections.h"

using vorn::fields::NumberedSpaced;

// ---- VornTitleItem ---------------------------------------------------------

int VornTitleItem::AddSection(VornSection& section, int titleLength) {
  return AppendExcerpt(m_text, section, titleLength);
}

// The item's own separator goes between excerpts of the same field and counts against the limit:
// with limit 20, 12 bytes of text and a separator of 1, the excerpt may have 7. The return value
// is the growth of text, separator included, so callers can sum it.
int VornTitleItem::AppendExcerpt(std::string& text, VornSection& section, int titleLength) const {
  if (m_addOnce && !text.empty()) return 0;
  const long long separator = text.empty() ? 0 : static_cast<long long>(m_separator.size());
  // A flexible item may collect up to the whole title length here; MakeTitleOf cuts it to its
  // share later.
  const long long limit = m_maxLength != 0 ? m_maxLength : titleLength;
  const long long room = limit - static_cast<long long>(text.size()) - separator;
  if (room < 1) return 0;
  // Whole words only, so a title never ends inside a word that was cut.
  const int maxLength = static_cast<int>(std::min<long long>(room, 0x7FFFFFFF));
  std::string excerpt = section.MakeWordFromContents(-1, maxLength, nullptr);
  if (excerpt.size() > static_cast<size_t>(maxLength)) excerpt.resize(static_cast<size_t>(maxLength));
  if (excerpt.empty()) return 0;
  if (!text.empty()) text += m_separator;
  text += excerpt;
  return static_cast<int>(separator + static_cast<long long>(excerpt.size()));
}

// ---- Title layout ----------------------------------------------------------

void CVornFileINI::SetMaxTitleLength(int length) {
  m_maxTitleLength = length;
  ComputeTitlePercentages();
}

// With a flexible item the shares are of the title length, otherwise of the sum of the fixed
// lengths. For a maximum of 200 and items of 50, 30 and 0 they are 25, 15 and 60; without the
// flexible item they are 62 and 37, as the division rounds down.
void CVornFileINI::ComputeTitlePercentages() {
  bool flexible = false;
  long long fixed = 0;
  for (const auto& item : m_titleItems) {
    if (item->GetMaxLength() == 0) flexible = true;
    if (item->GetMaxLength() > 0) fixed += item->GetMaxLength();
  }
  const long long total = flexible ? m_maxTitleLength : fixed;
  if (total <= 0) return;
  for (const auto& item : m_titleItems) {
    const long long length = item->GetMaxLength();
    long long percentage = 0;
    if (length > 0) {
      percentage = length * 100 / total;
    } else if (length == 0) {
      // Integer shares: fixed items wider than the title leave it nothing.
      percentage = std::max<long long>(0, (total - fixed) * 100 / total);
    }
    item->SetPercentage(static_cast<int>(percentage));
  }
}

void CVornFileINI::LoadTitleInfo(INIWorker& worker) {
  worker.SetSection("Titles");
  if (!worker.GetNum("Max. Length", m_maxTitleLength) || m_maxTitleLength < 1) m_maxTitleLength = 256;
  // (assign, not "= literal": GCC 12 warns falsely about the literal form)
  if (!worker.GetString("Separator", m_separator)) m_separator.assign(1, '@');
  int items = 0;
  if (!worker.GetNum("Items", items) || items < 0) items = 0;
  // Each item has a section of its own: a count beyond that is corrupt.
  items = std::min(items, static_cast<int>(worker.GetSectionNames().size()));

  bool flexible = false;
  for (int i = 1; i <= items; ++i) {
    worker.SetSection(NumberedSpaced("Title Item", i));
    int fieldno = 0;
    int length = 0;
    // An item without a field or a length is passed over, and the items after it move up one
    // position.
    if (!worker.GetNum("Field", fieldno) || !worker.GetNum("Max. Length", length)) continue;
    if (length == 0) {
      // Only one item can take the room that the others leave.
      if (flexible) break;
      flexible = true;
    }
    auto item = std::make_unique<VornTitleItem>(fieldno, length);
    std::string separator;
    worker.GetString("Separator", separator);
    item->SetSeparator(std::move(separator));
    int once = 0;
    worker.GetBoolean("Add Once", once, 0);
    item->SetAddOnce(once);
    m_titleItems.push_back(std::move(item));
  }
  ComputeTitlePercentages();
}

void CVornFileINI::SaveTitleInfo(INIWorker& worker) const {
  worker.SetSection("Titles");
  worker.PutNum("Max. Length", m_maxTitleLength);
  worker.PutString("Separator", m_separator);
  worker.PutNum("Items", GetTitleItemCount());
  for (int i = 0; i < GetTitleItemCount(); ++i) {
    const VornTitleItem& item = *m_titleItems[static_cast<size_t>(i)];
    worker.SetSection(NumberedSpaced("Title Item", i + 1));
    worker.PutNum("Field", item.GetFieldno());
    worker.PutNum("Max. Length", item.GetMaxLength());
    worker.PutBoolean("Add Once", item.IsAddOnce());
    worker.PutString("Separator", item.GetSeparator());
  }
}

// Takes ownership of item. The percentages depend on the whole list, hence the recount after it
// grows.
int CVornFileINI::AddTitleItem(VornTitleItem* item) {
  if (item == nullptr) return -1;
  m_titleItems.emplace_back(item);
  ComputeTitlePercentages();
  return GetTitleItemCount() - 1;
}

int CVornFileINI::AddTitleItem(const VornTitleItem& item) { return AddTitleItem(new VornTitleItem(item)); }

VornTitleItem* CVornFileINI::GetTitleItem(int i) const {
  if (i < 0 || i >= GetTitleItemCount()) return nullptr;
  return m_titleItems[static_cast<size_t>(i)].get();
}

// Owns item from the first line on, so a rejected one is deleted and the caller must not use it
// after a 0.
int CVornFileINI::SetTitleItem(int i, VornTitleItem* item) {
  std::unique_ptr<VornTitleItem> owned(item);
  if (item == nullptr || i < 0 || i >= GetTitleItemCount()) return 0;
  m_titleItems[static_cast<size_t>(i)] = std::move(owned);
  ComputeTitlePercentages();
  return 1;
}

// The first item of a field wins, so when two items share a field, collected text goes to the
// first alone.
int CVornFileINI::GetTitlePos(int fieldno) const {
  for (int i = 0; i < GetTitleItemCount(); ++i) {
    if (m_titleItems[static_cast<size_t>(i)]->GetFieldno() == fieldno) return i;
  }
  return -1;
}

int CVornFileINI::RemoveTitleItem(int i) {
  if (i < 0 || i >= GetTitleItemCount()) return 0;
  m_titleItems.erase(m_titleItems.begin() + i);
  ComputeTitlePercentages();
  return 1;
}

void CVornFileINI::RemoveAllTitleItems() { m_titleItems.clear(); }

void CVornFileINI::RemoveTitleItemsOf(int fieldno) {
  std::erase_if(m_titleItems, [fieldno](const auto& item) { return item->GetFieldno() == fieldno; });
  ComputeTitlePercentages();
}

// ---- Titles of one document ------------------------------------------------

void CVornFileINI::ClearTitles() {
  for (const auto& item : m_titleItems) item->SetText({});
  // The used length belongs to the texts and is zeroed with them, or the next document's flexible
  // items would get too little room.
  m_usedLength = 0;
}

int CVornFileINI::AddToTitle(int fieldno, VornSection* section) {
  const int i = GetTitlePos(fieldno);
  if (i < 0 || section == nullptr) return 0;
  VornTitleItem& item = *m_titleItems[static_cast<size_t>(i)];
  const int added = item.AddSection(*section, m_maxTitleLength);
  // Only fixed items count: flexible text is measured against the room in MakeTitleOf, and
  // counting it here would take that room away twice.
  if (item.GetMaxLength() != 0) m_usedLength += added;
  return added;
}

std::string CVornFileINI::MakeTitle() const {
  std::vector<std::string> texts;
  texts.reserve(m_titleItems.size());
  for (const auto& item : m_titleItems) texts.push_back(item->GetText());
  return MakeTitleOf(texts, m_usedLength);
}

// With a maximum of 20, separator "@", three items and 8 bytes used by the fixed ones, room is 20
// - 2 - 8 = 10, and a flexible text of 14 bytes gives its first 10.
std::string CVornFileINI::MakeTitleOf(const std::vector<std::string>& texts, int usedLength) const {
  const long long count = GetTitleItemCount();
  const long long separators = count > 0 ? (count - 1) * static_cast<long long>(m_separator.size()) : 0;
  // What the fixed items and the separators leave; flexible items share it
  // in order, so the title never exceeds its maximum length because of them.
  long long room = std::max<long long>(0, m_maxTitleLength - separators - usedLength);
  static const std::string kNone;
  std::string title;
  for (long long i = 0; i < count; ++i) {
    const VornTitleItem& item = *m_titleItems[static_cast<size_t>(i)];
    const std::string& text = static_cast<size_t>(i) < texts.size() ? texts[static_cast<size_t>(i)] : kNone;
    // Written even next to an empty text, so that a part's place in the title tells its item, as
    // SplitTitle expects.
    if (i > 0) title += m_separator;
    if (item.GetMaxLength() == 0) {
      const long long take = std::min<long long>(room, static_cast<long long>(text.size()));
      title.append(text, 0, static_cast<size_t>(take));
      room -= take;
    } else {
      title += text;
    }
  }
  return title;
}

// ---- VornDocumentTitle -----------------------------------------------------

int VornDocumentTitle::Add(const CVornFileINI& ini, int fieldno, VornSection* section) {
  const int i = ini.GetTitlePos(fieldno);
  if (i < 0 || section == nullptr) return 0;
  // Texts are stored by item position, so the list grows to the layout's size, and the layout must
  // keep its order while a title is being collected.
  if (m_texts.size() < static_cast<size_t>(ini.GetTitleItemCount())) m_texts.resize(ini.GetTitleItemCount());
  const VornTitleItem& item = *ini.GetTitleItem(i);
  const int added = item.AppendExcerpt(m_texts[static_cast<size_t>(i)], *section, ini.GetMaxTitleLength());
  if (item.GetMaxLength() != 0) m_usedLength += added;
  return added;
}

void VornDocumentTitle::Clear() {
  for (std::string& text : m_texts) text.clear();
  m_usedLength = 0;
}

// Parts follow the item order and the last item takes the rest, separators included: with "@" and
// three items, "A@B@C@D" gives "A", "B" and "C@D". Missing parts come out empty.
int CVornFileINI::SplitTitle(const std::string& title, std::vector<std::string>& parts) const {
  if (m_separator.empty() || m_titleItems.empty()) return 0;
  parts.clear();
  const size_t items = m_titleItems.size();
  size_t pos = 0;
  while (parts.size() < items) {
    const size_t at = parts.size() + 1 < items ? title.find(m_separator, pos) : std::string::npos;
    if (at == std::string::npos) {
      parts.push_back(title.substr(pos));
      break;
    }
    parts.push_back(title.substr(pos, at - pos));
    pos = at + m_separator.size();
  }
  for (size_t i = 0; i < parts.size(); ++i) {
    const int length = m_titleItems[i]->GetMaxLength();
    // Fixed text was limited when it was collected, so a longer part means that the title does not
    // fit this layout.
    if (length > 0 && parts[i].size() > static_cast<size_t>(length)) return 0;
  }
  while (parts.size() < items) parts.emplace_back();
  return 1;
}
