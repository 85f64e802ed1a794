#pragma once
// Query trees: the base of every node, and the base of the nodes that can
// give word positions (the operands of a proximity search).
//
// A query is a tree of nodes made by the query parser (query_parser.h) or
// read back from a result-list file (CreateFromFile). Leaves name words,
// phrases, wildcard terms and numeric conditions; inner nodes are AND, OR,
// NOT and proximity nodes. A node owns its operands.
//
// What a node does:
//   - Evaluate: the documents (text numbers) that match, as a result list;
//     GetResultList evaluates afresh or keeps the result in the node;
//   - MarkSection: flags the words of a section of a shown document that are
//     hits of the query (the highlight request calls it; see
//     support/handler/highlight_wrapper.h);
//   - Save/Load: the tree in prefix order, each node as its kind
//     (WriteInt, support/util/binary_io.h) followed by its own data;
//   - PrepareTerms/ReportExpansions: wildcard terms and the expansion page.
//
// Database numbers: every node carries the number under which the host keeps
// its textbase (search_host.h); -1 given to a constructor means the host's
// current database. A node reaches its database only through that number.
//
// Threads: a tree belongs to one query and is used by one thread at a time.
// The result lists it returns share document sets with the database's cache,
// which has its own lock.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "support/project/field_list.h"
#include "support/handler/highlight_wrapper.h"

namespace vorn::search {

class CVornResultList;
class COutputBuilder;
class CVornLocationList;
class VornHighlightRecords;

// How close the terms of a proximity search must be.
struct ProximityRule {
  enum Unit : uint8_t { kWords = 1, kSentences = 2, kParagraphs = 3, kAdjacent = 5 };
  uint16_t distance = 0;
  uint8_t unit = kWords;
  // Non-zero: each term's hits must end before the next term's begin.
  uint8_t ordered = 0;
  // Carried along in saved trees; 0 from the parser.
  uint16_t reserved = 0;
  uint8_t reserved2 = 0;
  // Not saved: the spans a filter step gives may be cut to the smallest
  // ones (a span that holds another passing span of the same hit adds no
  // text and no later hit in units of words, sentences or paragraphs).
  uint8_t minimalSpans = 0;

  bool operator==(const ProximityRule&) const = default;
  // Paragraph units read paragraph numbers; every other unit sentences.
  bool UsesParagraphs() const { return unit == kParagraphs; }
};

// Bounds that keep a tree read from a file (chosen by a visitor's result
// number) from exhausting the stack or memory.
struct QueryLoadLimits {
  static constexpr int kMaxDepth = 1024;
  static constexpr int kMaxNodes = 65536;
  static constexpr int kMaxTerms = 4096;          // operands of one proximity node
  static constexpr int kMaxWordLength = 4096;     // bytes of a word, phrase or pattern
  static constexpr int kMaxExpansions = 31998;    // of one wildcard term
};

// The running state of one CreateFromFile: the depth reached and the nodes
// read so far.
struct QueryLoadState {
  int depth = 0;
  int nodes = 0;
};

class CVornSearch : public VornHitMarker {
 public:
  // Node kinds of the file form.
  enum NodeKind : int {
    kEmptyNode = 0,  // base node: no file form
    kWordNode = 1,
    kWildcardNode = 2,
    kNumericNode = 3,
    kProximityNode = 4,
    kAndNode = 5,
    kOrNode = 6,
    kNotNode = 7,
    kPhraseNode = 8,
  };
  // Field number of a node made without a field.
  static constexpr uint8_t kNoField = 255;
  // Modes of GetResultList.
  enum ResultMode : int { kFresh = 0, kKeep = 1, kKeepCached = 2 };
  // Stands for an empty display text.
  static constexpr const char* kEmptyText = "---";

  // database -1: the host's current database. A display text equal to
  // "---" is stored empty.
  explicit CVornSearch(int16_t database = -1, uint8_t field = kNoField, std::string text = {});
  // Copies the kept result list too.
  CVornSearch(const CVornSearch& other);
  CVornSearch& operator=(const CVornSearch&) = delete;
  ~CVornSearch() override;

  virtual NodeKind GetKind() const { return kEmptyNode; }
  // True for the nodes that give word positions (CVornSearchProxPossible).
  virtual bool IsProxPossible() const { return false; }

  // ---- Building
  // A new node of the same class with copies of the operands.
  virtual std::unique_ptr<CVornSearch> Clone() const;
  // Copies database, field, display text and the kept list.
  virtual void Assign(const CVornSearch& other);
  // A new AND, OR or NOT node of copies of this node and the other (the
  // caller keeps both and owns the result). Operands of two databases give
  // a node that evaluates to an empty list.
  std::unique_ptr<CVornSearch> And(const CVornSearch& other) const;
  std::unique_ptr<CVornSearch> Or(const CVornSearch& other) const;
  std::unique_ptr<CVornSearch> Not(const CVornSearch& other) const;

  // ---- Evaluation (query_node_eval.cpp and the nodes' *_eval.cpp files)
  // The node's documents. mode kFresh: evaluate afresh; kKeep: the kept
  // list, evaluated and kept on first use; kKeepCached: as kKeep, and the
  // kept set also enters the database's result-list cache; any other mode:
  // an empty list of the node's database. Returns out.
  CVornResultList& GetResultList(CVornResultList& out, int mode, int a = 0);
  // Number of documents of GetResultList(mode, a).
  virtual int GetCount(int mode, int a = 0);
  // Evaluates the node into out (the base: an empty list of its database).
  virtual CVornResultList& Evaluate(CVornResultList& out, int mode);
  bool IsKept() const { return m_kept != nullptr; }
  // SetKept(0) drops the kept list.
  void SetKept(int keep);
  // A cost number of the sub-tree (larger: more work to evaluate).
  virtual int EstimateCost() const { return 0; }

  // ---- Wildcard terms
  // Prepares the terms before evaluation (a wildcard term cuts the choice
  // marker from its pattern). True when the tree holds a wildcard term whose
  // expansions are to be offered to the visitor instead of a result list.
  virtual int PrepareTerms() { return 0; }
  // Reports the wildcard terms and their expansions to the builder.
  virtual void ReportExpansions(COutputBuilder* builder);
  // Gives the builder this node's field and reports a term without
  // expansions.
  void ReportNoExpansion(COutputBuilder* builder);
  // The node's term text (a wildcard term's pattern; empty for the others).
  virtual std::string GetTerm() const { return {}; }
  // Non-zero when the node is invalid (a word of a field that is not
  // indexed, a wildcard term that could not be expanded: 4).
  int GetInvalid() const { return m_invalid; }

  // ---- Highlighting (VornHitMarker)
  // Flags the words of the section that are hits in any of the fields.
  void MarkSection(VornSection*, const CVornFieldList&) override {}
  // Ends a highlighting run.
  void ResetMarking() override {}

  // ---- Files
  // Writes the node's kind and data (operands included); 1, or 0 on a
  // failed write (the base node has no file form: 0).
  virtual int Save(std::ostream& file) const;
  // Reads the node's data after its kind; 1, or 0 on a failed read or a
  // value beyond the load limits.
  int Load(std::istream& file, int16_t database);
  virtual int Load(std::istream& file, int16_t database, QueryLoadState& state);
  // A stored tree, or null on a failed read, an unknown kind or a tree
  // beyond the load limits. The nodes belong to the given database.
  static std::unique_ptr<CVornSearch> CreateFromFile(std::istream& file, int16_t database);
  static std::unique_ptr<CVornSearch> CreateFromFile(std::istream& file, int16_t database,
                                                     QueryLoadState& state);

  // ---- Members
  int16_t GetDatabase() const { return m_database; }
  void SetDatabase(int16_t database) { m_database = database; }
  uint8_t GetField() const { return m_field; }
  void SetField(uint8_t field) { m_field = field; }
  // The display text, "" for the stored placeholder.
  const std::string& GetText() const { return m_text; }
  void SetText(std::string text);
  // The node searches one of the fields: field 0 (every field) always
  // matches; field 255 (none) never.
  bool MatchesField(const CVornFieldList& fields) const {
    return m_field == 0 || (m_field != kNoField && fields.IsSet(m_field));
  }

 protected:
  // The kept list of a node whose result changed is dropped.
  void DropKept() { m_kept.reset(); }
  // An empty list of this node's database into out.
  CVornResultList& EmptyResult(CVornResultList& out) const;
  // Reads "field byte"; loads keep the node's database unless it holds a
  // kept list.
  void TakeLoadDatabase(int16_t database);

  int m_invalid = 0;

 private:
  int16_t m_database;
  std::string m_text;
  // Shared: a copied node shares the kept (never changed) list.
  std::shared_ptr<const CVornResultList> m_kept;
  uint16_t m_reserved = 0;
  uint8_t m_field;
};

// The word positions that nodes with positions would read, tallied before
// they read any (TallyPositions): what a proximity search asks of the work
// budget first.
struct PositionTally {
  // The texts to count in, ascending; null: all of each word's texts, at
  // most (CVornLocationReader::PositionsAtMost, a look-up per word).
  const std::vector<uint32_t>* texts = nullptr;
  // Counting in texts stops once the total passes this.
  uint64_t cap = std::numeric_limits<uint64_t>::max();
  uint64_t total = 0;
  // The term with the most positions (its text lives in its node).
  uint64_t largest = 0;
  std::string_view term;

  void Add(uint64_t n, std::string_view text) {
    total += n;
    if (n > largest || term.empty()) {
      largest = std::max(largest, n);
      term = text;
    }
  }
  bool Done() const { return total > cap; }
};

// Base of the nodes that give word positions: words, phrases, wildcard
// terms and proximity nodes.
class CVornSearchProxPossible : public CVornSearch {
 public:
  using CVornSearch::CVornSearch;
  bool IsProxPossible() const override { return true; }

  // The node's documents, evaluated once and kept in the node.
  virtual CVornResultList& GetDocuments(CVornResultList& out, int mode);
  // The spans formed by each hit of `in` with a hit of this node that lies
  // within the proximity rule of it (a new list; empty when nothing passes).
  virtual std::unique_ptr<CVornLocationList> FilterHits(const CVornLocationList& in,
                                                        const ProximityRule& rule);
  // This node's hits in the documents, with sentence numbers (paragraph
  // numbers for unit kParagraphs). Non-zero when any were found.
  virtual int ReadHits(CVornLocationList& out, int unit, const CVornResultList& documents);
  // Like MarkSection, but appends a highlight record per hit to records
  // (term = the index of this node among the proximity node's terms).
  virtual void MarkSectionHits(VornSection* /*section*/, VornHighlightRecords& /*records*/, int /*term*/,
                               const CVornFieldList& /*fields*/) {}
  // Cost of a proximity search of this node.
  virtual int EstimateProxCost() const { return 0; }
  // Adds the number of words the node stands for.
  virtual void CountWords(uint16_t& n) const { ++n; }
  // Adds the positions that ReadHits and FilterHits of this node would read
  // in the tally's texts (a proximity node: its terms').
  virtual void TallyPositions(PositionTally& /*tally*/) {}

 protected:
  // The marking of the word-like nodes: flags each word of the section whose
  // index form `matches` accepts (in a field with the BREAKWORDS rule, each
  // such part of a compound word too) or, given `records`, appends a
  // highlight record of `term` for it instead. Does nothing for an invalid
  // node or one that searches none of `fields`.
  void MarkMatchingWords(VornSection* section, const CVornFieldList& fields, VornHighlightRecords* records,
                         int term, const std::function<bool(const std::string&)>& matches) const;
};

}  // namespace vorn::search
