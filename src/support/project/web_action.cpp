#include "support/project/web_action.h"

#include <algorithm>

namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Action names and URLs are typed by hand in the form designer, so their
// letter case carries no meaning; bytes above 0x7F compare exactly.
bool EqualIgnoringAsciiCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

}  // namespace

CWebAction::CWebAction() = default;

CWebAction::CWebAction(const std::string& action, const std::string& url, int param1, int param2,
                       const std::string& target)
    : m_action(action), m_url(url), m_target(target), m_param1(param1), m_param2(param2) {}

CWebAction::~CWebAction() = default;

bool CWebAction::operator==(const CWebAction& other) const {
  return EqualIgnoringAsciiCase(m_action, other.m_action) &&
         EqualIgnoringAsciiCase(m_url, other.m_url) && m_target == other.m_target &&
         m_param1 == other.m_param1 && m_param2 == other.m_param2;
}
