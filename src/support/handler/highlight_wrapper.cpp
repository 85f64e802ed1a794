#include "support/handler/highlight_wrapper.h"

#include <algorithm>

#include "support/project/field_defs.h"
#include "support/handler/parse_file.h"

// ---- VornHighlightWrapper -------------------------------------------------

VornHighlightWrapper::~VornHighlightWrapper() {
  for (VornSection* section : m_pending) ReleaseSection(section);
}

void VornHighlightWrapper::ReleaseSection(VornSection* section) {
  if (section == nullptr) return;
  if (section->IsLocked()) {
    section->SetOutput(nullptr);
  } else {
    delete section;
  }
}

namespace {

// Cutting leaves the cut words in the section's store: a copy keeps only
// what is left, so a window that slides over a long text stays small.
void Compact(VornSection& section) { section = VornSection(&section); }

void KeepFirst(VornSection& section, int n) {
  const int words = section.GetWordCount();
  if (words <= n) return;
  section.CutEnd(words - n);
  Compact(section);
}

// Cuts the section to its last n words. The cut words stay in the store
// until the caller compacts: copying the window after every section would
// cost more than the parse itself.
void KeepLastUncompacted(VornSection& section, int n) {
  const int words = section.GetWordCount();
  if (words > n) section.CutStart(words - n);
}

// The word goes on a hit that an earlier word began (a word a page shows
// across markup, VornWord::MarkContinued).
bool GoesOnAHit(const VornWord& word) {
  if (word.IsContinuedMark()) return true;
  for (const VornWord* part : word.GetParts()) {
    if (part->IsMarked()) return GoesOnAHit(*part);
  }
  return false;
}

}  // namespace

bool VornHighlightWrapper::PassageHit(VornSection& section, PassageState& state) const {
  const bool continuation = state.goesOn;
  const int first = section.GetFirstMarked();
  if (!continuation && first < 0) return false;
  state.words = continuation ? state.words + section.GetWordCount() : section.GetWordCount() - first;
  state.goesOn = section.HitGoesOn();
  // A continuation with a blank holds the last part of the word and a new
  // hit after it (a part in the middle of a word holds no blank).
  if (state.goesOn && continuation && state.words >= m_wordsWanted) {
    const auto& items = section.GetItems();
    const auto blank = [](const VornWord* item) { return item->GetType() == VornWord::WhiteSpace; };
    if (std::any_of(items.begin(), items.end(), blank)) state.goesOn = false;
  }
  return true;
}

void VornHighlightWrapper::ResetCollection() {
  for (VornSection* section : m_pending) ReleaseSection(section);
  m_pending.clear();
  m_pendingBytes = 0;
  m_uncompacted = 0;
  m_window.clear();
  m_windowWords = 0;
  m_section = VornSection();
  m_head = VornSection();
  m_enough = 0;
  m_collected = PassageState();
  m_arrived = PassageState();
  m_highlightNumber = 0;
  m_work = 0;
}

int VornHighlightWrapper::CollectedWords() {
  // Adding an unparsed section drops the collection's parse; count afresh.
  m_section.GetFirstWord();
  return m_section.GetWordCount();
}

int VornHighlightWrapper::AddSection(VornSection* section, int deferWhenBusy) {
  if (section == nullptr) return m_enough;
  if (m_type != kWholeDocument && m_wordsWanted <= 0) {
    // No words wanted: the first section already ends the request.
    ReleaseSection(section);
    m_enough = 1;
    return 1;
  }
  section->IsEmpty();  // parses when needed
  m_work += static_cast<std::uint64_t>(section->GetItemCount());
  if (!deferWhenBusy) return Collect(section);

  CollectLetGo();
  if (m_enough) {
    // A section let go just now completed the extract: what follows is
    // not needed.
    ReleaseSection(section);
    return 1;
  }
  if (section->IsLocked() || !m_pending.empty()) {
    int enough = 0;
    if (m_type == kFirstWords) {
      enough = CollectedWords() + section->GetWordCount() >= m_wordsWanted ? 1 : 0;
    } else if (m_type == kFirstHitPassage) {
      enough = PassageHit(*section, m_arrived) && !m_arrived.goesOn ? 1 : 0;
    }
    m_pending.push_back(section);
    m_pendingBytes += static_cast<std::size_t>(section->GetContentsLength());
    return enough || m_pendingBytes > kMaxPendingBytes ? 1 : 0;
  }
  const int enough = Collect(section);
  m_arrived = m_collected;
  return enough;
}

void VornHighlightWrapper::CollectLetGo() {
  while (!m_pending.empty() && !m_enough && !m_pending.front()->IsLocked()) {
    VornSection* section = m_pending.front();
    m_pending.pop_front();
    m_pendingBytes -= std::min(m_pendingBytes, static_cast<std::size_t>(section->GetContentsLength()));
    Collect(section);
  }
}

int VornHighlightWrapper::Collect(VornSection* section) {
  section->IsEmpty();  // parses when needed
  int enough = 0;
  // Type 2: the section holds a hit, or goes on the hit of the section
  // before (a word the page shows across markup), which then shows whole.
  bool hit = false;
  const bool continuation = m_type == kFirstHitPassage && m_collected.goesOn;
  if (m_type == kFirstWords) {
    enough = CollectedWords() + section->GetWordCount() >= m_wordsWanted ? 1 : 0;
  } else if (m_type == kFirstHitPassage) {
    hit = PassageHit(*section, m_collected);
    enough = hit && !m_collected.goesOn ? 1 : 0;
  }
  m_work += static_cast<std::uint64_t>(section->GetItemCount());
  if (continuation) {
    // Joined without a blank, as the page shows it; the window was joined
    // at the hit.
    m_section.AddSection(section, 0);
    m_enough = enough;
    ReleaseSection(section);
    return enough;
  }
  if (m_type == kFirstHitPassage && !hit) {
    // No hit yet: the first N words stand in for a passage should none
    // turn up.
    if (m_head.GetWordCount() < m_wordsWanted) {
      m_head.AddSection(section, m_addSpace);
      KeepFirst(m_head, m_wordsWanted);
    }
    m_work += static_cast<std::uint64_t>(m_wordsWanted);
  }
  if (m_type == kFirstHitPassage && m_addSpace && m_windowed) {
    m_enough = hit ? 1 : 0;  // (the window is not cut at the hit)
    AddToWindow(section);
    m_enough = enough;
    if (hit) {
      // The hit: the window's sections are joined in document order, and
      // TruncateSection cuts the passage out of them.
      for (const std::unique_ptr<VornSection>& held : m_window) m_section.AddSection(held.get(), 1);
      m_window.clear();
      m_windowWords = 0;
    }
    return enough;
  }
  m_section.AddSection(section, m_addSpace);
  if (m_type == kFirstHitPassage && !hit && m_windowed) {
    // Of the text so far only the last N / 2 words can come before the
    // first hit in the extract. (Sections joined without a blank may join
    // words, so the collection itself is cut rather than a list of
    // sections.) The window is compacted once the items it went through
    // pass a bound: its store stays bounded, and the copy is paid once for
    // many sections.
    CollectedWords();
    KeepLastUncompacted(m_section, m_wordsWanted / 2);
    m_uncompacted += static_cast<std::size_t>(section->GetItemCount());
    if (m_uncompacted > kCompactAfterItems) {
      Compact(m_section);
      m_uncompacted = 0;
    }
  }
  m_enough = enough;
  ReleaseSection(section);
  return enough;
}

void VornHighlightWrapper::AddToWindow(VornSection* section) {
  std::unique_ptr<VornSection> held;
  if (section->IsLocked()) {
    // Its holder deletes it: the window keeps a copy.
    held = std::make_unique<VornSection>(*section);
    ReleaseSection(section);
  } else {
    held.reset(section);
  }
  m_windowWords += held->GetWordCount();
  m_window.push_back(std::move(held));
  // The section with the hit ends the window as it stands.
  if (m_enough) return;
  // A section leaves the window once the sections after it hold more than
  // N / 2 words, all before the hit to come: the passage starts after its
  // last word, and no item of it (nor the blank that joins it to the next)
  // can reach the passage.
  const int half = m_wordsWanted / 2;
  while (m_window.size() > 1 && m_windowWords - m_window.front()->GetWordCount() > half) {
    m_windowWords -= m_window.front()->GetWordCount();
    m_window.pop_front();
  }
}

void VornHighlightWrapper::StopHighlight() {
  switch (m_type) {
    case kWholeDocument:
      if (m_search != nullptr) m_search->ResetMarking();
      break;
    case kFirstHitPassage:
      // The query lets its held sections go first, so the pending ones can
      // be collected.
      if (m_search != nullptr) m_search->ResetMarking();
      while (!m_pending.empty()) {
        VornSection* section = m_pending.front();
        m_pending.pop_front();
        if (!m_enough) {
          AddSection(section, 0);
        } else {
          ReleaseSection(section);
        }
      }
      m_pendingBytes = 0;
      TruncateSection();
      break;
    case kFirstWords:
      TruncateSection();
      break;
  }
  m_enough = 0;
}

void VornHighlightWrapper::TruncateSection() {
  if (m_wordsWanted <= 0) {
    m_section = VornSection();
    return;
  }
  const int wanted = m_wordsWanted;
  if (m_type == kFirstWords) {
    const int words = CollectedWords();
    if (words > wanted) m_section.CutEnd(words - wanted);
  } else if (m_type == kFirstHitPassage) {
    CollectedWords();
    const int first = m_section.GetFirstMarked();
    if (first < 0 && !m_windowed) {
      const int words = m_section.GetWordCount();
      if (words > wanted) m_section.CutEnd(words - wanted);
      return;
    }
    if (first < 0) {
      // No hit at all: the document's first words.
      m_section = m_head;
      m_head = VornSection();
      m_window.clear();
      m_windowWords = 0;
      return;
    }
    const int half = wanted / 2;
    if (first > half) m_section.CutStart(first - half);
    const int words = m_section.GetWordCount();
    // A hit the page shows as one word across markup is not cut: its
    // parts past the bound stay.
    int keep = wanted;
    while (keep < words && GoesOnAHit(*m_section.GetWordAt(keep))) ++keep;
    if (words > keep) m_section.CutEnd(words - keep);
  }
}

// ---- VornParseFile: the highlighting side -----------------------------------

void VornParseFile::HighlightSection(VornSection* section, int print) {
  if (section == nullptr) return;
  VornHighlightWrapper* request = m_request;
  if (request != nullptr && request->GetType() != VornHighlightWrapper::kFirstWords &&
      request->GetSearch() != nullptr && (!section->IsEmpty() || section->HasJoinedWords())) {
    const CVornFileINI* ini = GetFieldDefinitions();
    const CVornFieldList fields = ini != nullptr ? ini->ExpandFieldList(m_fieldList) : m_fieldList;
    request->GetSearch()->MarkSection(section, fields);
  }
  if (print) {
    PrintHighlightedSection(request, section);
  } else {
    ReleaseSection(section);
  }
}

void VornParseFile::PrintHighlightedSection(VornHighlightWrapper* request, VornSection* section) {
  if (request == nullptr || request->GetType() == VornHighlightWrapper::kWholeDocument) {
    if (m_output && IsWrite()) {
      m_output->Write(section, 1);
    } else {
      // Text that is not written (no output, or a "NOTEXT" field) is freed
      // here; nobody else would.
      ReleaseSection(section);
    }
    return;
  }
  if (request->AddSection(section, 1)) StopParsing("Put in enough words\n");
}
