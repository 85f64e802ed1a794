#pragma once
// AND, OR and NOT nodes: documents in both operands, in either, or in the
// left one and not in the right one.
//
// A Boolean node owns its two operands. Its field is the operands' common
// field, or 255 when they differ; its database is the left operand's.
// Operands of two databases give a node that evaluates to an empty list.
// With no display text given, the node's text is "left WORD right", WORD
// being the database language's AND, OR or NOT word.
#include <memory>
#include <string>

#include "search/query/query_node.h"

namespace vorn::search {

class CVornSearchBoolean : public CVornSearch {
 public:
  // Takes both operands (neither may be null).
  CVornSearchBoolean(std::unique_ptr<CVornSearch> left, std::unique_ptr<CVornSearch> right);
  // Copies both operands.
  CVornSearchBoolean(const CVornSearchBoolean& other);
  // An empty node for loading.
  explicit CVornSearchBoolean(int16_t database);

  CVornSearch* GetLeft() const { return m_left.get(); }
  CVornSearch* GetRight() const { return m_right.get(); }

  void Assign(const CVornSearch& other) override;
  int PrepareTerms() override;
  void ReportExpansions(COutputBuilder* builder) override;
  int EstimateCost() const override;
  // Marks the hits of the left operand and, unless this is a NOT node, of
  // the right one.
  void MarkSection(VornSection* section, const CVornFieldList& fields) override;
  // Those of the operands that MarkSection asks.
  bool GetMarkableWords(std::vector<std::string>& words) const override;
  void ResetMarking() override;
  CVornResultList& Evaluate(CVornResultList& out, int mode) override;
  int Save(std::ostream& file) const override;
  using CVornSearch::Load;
  int Load(std::istream& file, int16_t database, QueryLoadState& state) override;

 protected:
  // Sets the display text from the operands unless text is given.
  void MakeText(std::string text);
  // The language's word for this operator.
  virtual const std::string& OperatorWord(const VornLangPack& pack) const = 0;

 private:
  void TakeFieldAndDatabase();

  std::unique_ptr<CVornSearch> m_left;
  std::unique_ptr<CVornSearch> m_right;
  // The operands belong to two databases.
  bool m_mixed = false;
};

// Documents of both operands.
class CVornSearchAnd final : public CVornSearchBoolean {
 public:
  CVornSearchAnd(std::unique_ptr<CVornSearch> left, std::unique_ptr<CVornSearch> right,
                 std::string text = {});
  // Holds copies of both operands (the server joins the trees of its fields
  // so).
  CVornSearchAnd(const CVornSearch& left, const CVornSearch& right, std::string text = {});
  explicit CVornSearchAnd(int16_t database = -1) : CVornSearchBoolean(database) {}
  CVornSearchAnd(const CVornSearchAnd& other) = default;
  NodeKind GetKind() const override { return kAndNode; }
  std::unique_ptr<CVornSearch> Clone() const override;

 protected:
  const std::string& OperatorWord(const VornLangPack& pack) const override { return pack.GetAndWord(); }
};

// Documents of either operand.
class CVornSearchOr final : public CVornSearchBoolean {
 public:
  CVornSearchOr(std::unique_ptr<CVornSearch> left, std::unique_ptr<CVornSearch> right,
                std::string text = {});
  CVornSearchOr(const CVornSearch& left, const CVornSearch& right, std::string text = {});
  explicit CVornSearchOr(int16_t database = -1) : CVornSearchBoolean(database) {}
  CVornSearchOr(const CVornSearchOr& other) = default;
  NodeKind GetKind() const override { return kOrNode; }
  std::unique_ptr<CVornSearch> Clone() const override;

 protected:
  const std::string& OperatorWord(const VornLangPack& pack) const override { return pack.GetOrWord(); }
};

// Documents of the left operand that are not in the right one.
class CVornSearchNot final : public CVornSearchBoolean {
 public:
  CVornSearchNot(std::unique_ptr<CVornSearch> left, std::unique_ptr<CVornSearch> right,
                 std::string text = {});
  CVornSearchNot(const CVornSearch& left, const CVornSearch& right, std::string text = {});
  explicit CVornSearchNot(int16_t database = -1) : CVornSearchBoolean(database) {}
  CVornSearchNot(const CVornSearchNot& other) = default;
  NodeKind GetKind() const override { return kNotNode; }
  std::unique_ptr<CVornSearch> Clone() const override;

 protected:
  const std::string& OperatorWord(const VornLangPack& pack) const override { return pack.GetNotWord(); }
};

}  // namespace vorn::search
