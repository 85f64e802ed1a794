#pragma once
// Highlight requests: how the search server asks a handler's highlight
// parser for a document with its hits marked, or for a short extract.
//
// The caller builds a VornHighlightWrapper, fills it in (type, the query
// object, the identifiers and numbers the handler writes into the page, N),
// attaches it to a highlight parser (VornParseFile::SetHighlightWrapper) and
// parses the document. The parser hands each section to HighlightSection:
// the query object marks the hits in it, and the section is either written
// whole to the parser's output (type 0) or collected into the request's own
// section until enough text is gathered (types 1 and 2):
//   type 1: the first words: sections are collected until they hold at
//           least N real words; the parse then stops, and the extract is
//           cut to N words.
//   type 2: a passage around the first hit: sections are collected up to
//           and including the first one with a hit; the parse then stops.
//           A hit that goes on into the sections after it (a word a page
//           shows across markup, VornSection::HitGoesOn) takes them in
//           too, joined without a blank (a further such hit that begins
//           in one of them only within N words). The collection is then
//           cut to N words with the first hit N / 2 words from the start
//           (or as near as the text allows); the parts of a hit past the N
//           words stay. Without a hit the extract is the first N words.
// N <= 0 asks for no words: types 1 and 2 stop at the first section and the
// extract stays empty.
//
// What an extract holds is bounded by N, not by the document: while no hit
// is found, type 2 keeps only the first N words and the last sections read
// that a passage can still reach (the window: a section leaves it once the
// sections after it hold more than N / 2 words), not the text in between.
// The window holds the sections themselves, not a copy: they are joined
// only once the hit is found. (Sections joined without a blank may join
// words; then the collection itself is cut to its last N / 2 words, and its
// store compacted now and then.) Either way the extract is the one that
// gathering every section up to the hit and cutting it would give.
//
// A section that someone else holds (locked, see sections.h) is not
// collected at once: it waits, with every later section, in the pending list
// until it is let go, so the collection keeps document order. A query that
// holds sections for long would keep the rest of the document waiting
// there: past kMaxPendingBytes of waiting text the request counts as having
// enough, and the parse stops.
//
// The request lives for one document display and belongs to the caller;
// ResetCollection makes it ready for the next document.
//
// Threads: one request is used by one parser (one thread) at a time.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "support/project/field_list.h"
#include "support/text/sections.h"

// What a highlight request needs of a query: the search library's query
// nodes implement it. Kept here so the shared library needs nothing of the
// search library.
class VornHitMarker {
 public:
  virtual ~VornHitMarker() = default;
  // Marks the words of the section that are hits of the query in any of the
  // given fields (VornWord::Mark). The marker may hold the section for a
  // while (Lock) and must UnLock it later.
  virtual void MarkSection(VornSection* section, const CVornFieldList& fields) = 0;
  // Ends a highlighting run: the next run marks afresh, and sections still
  // held are let go.
  virtual void ResetMarking() = 0;
  // Adds the index form of every word that MarkSection can mark (whole
  // words and parts of compound words alike): a section none of whose
  // words has one of these forms gets no mark. False when the marker
  // cannot name them (then any word may be a hit).
  virtual bool GetMarkableWords(std::vector<std::string>& /*words*/) const { return false; }
};

class VornHighlightWrapper {
 public:
  enum HighlightType : int {
    kWholeDocument = 0,
    kFirstWords = 1,
    kFirstHitPassage = 2,
  };

  // Text that may wait behind a held section before the parse stops.
  static constexpr std::size_t kMaxPendingBytes = 1 << 20;
  // Items a type-2 window may go through before its store is compacted.
  static constexpr std::size_t kCompactAfterItems = 4096;

  VornHighlightWrapper() = default;
  VornHighlightWrapper(const VornHighlightWrapper&) = delete;
  VornHighlightWrapper& operator=(const VornHighlightWrapper&) = delete;
  // Frees the pending sections (a held one goes to its holder).
  virtual ~VornHighlightWrapper();

  // ---- Filled by the caller, read by the handler
  HighlightType GetType() const { return m_type; }
  void SetType(HighlightType type) { m_type = type; }
  const std::string& GetURL() const { return m_url; }
  void SetURL(std::string url) { m_url = std::move(url); }
  const std::string& GetTitle() const { return m_title; }
  void SetTitle(std::string title) { m_title = std::move(title); }
  const std::string& GetDatabaseID() const { return m_databaseID; }
  void SetDatabaseID(std::string id) { m_databaseID = std::move(id); }
  const std::string& GetResno() const { return m_resno; }
  void SetResno(std::string resno) { m_resno = std::move(resno); }
  const std::string& GetDocno() const { return m_docno; }
  void SetDocno(std::string docno) { m_docno = std::move(docno); }
  const std::string& GetMaxdocno() const { return m_maxdocno; }
  void SetMaxdocno(std::string maxdocno) { m_maxdocno = std::move(maxdocno); }
  // The document is read from its own file rather than the stored text.
  int IsReadFromFile() const { return m_readFromFile; }
  void SetReadFromFile(int on) { m_readFromFile = on; }
  int IsForView() const { return m_forView; }
  void SetForView(int on) { m_forView = on; }
  int IsWriteTags() const { return m_writeTags; }
  void SetWriteTags(int on) { m_writeTags = on; }
  int NeedArrayOfFields() const { return m_needFields; }
  void SetNeedArrayOfFields(int on) { m_needFields = on; }
  // Free for the caller and the handler to agree on.
  int GetUserData() const { return m_userData; }
  void SetUserData(int value) { m_userData = value; }
  // Sections added to the collection are separated by a blank.
  void SetAddSpace(int on) { m_addSpace = on; }
  int GetAddSpace() const { return m_addSpace; }
  // Type 2 keeps only the text a passage can still need while no hit is
  // found (the default). Off, every section up to the first hit is kept
  // and cut at the end: the plain rule that tests hold the window to.
  void SetWindowed(int on) { m_windowed = on; }
  int IsWindowed() const { return m_windowed; }
  // The query that marks the hits (not owned); null: nothing is marked.
  VornHitMarker* GetSearch() const { return m_search; }
  void SetSearch(VornHitMarker* search) { m_search = search; }
  int GetPageno() const { return m_pageno; }
  void SetPageno(int n) { m_pageno = n; }
  int GetListType() const { return m_listType; }
  void SetListType(int n) { m_listType = n; }
  int GetTitleCount() const { return m_titleCount; }
  void SetTitleCount(int n) { m_titleCount = n; }
  // N: the size of the extract of types 1 and 2, in real words.
  int GetWordsNumber() const { return m_wordsWanted; }
  void SetWordsNumber(int n) { m_wordsWanted = n; }
  const std::vector<unsigned int>& GetArrayOfFields() const { return m_fields; }
  void SetArrayOfFields(const std::vector<unsigned int>& fields) { m_fields = fields; }

  // ---- Results
  // After the parse: the number of hit anchors the output wrote.
  int GetHighlightNumber() const { return m_highlightNumber; }
  void SetHighlightNumber(int n) { m_highlightNumber = n; }
  // The extract of types 1 and 2.
  VornSection& GetSection() { return m_section; }
  const std::string& GetContents() const { return m_section.GetContents(); }
  // Set while the collected text is enough (until the request ends).
  int EnoughWords() const { return m_enough; }
  // Items the collection handled since the last ResetCollection, for tests
  // that bound the work an extract costs.
  std::uint64_t GetWork() const { return m_work; }

  // Empties the collection and the pending sections and zeroes the highlight
  // number, for the next document. The filled-in request stays.
  void ResetCollection();

  // ---- Used by the parser (VornParseFile::HighlightSection)
  // AddSection(section, 1).
  int AddToSection(VornSection* section) { return AddSection(section, 1); }
  // Ends the request: the query's run ends (types 0 and 2); for type 2 the
  // pending sections are collected while they are needed and the collection
  // is cut to the extract.
  void StopHighlight();

 protected:
  // Adds a section (taking it) to the collection and reports whether the
  // request has enough: type 1, collected + the section's real words >= N;
  // type 2, the section holds a marked word; type 0, never. With
  // deferWhenBusy set, a held section, or any section while others wait,
  // joins the pending list instead.
  int AddSection(VornSection* section, int deferWhenBusy);
  // Cuts the collection to the extract (see the file comment).
  void TruncateSection();
  // Type 2 before the hit: takes the section (a held one is copied) into
  // the window of the last sections that a passage may still need.
  void AddToWindow(VornSection* section);
  // Adds an unheld section to the collection; see AddSection.
  int Collect(VornSection* section);
  // Collects the pending sections at the head that nobody holds any more.
  void CollectLetGo();
  // Type 2: where the sections since the first hit stand.
  struct PassageState {
    bool goesOn = false;  // the last section's hit goes on into the next
    int words = 0;        // words from the first hit on
  };
  // Type 2: the section holds a hit or goes on the hit of the section
  // before (state.goesOn); the state then tells whether its hit goes on
  // into the next section (VornSection::HitGoesOn). A hit that begins in
  // such a section, after its blank, is followed only while the words from
  // the first hit on are fewer than N: the words past them are cut anyway.
  bool PassageHit(VornSection& section, PassageState& state) const;

 private:
  friend class VornParseFile;
  // Deletes a section nobody holds; a held one goes to its holder, whose
  // last UnLock deletes it.
  static void ReleaseSection(VornSection* section);
  int CollectedWords();

  HighlightType m_type = kWholeDocument;
  std::string m_url;
  std::string m_title;
  std::string m_databaseID;
  std::string m_resno = "0";
  std::string m_docno = "0";
  std::string m_maxdocno = "0";
  int m_readFromFile = 0;
  int m_forView = 0;
  int m_enough = 0;
  int m_addSpace = 1;
  int m_writeTags = 1;
  int m_needFields = 1;
  int m_userData = 0;
  VornSection m_section;
  VornSection m_head;  // type 2: the first N words, the extract when no hit turns up
  VornHitMarker* m_search = nullptr;
  int m_pageno = 0;
  int m_listType = 0;
  int m_titleCount = 0;
  int m_wordsWanted = 0;
  int m_highlightNumber = 0;
  std::vector<unsigned int> m_fields;
  std::deque<VornSection*> m_pending;
  std::size_t m_pendingBytes = 0;
  std::size_t m_uncompacted = 0;  // items the window went through since it was last compacted
  // Type 2 with a blank between sections: the sections since the last one
  // that a passage can no longer reach, and their real words.
  std::deque<std::unique_ptr<VornSection>> m_window;
  int m_windowWords = 0;
  int m_windowed = 1;
  // Type 2: the sections collected since the first hit (a section its hit
  // goes on into is joined without a blank); the same for the sections
  // that arrived (collected or pending).
  PassageState m_collected;
  PassageState m_arrived;
  std::uint64_t m_work = 0;
};
