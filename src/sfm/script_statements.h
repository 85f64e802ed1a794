#pragma once
// The statements of a screen script (see screen_script.h for the language).
#include <memory>
#include <string>

#include "sfm/screen_script.h"

namespace vorn::calvora {

class VornSearchControl;

// Targets of the Open statement.
enum OpenTarget {
  kOpenNone = 0,
  kOpenSearch = 1,
  kOpenResult = 2,
  kOpenHelp = 3,
  kOpenDictionary = 4,
  kOpenEntrySearch = 5,
  kOpenEntryExpression = 6,
  kOpenDocument = 7,
  kOpenQuery = 8,
  kOpenID = 9,
};
const char* OpenTargetWord(int target);

class VornInstructionSearch : public VornInstruction {
 public:
  VornInstructionSearch(VornScript* script, std::string control);
  std::string ToText() const override;
  std::unique_ptr<VornInstruction> Clone() const override;
  int Check() override;
  int Execute() override;
  const char* Keyword() const override { return "Search"; }
  const std::string& GetControlName() const { return m_control; }

 private:
  std::string m_control;
};

class VornInstructionClose : public VornInstruction {
 public:
  VornInstructionClose(VornScript* script, std::string screen);
  std::string ToText() const override;
  std::unique_ptr<VornInstruction> Clone() const override;
  int Check() override;
  int Execute() override;
  const char* Keyword() const override { return "Close"; }

 private:
  VornSearchScreen* Screen() const;
  std::string m_screen;
};

class VornInstructionDefine : public VornInstruction {
 public:
  VornInstructionDefine(VornScript* script, const std::string& argument);
  std::string ToText() const override;
  std::unique_ptr<VornInstruction> Clone() const override;
  int Execute() override;
  const char* Keyword() const override { return "Define"; }
  const std::string& GetName() const { return m_name; }
  int GetType() const { return m_type; }

 private:
  std::string m_name;
  int m_type = kTypeNone;
};

class VornInstructionInvalid : public VornInstruction {
 public:
  explicit VornInstructionInvalid(VornScript* script) : VornInstruction(script) {}
  std::string ToText() const override { return {}; }
  std::unique_ptr<VornInstruction> Clone() const override;
  int Check() override { return kScriptInvalidInstruction; }
  int Execute() override { return kScriptInvalidInstruction; }
  const char* Keyword() const override { return ""; }
};

// A property reached by a name: a script variable's, or a temporary copy of
// a control's property (then `control` is set and the copy is owned here).
struct PropertyRef {
  VornProperty* property = nullptr;
  std::unique_ptr<VornProperty> copy;
  VornSearchControl* control = nullptr;
};

// Statements whose arguments name properties, controls and values.
class VornInstructionParsed : public VornInstruction {
 public:
  using VornInstruction::VornInstruction;

  // "name[index]" into its two parts (brackets may nest). False for an
  // unmatched "]"; a text that does not end in "]" is all name.
  static bool SplitNameIndex(const std::string& text, std::string& name, std::string& index);

 protected:  // Digits are their value; another text is evaluated as a string value
  // that must then be all digits.
  bool EvaluateNumber(const std::string& text, int& value) const;
  // A quoted text, or the text of the property it names (with its index),
  // or the name itself.
  bool EvaluateString(const std::string& text, std::string& value) const;
  // A variable of the name; else the owner's property (name without "."),
  // or "<control>.<property>".
  PropertyRef LookupProperty(const std::string& name) const;
  // The type of an argument (see screen_script.h); 0 when it has none.
  int ArgumentType(const std::string& text) const;
};

class VornInstructionOpen : public VornInstructionParsed {
 public:
  VornInstructionOpen(VornScript* script, const std::string& argument);
  std::string ToText() const override;
  std::unique_ptr<VornInstruction> Clone() const override;
  int Check() override;
  int Execute() override;
  const char* Keyword() const override { return "Open"; }
  int GetTarget() const { return m_target; }
  const std::string& GetName() const { return m_name; }
  int GetFieldNumber() const { return m_field; }
  const std::string& GetDocumentText() const { return m_document; }
  // As the default-screen wizard sets a dictionary button's statement.
  void Set(int target, const std::string& name, int field);

 private:
  int m_target = kOpenNone;
  std::string m_name;
  int m_field = -1;
  std::string m_document;
};

class VornInstructionSet : public VornInstructionParsed {
 public:
  VornInstructionSet(VornScript* script, const std::string& argument);
  VornInstructionSet(VornScript* script, const std::string& target, const std::string& value);
  std::string ToText() const override;
  std::unique_ptr<VornInstruction> Clone() const override;
  int Check() override;
  int Execute() override;
  const char* Keyword() const override { return "Set"; }

 private:
  std::string m_target;
  std::string m_value;
};

class VornInstructionRun : public VornInstructionParsed {
 public:
  VornInstructionRun(VornScript* script, const std::string& argument);
  std::string ToText() const override;
  std::unique_ptr<VornInstruction> Clone() const override;
  int Check() override;
  int Execute() override;
  const char* Keyword() const override { return "Run"; }
  const std::string& GetFile() const { return m_file; }
  const std::string& GetParameters() const { return m_parameters; }

 private:
  std::string m_file;
  std::string m_parameters;
};

}  // namespace vorn::calvora
