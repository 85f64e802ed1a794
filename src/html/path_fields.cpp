/*
 * Flattens the field definitions into two rule lists that refer to path patterns by number, then
 * answers which fields the matcher's current path turns on. AddPattern calls come first, then
 * Load, then the matcher must be given Patterns() before TagFields or AttributeFields can use the
 * numbers.
 */
#include "html/path_fields.h"

#include "support/project/field_defs.h"

namespace vorn::html {

// Drops all loaded rules, so Load has to run again afterwards. The first call returns 0, the next
// 1.
int PathFieldRules::AddPattern(std::string pattern) {
  // Before any rule: the caller's patterns are the first ones.
  m_patterns.resize(static_cast<std::size_t>(m_own));
  m_tagRules.clear();
  m_attributeRules.clear();
  m_patterns.push_back(std::move(pattern));
  return m_own++;
}

// Rules with the same path share a number, but the search skips the caller's patterns: with m_own
// at 2, the first rule path gets 2 even if it equals pattern 0.
int PathFieldRules::PatternNumber(const std::string& pattern) {
  for (std::size_t i = static_cast<std::size_t>(m_own); i < m_patterns.size(); ++i)
    if (m_patterns[i] == pattern) return static_cast<int>(i);
  m_patterns.push_back(pattern);
  return static_cast<int>(m_patterns.size()) - 1;
}

bool PathFieldRules::Load(const CVornFileINI* definitions) {
  const std::vector<std::string> before = m_patterns;
  m_patterns.resize(static_cast<std::size_t>(m_own));
  m_tagRules.clear();
  m_attributeRules.clear();
  if (definitions != nullptr) {
    const int type = definitions->GetCurrentFTD();
    for (int n = 0; n < VORN_FIELD_COUNT; ++n) {
      const CVornField* field = definitions->GetField(n);
      if (field == nullptr) continue;
      for (int i = 0; i < field->GetNumberOfTags(type); ++i) {
        if (const CVornTag* rule = field->GetTagRule(type, i))
          m_tagRules.push_back({n, PatternNumber(rule->GetTagPath()), rule->IfIgnoreParentFields() != 0, {}});
      }
      for (int i = 0; i < field->GetNumberOfAttributes(type); ++i) {
        if (const CVornAttribute* rule = field->GetAttributeRule(type, i))
          m_attributeRules.push_back(
              {n, PatternNumber(rule->GetTagPath()), rule->IfIgnoreParentFields() != 0, rule->GetAttribute()});
      }
    }
  }
  // Compares patterns only; the rules may differ although this is false, as when a path moves to
  // another field.
  return m_patterns != before;
}

bool PathFieldRules::Holds(const Rule& rule, const TagPathMatcher& matcher) {
  const int depth = matcher.GetDepth();
  // With ignoreParent, a pattern matching at depths 2 and 3 holds at 2 but not at 3, provided it
  // does not match at 1.
  if (!matcher.Matches(rule.pattern, depth)) return false;
  // A path of one element has no parent (nor has the empty path).
  return !rule.ignoreParent || depth < 2 || !matcher.Matches(rule.pattern, depth - 1);
}

CVornFieldList PathFieldRules::TagFields(const TagPathMatcher& matcher) const {
  CVornFieldList fields;
  for (const Rule& rule : m_tagRules)
    if (!fields.IsSet(rule.field) && Holds(rule, matcher)) fields.Set(rule.field);
  return fields;
}

// The name comparison is exact, case included, and runs before the costlier path check.
CVornFieldList PathFieldRules::AttributeFields(const TagPathMatcher& matcher, std::string_view attribute) const {
  CVornFieldList fields;
  for (const Rule& rule : m_attributeRules)
    if (!fields.IsSet(rule.field) && rule.attribute == attribute && Holds(rule, matcher)) fields.Set(rule.field);
  return fields;
}

}  // namespace vorn::html
