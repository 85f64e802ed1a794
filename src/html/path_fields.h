#pragma once
// PathFieldRules: the fields that the open-tag path selects, read off a
// TagPathMatcher instead of matching every rule against the whole path
// again at each tag.
//
// The rules are those of the field definitions' current file type (the tag
// rules and the attribute rules of every field), with the meaning of
// CVornFileINI::CheckFields: a field is on when one of its rules holds, and
// a rule with the ignore-parent flag does not hold when it also holds for
// the parent's path (the path without its last element), so nested elements
// are taken once.
//
// A parser may add patterns of its own before the rules are loaded; they
// keep their numbers, the rules' patterns follow them.
#include <string>
#include <string_view>
#include <vector>

#include "html/tag_path_matcher.h"
#include "support/project/field_list.h"

class CVornFileINI;

namespace vorn::html {

class PathFieldRules {
 public:
  // A pattern of the caller's; its number for TagPathMatcher::Matches.
  int AddPattern(std::string pattern);
  // Takes the rules of the definitions' current file type (none for null).
  // True when the patterns changed: the matcher needs them again.
  bool Load(const CVornFileINI* definitions);
  const std::vector<std::string>& Patterns() const { return m_patterns; }

  // The fields whose tag rules select the matcher's current path.
  CVornFieldList TagFields(const TagPathMatcher& matcher) const;
  // The fields whose attribute rules select this attribute of the path.
  CVornFieldList AttributeFields(const TagPathMatcher& matcher, std::string_view attribute) const;
  // Rules looked at, for work counts.
  std::size_t GetRuleCount() const { return m_tagRules.size() + m_attributeRules.size(); }

 private:
  struct Rule {
    int field;
    int pattern;
    bool ignoreParent;
    std::string attribute;  // attribute rules only
  };
  static bool Holds(const Rule& rule, const TagPathMatcher& matcher);
  int PatternNumber(const std::string& pattern);

  int m_own = 0;  // the caller's patterns come first
  std::vector<std::string> m_patterns;
  std::vector<Rule> m_tagRules;
  std::vector<Rule> m_attributeRules;
};

}  // namespace vorn::html
