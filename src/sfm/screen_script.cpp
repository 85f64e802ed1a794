/*
 * Holds a script as a list of statement objects and carries it from stored lines to a run. Load
 * hands the lines to Parse, which makes one statement per line through CreateInstruction; Run
 * executes them in order, and they call back into the script to find screens, controls and
 * variables. A statement keeps a plain pointer to its script, so whatever stores one must see that
 * it points to the new holder. Parse and Run share the error code and line. The depth of nested
 * runs is counted per thread, because one script can start another.
 */
#include "sfm/screen_script.h"

#include <cstdio>

#include "sfm/form_set.h"
#include "sfm/script_statements.h"
#include "sfm/search_screen.h"
#include "support/project/ini_worker.h"
#include "support/project/properties.h"

namespace vorn::calvora {

namespace {

const char* const kTypeWords[] = {"", "String", "Boolean", "Number", "List", "Color", "Search", "Font", "File"};

// Indexed by ScriptError from 0 to kScriptInvalidQuery (17); GetErrorText relies on the positions,
// so a code added within that range needs its text at the same place.
const char* const kErrorTexts[] = {"",
                                   "Error while Loading",
                                   "Invalid Instruction",
                                   "Invalid Screen ID",
                                   "Invalid Control ID",
                                   "Searching Control which has no Search",
                                   "Error while Searching",
                                   "Error while Opening Screen",
                                   "Error while Closing Screen",
                                   "Error while executing an application",
                                   "Definition Error",
                                   "Warning - Variable Already Defined",
                                   "Trying to set into Invalid Method or Variable",
                                   "Trying to set Invalid Value",
                                   "Trying to set Differect Types",
                                   "Trying to set an Invalid String",
                                   "Invalid talking head number",
                                   "Invalid query"};

// Not one of the language's error texts (GetErrorText gives "" for it):
// the message of a run refused for its depth.
const char kNestedTooDeepText[] = "Scripts start one another too deeply";

// How many runs of scripts are under way on this thread, and whether one of
// them was refused for its depth.
thread_local int t_runDepth = 0;
thread_local bool t_tooDeep = false;

// The argument types select the constructor and with it the kind of property, so the u suffixes
// and casts are part of the choice. kTypeSearch has no case and gets null.
std::unique_ptr<VornProperty> MakeVariableProperty(const std::string& name, int type) {
  using P = VornProperty;
  switch (type) {
    case kTypeString:
      return std::make_unique<P>(name, std::string(), 0, 0, 0, P::PT_STRING);
    case kTypeBoolean:
      return std::make_unique<P>(name, 0, 0u, 0u, 0);
    case kTypeNumber:
      return std::make_unique<P>(name, 0, -1, -1, 0u, 0u, 0);
    case kTypeList:
      return std::make_unique<P>(name, P::StringList{}, 0, 0, 0, P::PT_LIST);
    case kTypeColor:
      return std::make_unique<P>(name, uint32_t{0}, 0u, 0u, 0);
    case kTypeFont:
      return std::make_unique<P>(name, 10, std::string(), 0, 0, 0, P::PT_TEXT_COMMA_NUMBER);
    case kTypeFile:
      return std::make_unique<P>(name, std::string(), std::string(), 0, 0, 0, 0);
    default:
      return nullptr;
  }
}

}  // namespace

const char* ValueTypeKeyword(int type) { return type > 0 && type <= kTypeFile ? kTypeWords[type] : ""; }

int ValueTypeFromKeyword(const std::string& word) {
  for (int type = kTypeString; type <= kTypeFile; ++type) {
    if (word == kTypeWords[type]) return type;
  }
  return kTypeNone;
}

int ValueTypeOfProperty(const VornProperty& property) {
  switch (property.GetType()) {
    case VornProperty::PT_NUMBER:
    case VornProperty::PT_CHOICE:
      return kTypeNumber;
    case VornProperty::PT_STRING:
    case VornProperty::PT_ID:
      return kTypeString;
    case VornProperty::PT_FILE:
      return kTypeFile;
    case VornProperty::PT_TEXT_COMMA_NUMBER:
      return kTypeFont;
    case VornProperty::PT_YESNO:
      return kTypeBoolean;
    case VornProperty::PT_COLOR:
      return kTypeColor;
    case VornProperty::PT_LIST:
      return kTypeList;
    default:
      return kTypeNone;
  }
}

// ---- Variables -------------------------------------------------------------------

VornVariable::VornVariable(std::string name, int type)
    : m_name(std::move(name)), m_type(type), m_property(MakeVariableProperty(m_name, type)) {}

// Copies the property itself, not the pointer, so a copied script can change its values without
// touching the original.
VornVariable::VornVariable(const VornVariable& other)
    : m_name(other.m_name),
      m_type(other.m_type),
      m_property(other.m_property ? std::make_unique<VornProperty>(*other.m_property) : nullptr) {}

// Defined here because the header only declares VornProperty, and unique_ptr needs the full type
// to delete it.
VornVariable::~VornVariable() = default;

std::string VornInstruction::ToText() const { return std::string(Keyword()) + " "; }

// ---- Script ---------------------------------------------------------------------------

VornScript::VornScript(const VornScript& other) { Assign(other); }

VornScript& VornScript::operator=(const VornScript& other) {
  // Assign clears this script before it reads the other, so copying a script onto itself would
  // lose its statements and variables.
  if (this != &other) Assign(other);
  return *this;
}

VornScript::~VornScript() = default;

void VornScript::Clear() {
  m_statements.clear();
  m_variables.clear();
}

int VornScript::SetInstruction(int index, std::unique_ptr<VornInstruction> statement) {
  if (index < 0 || index >= kMaxStatements) return 0;
  if (index >= GetCount()) m_statements.resize(static_cast<size_t>(index) + 1);
  if (statement) statement->SetScript(this);
  m_statements[static_cast<size_t>(index)] = std::move(statement);
  return 1;
}

void VornScript::AppendInstruction(std::unique_ptr<VornInstruction> statement) {
  if (statement) statement->SetScript(this);
  m_statements.push_back(std::move(statement));
}

VornInstruction* VornScript::GetInstruction(int index) const {
  return index >= 0 && index < GetCount() ? m_statements[static_cast<size_t>(index)].get() : nullptr;
}

int VornScript::IndexOf(const VornInstruction* statement) const {
  for (int i = 0; i < GetCount(); ++i) {
    if (m_statements[static_cast<size_t>(i)].get() == statement) return i;
  }
  return -1;
}

int VornScript::AddVariable(std::unique_ptr<VornVariable> variable) {
  if (!variable) return 0;
  // The subscript creates a null slot for a new name, so a non-null slot means that a variable is
  // being replaced; pointers to the old one then dangle.
  auto& slot = m_variables[variable->GetName()];
  const int replaced = slot ? kScriptAlreadyDefined : 0;
  slot = std::move(variable);
  return replaced;
}

VornVariable* VornScript::GetVariable(const std::string& name) const {
  const auto found = m_variables.find(name);
  return found != m_variables.end() ? found->second.get() : nullptr;
}

void VornScript::Assign(const VornScript& other) {
  m_errorCode = other.m_errorCode;
  m_errorLine = other.m_errorLine;
  m_owner = other.m_owner;
  Clear();
  for (const auto& statement : other.m_statements) {
    std::unique_ptr<VornInstruction> copy = statement ? statement->Clone() : nullptr;
    // Clone copies the pointer to the other script as well; without this step the copy would look
    // up names there, even after that script is gone.
    if (copy) copy->SetScript(this);
    m_statements.push_back(std::move(copy));
  }
  for (const auto& [name, variable] : other.m_variables) {
    m_variables[name] = std::make_unique<VornVariable>(*variable);
  }
}

std::vector<std::string> VornScript::GetLines() const {
  std::vector<std::string> lines;
  for (const auto& statement : m_statements) lines.push_back(statement ? statement->ToText() : std::string());
  return lines;
}

int VornScript::Parse(const std::vector<std::string>& lines) {
  Clear();
  for (size_t i = 0; i < lines.size() && static_cast<int>(i) < kMaxStatements; ++i) {
    std::unique_ptr<VornInstruction> statement = CreateInstruction(this, lines[i]);
    const bool valid = statement->IsValid() != 0;
    m_statements.push_back(std::move(statement));
    if (!valid) {
      SetError(kScriptLoadError, static_cast<int>(i));
      return 0;
    }
  }
  return 1;
}

int VornScript::Load(INIWorker& worker, const std::string& name) {
  const std::string key = "Script for " + name;
  int count = 0;
  // Only the presence of the size entry matters; the count is not used. Result 0 therefore means
  // either no script or an invalid line, and only the latter sets the error code.
  if (!worker.GetNum(key + " Size", count)) {
    Clear();
    return 0;
  }
  std::vector<std::string> lines;
  worker.GetStringArray(key, lines);
  return Parse(lines);
}

int VornScript::Save(INIWorker& worker, const std::string& name) const {
  return worker.PutStringArray("Script for " + name, GetLines());
}

bool VornScript::IsRunning() { return t_runDepth > 0; }

int VornScript::Run() {
  // Depths 0 to 15 may start a run, so 16 can be under way at once; the next one is refused.
  if (t_runDepth >= kMaxNesting) {
    t_tooDeep = true;
    SetError(kScriptNestedTooDeep, 0);
    return 0;
  }
  // Only the outermost run clears the flag, so a refusal stays visible to all the runs that are
  // unwinding.
  if (t_runDepth == 0) t_tooDeep = false;
  ++t_runDepth;
  // The destructor lowers the depth on every way out, exceptions included; a missed decrement
  // would in time refuse all scripts on this thread.
  struct Leave {
    ~Leave() { --t_runDepth; }
  } leave;
  for (int i = 0; i < GetCount(); ++i) {
    VornInstruction* statement = GetInstruction(i);
    if (statement == nullptr) continue;
    m_errorCode = statement->Execute();
    // A refused run deep inside ends every run above it at once.
    if (m_errorCode == 0 && t_tooDeep) m_errorCode = kScriptNestedTooDeep;
    if (m_errorCode != 0) {
      m_errorLine = i;
      return 0;
    }
  }
  return 1;
}

std::string VornScript::GetErrorText(int code) {
  return code > 0 && code <= kScriptInvalidQuery ? kErrorTexts[code] : "";
}

std::string VornScript::GetErrorMessage() const {
  char line[32];
  std::snprintf(line, sizeof line, " At Line %d", m_errorLine + 1);
  return (m_errorCode == kScriptNestedTooDeep ? std::string(kNestedTooDeepText) : GetErrorText(m_errorCode)) + line;
}

// ---- Look-ups -------------------------------------------------------------------------

VornSearchScreen* VornScript::FindScreen(const std::string& name) const {
  VornFileSFM* formSet = m_owner != nullptr ? m_owner->GetFormSet() : nullptr;
  return formSet != nullptr ? formSet->FindScreen(name) : nullptr;
}

// The cases are tried in order, so "Parent" and the owner's own ID win over another control of
// that name on the screen. Null comes back without an owner or a match.
VornSearchControl* VornScript::FindControl(const std::string& name) const {
  if (name.empty() || m_owner == nullptr) return m_owner;
  VornSearchScreen* screen = ScreenOf(m_owner);
  const size_t point = name.find('.');
  if (point == std::string::npos) {
    if (name == "Parent") return screen;
    if (name == m_owner->GetID()) return m_owner;
    if (screen == nullptr) return nullptr;
    if (name == screen->GetID()) return screen;
    return screen->FindControl(name);
  }
  // The first point ends the screen name: Main.Title is control Title of screen Main, and any
  // later point stays in the control name.
  const std::string screenName = name.substr(0, point);
  VornSearchScreen* named = screenName == "Parent" ? screen : FindScreen(screenName);
  return named != nullptr ? named->FindControl(name.substr(point + 1)) : nullptr;
}

int VornScript::FindDefinedType(const VornInstruction* statement, const std::string& name) const {
  // A null statement, or one not in this script, gives a search over all statements. With x
  // defined as String at index 0 and as Number at 3, a statement at 2 gets String and one at 5
  // gets Number.
  const int before = statement != nullptr ? IndexOf(statement) : GetCount();
  for (int i = (before < 0 ? GetCount() : before) - 1; i >= 0; --i) {
    const auto* define = dynamic_cast<const VornInstructionDefine*>(GetInstruction(i));
    if (define != nullptr && define->GetName() == name && define->GetType() != kTypeNone) return define->GetType();
  }
  return kTypeNone;
}

}  // namespace vorn::calvora
