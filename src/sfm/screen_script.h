#pragma once
// VornScript: the script of a control (a button's Press script, an action
// combo's items, a radio button's check lines): statements one per line,
// parsed, printed, checked and run against the screens and controls of the
// form set, with the script's own variables.
//
// Statements (the first word decides, exactly; see docs/formats/form-set.md):
//   Search <control>
//   Open <target> <name>[,<field>][,<text>]    targets Search, Result, Help,
//        Dictionary, Entry(Search), Entry(Expression), Document, Query, ID
//   Close <screen>
//   Set <target>=<value>          target: name, control.property, [index]
//   Define <name> as <type>       String Boolean Number List Color Search
//                                 Font File
//   Run <file> [<parameters>]     file in double quotes when it holds a
//                                 blank ("" for a quote inside)
// Stored in a form-set section as the string array "Script for <name>".
//
// A script owns its statements and variables; its owner (a control) is not
// owned. One thread at a time.
#include <map>
#include <memory>
#include <string>
#include <vector>

class INIWorker;
class VornProperty;

namespace vorn::calvora {

class VornSearchControl;
class VornSearchScreen;
class VornScript;

// Error codes of checks and runs (GetErrorText gives their texts).
enum ScriptError {
  kScriptOK = 0,
  kScriptLoadError = 1,
  kScriptInvalidInstruction = 2,
  kScriptInvalidScreen = 3,
  kScriptInvalidControl = 4,
  kScriptNoSearch = 5,
  kScriptSearchError = 6,
  kScriptOpenError = 7,
  kScriptCloseError = 8,
  kScriptRunError = 9,
  kScriptDefinitionError = 10,
  kScriptAlreadyDefined = 11,
  kScriptInvalidTarget = 12,
  kScriptInvalidValue = 13,
  kScriptDifferentTypes = 14,
  kScriptInvalidString = 15,
  kScriptInvalidHandler = 16,
  kScriptInvalidQuery = 17,
  // A script started by another script past kMaxNesting levels (an action
  // combo's item that sets its own combo's Selection would start itself
  // for ever).
  kScriptNestedTooDeep = 18,
};

// Types of Define statements and of values.
enum ValueType {
  kTypeNone = 0,
  kTypeString = 1,
  kTypeBoolean = 2,
  kTypeNumber = 3,
  kTypeList = 4,
  kTypeColor = 5,
  kTypeSearch = 6,
  kTypeFont = 7,
  kTypeFile = 8,
};

// The keyword of a type ("" for none) and back (0 for an unknown word).
const char* ValueTypeKeyword(int type);
int ValueTypeFromKeyword(const std::string& word);
// The type of a property by its kind (0 for kinds no variable has).
int ValueTypeOfProperty(const VornProperty& property);

// A script variable: a name, a type and a property holding the value.
class VornVariable {
 public:
  VornVariable(std::string name, int type);
  VornVariable(const VornVariable& other);
  ~VornVariable();
  const std::string& GetName() const { return m_name; }
  int GetType() const { return m_type; }
  // Null for the type Search.
  VornProperty* GetProperty() const { return m_property.get(); }

 private:
  std::string m_name;
  int m_type;
  std::unique_ptr<VornProperty> m_property;
};

// The base of every statement.
class VornInstruction {
 public:
  explicit VornInstruction(VornScript* script) : m_script(script) {}
  virtual ~VornInstruction() = default;
  // The statement as a line: the keyword and one blank in the base.
  virtual std::string ToText() const;
  virtual std::unique_ptr<VornInstruction> Clone() const = 0;
  // 0 when the statement can run, else an error code.
  virtual int Check() { return 0; }
  // 0 on success, else an error code.
  virtual int Execute() { return 0; }
  virtual const char* Keyword() const = 0;

  int IsValid() const { return m_valid; }
  VornScript* GetScript() const { return m_script; }
  void SetScript(VornScript* script) { m_script = script; }

 protected:
  VornScript* m_script;
  int m_valid = 0;
};

// A new statement parsed from a line (never null; an invalid line gives an
// invalid statement).
std::unique_ptr<VornInstruction> CreateInstruction(VornScript* script, const std::string& line);

class VornScript {
 public:
  // Statements beyond this index are refused (an index from a file or a
  // script must not make the array grow without bound).
  static constexpr int kMaxStatements = 4096;
  // Scripts run one another (a Set of an action combo's Selection runs that
  // item's script); a run this deep is refused, and every run it is part of
  // stops with kScriptNestedTooDeep.
  static constexpr int kMaxNesting = 16;

  VornScript() = default;
  explicit VornScript(VornSearchControl* owner) : m_owner(owner) {}
  VornScript(const VornScript& other);
  VornScript& operator=(const VornScript& other);
  ~VornScript();

  void Clear();
  // Puts the statement at index, growing the array with empty slots. 0 for
  // an index outside 0..kMaxStatements-1 (the statement is dropped).
  int SetInstruction(int index, std::unique_ptr<VornInstruction> statement);
  void AppendInstruction(std::unique_ptr<VornInstruction> statement);
  int GetCount() const { return static_cast<int>(m_statements.size()); }
  // Null for an empty slot or an index out of range.
  VornInstruction* GetInstruction(int index) const;
  // Index of the statement in this script; -1 when it is not here.
  int IndexOf(const VornInstruction* statement) const;
  // 11 when a variable of the name was replaced, else 0.
  int AddVariable(std::unique_ptr<VornVariable> variable);
  VornVariable* GetVariable(const std::string& name) const;
  int SetOwner(VornSearchControl* owner) {
    m_owner = owner;
    return 1;
  }
  VornSearchControl* GetOwner() const { return m_owner; }
  // Copies error state and owner, then clones of the statements and copies
  // of the variables.
  void Assign(const VornScript& other);

  // The statements as lines (an empty slot gives an empty line).
  std::vector<std::string> GetLines() const;
  // Replaces the statements by those of the lines. At the first invalid
  // line: error code 1 at that line, the statement kept, the rest not read,
  // result 0. Else 1.
  int Parse(const std::vector<std::string>& lines);
  // The string array "Script for <name>" of the worker's section; 0 when
  // it is missing.
  int Load(INIWorker& worker, const std::string& name);
  int Save(INIWorker& worker, const std::string& name) const;
  // Runs the statements in order; stops at the first error (kept as error
  // code and line), result 0; else 1.
  int Run();
  // True while a script runs on this thread: a failure inside it is told
  // once, by whoever started the outermost run.
  static bool IsRunning();

  int GetErrorCode() const { return m_errorCode; }
  int GetErrorLine() const { return m_errorLine; }
  static std::string GetErrorText(int code);
  // The error text and " At Line <n>" (1-based).
  std::string GetErrorMessage() const;
  void SetError(int code, int line) {
    m_errorCode = code;
    m_errorLine = line;
  }

  // ---- Look-ups of the statements
  // "" the owner; "Parent" the owner's screen; the owner's ID the owner;
  // the screen's ID the screen; else a control of the owner's screen.
  // "<screen>.<control>" a control of that screen ("Parent" for the
  // owner's screen).
  VornSearchControl* FindControl(const std::string& name) const;
  // A screen of the owner's form set by name ("Personal Profile" too).
  VornSearchScreen* FindScreen(const std::string& name) const;
  // The type of the last Define of the name before the statement; 0.
  int FindDefinedType(const VornInstruction* statement, const std::string& name) const;

 private:
  std::vector<std::unique_ptr<VornInstruction>> m_statements;
  std::map<std::string, std::unique_ptr<VornVariable>> m_variables;
  int m_errorCode = 0;
  int m_errorLine = -1;
  VornSearchControl* m_owner = nullptr;
};

}  // namespace vorn::calvora
