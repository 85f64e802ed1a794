#pragma once
// What a button on a search form does in the visitor's browser: start the
// search, reset the form, open the dictionary or the proximity assistant of a
// field, or open a URL.
#include <string>

class CWebAction {
 public:
  // The action names. A default-built action has none (empty name).
  static constexpr const char* SEARCH = "Search";
  static constexpr const char* RESET_FORM = "Reset Form";
  static constexpr const char* OPEN_DICTIONARY = "Open Dictionary";
  static constexpr const char* OPEN_PROX_ASSISTANT = "Proximity Assistant";
  static constexpr const char* OPEN_URL = "Open URL";

  // Empty name, URL and target; both numbers -1 ("not given").
  CWebAction();
  // The form buttons use param1 for the dictionary field number and param2
  // for the field number that a dictionary or proximity button serves.
  CWebAction(const std::string& action, const std::string& url, int param1, int param2,
             const std::string& target);
  CWebAction(const CWebAction&) = default;
  CWebAction& operator=(const CWebAction&) = default;
  virtual ~CWebAction();

  // Exact (case-sensitive) comparison of the action name with one constant.
  bool IsSearchAction() const { return m_action == SEARCH; }
  bool IsResetAction() const { return m_action == RESET_FORM; }
  bool IsOpenDictionaryAction() const { return m_action == OPEN_DICTIONARY; }
  bool IsProxAssistantAction() const { return m_action == OPEN_PROX_ASSISTANT; }
  bool IsOpenUrlAction() const { return m_action == OPEN_URL; }

  void SetSearchAction() { m_action = SEARCH; }
  void SetResetAction() { m_action = RESET_FORM; }
  void SetOpenDictionaryAction() { m_action = OPEN_DICTIONARY; }
  void SetProxAssistantAction() { m_action = OPEN_PROX_ASSISTANT; }
  void SetOpenUrlAction() { m_action = OPEN_URL; }

  const std::string& GetAction() const { return m_action; }
  const std::string& GetURL() const { return m_url; }
  const std::string& GetTarget() const { return m_target; }
  int GetParam1() const { return m_param1; }
  int GetParam2() const { return m_param2; }
  void SetAction(const std::string& action) { m_action = action; }
  void SetURL(const std::string& url) { m_url = url; }
  void SetTarget(const std::string& target) { m_target = target; }
  void SetParam1(int value) { m_param1 = value; }
  void SetParam2(int value) { m_param2 = value; }

  // Action name and URL compare ignoring ASCII case, the target exactly, and
  // both numbers must be equal.
  bool operator==(const CWebAction& other) const;

 private:
  std::string m_action;
  std::string m_url;
  std::string m_target;
  int m_param1 = -1;
  int m_param2 = -1;
};
