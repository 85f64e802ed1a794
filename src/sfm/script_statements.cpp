/*
 * Turns script lines into statement objects and carries out what they ask. CreateInstruction picks
 * the class by the first word, and the constructors split the rest of the line and set m_valid.
 * Check and Execute look names up through the script at each call and keep nothing they found. Run
 * on a script does not call Check first, so Execute tests its own preconditions. Where text may
 * name a value, EvalString and EvalNumber call each other for nested indexes, and Lookup finds the
 * variable or control property behind a name.
 */
#include "sfm/script_statements.h"

#include <climits>
#include <cstdlib>

#include "sfm/form_set.h"
#include "sfm/program_launch.h"
#include "sfm/search_control.h"
#include "sfm/search_screen.h"
#include "sfm/user_prompts.h"
#include "support/project/project_cfg.h"
#include "support/project/properties.h"

namespace vorn::calvora {

namespace {

const char* const kTargetWords[] = {"",           "Search",   "Result",        "Help",
                                    "Dictionary", "Entry(Search)", "Entry(Expression)", "Document",
                                    "Query",      "ID"};

// Nesting of index and value evaluations ("a[b[c[...]]]") stops here, so a
// hostile line cannot exhaust the stack.
constexpr int kMaxEvaluationDepth = 16;

bool IsQuoted(const std::string& text) { return text.size() >= 2 && text.front() == '"' && text.back() == '"'; }

bool AllDigits(const std::string& text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Takes digits only, so a sign or a blank fails, and leaves value alone on failure. The limit of
// 10 characters keeps atoll in range; 2147483647 passes and 2147483648 is refused.
bool DigitsValue(const std::string& text, int& value) {
  if (!AllDigits(text) || text.size() > 10) return false;
  const long long number = std::atoll(text.c_str());
  if (number > INT_MAX) return false;
  value = static_cast<int>(number);
  return true;
}

bool SameType(int a, int b) {
  const auto norm = [](int t) { return t == kTypeFile ? kTypeString : t; };
  return norm(a) == norm(b);
}

// A number at the start of the text, as atoi reads it; 0 without one.
int LeadingInt(const std::string& text) {
  const long value = std::strtol(text.c_str(), nullptr, 10);
  return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

// Evaluations share these with the depth counted through them.
struct Evaluator {
  const VornScript* script;
  // Counted up and not wound back: one evaluation follows a single chain of indexes, so the count
  // equals the nesting reached.
  int depth = 0;
};

}  // namespace

const char* OpenTargetWord(int target) { return target > 0 && target <= kOpenID ? kTargetWords[target] : ""; }

// ---- Factory -----------------------------------------------------------------------------

std::unique_ptr<VornInstruction> CreateInstruction(VornScript* script, const std::string& line) {
  // The blank is required even without an argument: "Close " is valid with an empty argument,
  // while a bare "Close" gives an invalid statement.
  const size_t blank = line.find(' ');
  if (blank == std::string::npos) return std::make_unique<VornInstructionInvalid>(script);
  const std::string word = line.substr(0, blank);
  const std::string argument = line.substr(blank + 1);
  if (word == "Search") return std::make_unique<VornInstructionSearch>(script, argument);
  if (word == "Open") return std::make_unique<VornInstructionOpen>(script, argument);
  if (word == "Close") return std::make_unique<VornInstructionClose>(script, argument);
  if (word == "Set") return std::make_unique<VornInstructionSet>(script, argument);
  if (word == "Define") return std::make_unique<VornInstructionDefine>(script, argument);
  if (word == "Run") return std::make_unique<VornInstructionRun>(script, argument);
  return std::make_unique<VornInstructionInvalid>(script);
}

std::unique_ptr<VornInstruction> VornInstructionInvalid::Clone() const {
  return std::make_unique<VornInstructionInvalid>(*this);
}

// ---- Search ------------------------------------------------------------------------------

VornInstructionSearch::VornInstructionSearch(VornScript* script, std::string control)
    : VornInstruction(script), m_control(std::move(control)) {
  m_valid = 1;
}

std::string VornInstructionSearch::ToText() const { return "Search " + m_control; }

std::unique_ptr<VornInstruction> VornInstructionSearch::Clone() const {
  return std::make_unique<VornInstructionSearch>(*this);
}

int VornInstructionSearch::Check() {
  VornSearchControl* control = m_script != nullptr ? m_script->FindControl(m_control) : nullptr;
  if (control == nullptr) return kScriptInvalidControl;
  return control->IsBound() ? 0 : kScriptNoSearch;
}

int VornInstructionSearch::Execute() {
  const int checked = Check();
  if (checked != 0) return checked;
  // Check has just shown that the script and the control exist, so this second look-up is used
  // without a null test.
  return m_script->FindControl(m_control)->CanSearch() ? 0 : kScriptSearchError;
}

// ---- Close -------------------------------------------------------------------------------

VornInstructionClose::VornInstructionClose(VornScript* script, std::string screen)
    : VornInstruction(script), m_screen(std::move(screen)) {
  m_valid = 1;
}

std::string VornInstructionClose::ToText() const { return "Close " + m_screen; }

std::unique_ptr<VornInstruction> VornInstructionClose::Clone() const {
  return std::make_unique<VornInstructionClose>(*this);
}

VornSearchScreen* VornInstructionClose::Screen() const {
  if (m_script == nullptr) return nullptr;
  // No name (or "Parent") closes the owner's own screen.
  if (m_screen.empty() || m_screen == "Parent") return ScreenOf(m_script->GetOwner());
  return m_script->FindScreen(m_screen);
}

int VornInstructionClose::Check() { return Screen() != nullptr ? 0 : kScriptInvalidScreen; }

int VornInstructionClose::Execute() {
  VornSearchScreen* screen = Screen();
  if (screen == nullptr) return kScriptInvalidScreen;
  return screen->Close() ? 0 : kScriptCloseError;
}

// ---- Define ------------------------------------------------------------------------------

VornInstructionDefine::VornInstructionDefine(VornScript* script, const std::string& argument)
    : VornInstruction(script) {
  // Starting at 1 demands at least one character of name. In "x as Number" the match is at 1, so
  // the name is x and the type word starts 4 characters later, at 5.
  const size_t as = argument.size() > 1 ? argument.find(" as ", 1) : std::string::npos;
  if (as == std::string::npos) return;
  m_type = ValueTypeFromKeyword(argument.substr(as + 4));
  if (m_type == kTypeNone) return;
  m_name = argument.substr(0, as);
  m_valid = 1;
}

std::string VornInstructionDefine::ToText() const {
  if (m_type == kTypeNone) return {};
  return "Define " + m_name + " as " + ValueTypeKeyword(m_type);
}

std::unique_ptr<VornInstruction> VornInstructionDefine::Clone() const {
  return std::make_unique<VornInstructionDefine>(*this);
}

int VornInstructionDefine::Execute() {
  if (m_script == nullptr || m_type == kTypeNone) return kScriptDefinitionError;
  return m_script->AddVariable(std::make_unique<VornVariable>(m_name, m_type));
}

// ---- Arguments ---------------------------------------------------------------------------

bool VornInstructionParsed::SplitNameIndex(const std::string& text, std::string& name, std::string& index) {
  index.clear();
  if (text.empty() || text.back() != ']') {
    name = text;
    return true;
  }
  // Scans from the end for the bracket that opens the last index. For a[b[1]] the depth goes 1, 2,
  // 1, 0, which gives name a and index b[1]. The pair in a[] gives an empty index, which the
  // callers treat like none.
  int depth = 0;
  for (size_t i = text.size(); i-- > 0;) {
    if (text[i] == ']') ++depth;
    if (text[i] == '[' && --depth == 0) {
      name = text.substr(0, i);
      index = text.substr(i + 1, text.size() - i - 2);
      return true;
    }
  }
  // A closing bracket without its partner; name has not been set.
  return false;
}

namespace {

bool EvalString(Evaluator& e, const std::string& text, std::string& value);

// A variable hides a control property of the same name and leaves ref.control null. Otherwise the
// property is a copy held by ref, so ref must outlive any use of ref.property, and a change
// reaches the control only through SetProperty.
PropertyRef Lookup(const VornScript* script, const std::string& name) {
  PropertyRef ref;
  if (script == nullptr) return ref;
  if (VornVariable* variable = script->GetVariable(name)) {
    ref.property = variable->GetProperty();
    return ref;
  }
  // The last point splits off the property: Main.Title.Text means property Text of control
  // Main.Title. Without a point the property is one of the owner's.
  const size_t point = name.rfind('.');
  ref.control = point == std::string::npos ? script->GetOwner() : script->FindControl(name.substr(0, point));
  if (ref.control == nullptr) return ref;
  ref.copy = ref.control->FindProperty(point == std::string::npos ? name : name.substr(point + 1));
  ref.property = ref.copy.get();
  if (ref.property == nullptr) ref.control = nullptr;
  return ref;
}

// Plain digits are tried first, so they are not looked up as a name and cost no depth. Anything
// else is evaluated as text and must then consist of digits.
bool EvalNumber(Evaluator& e, const std::string& text, int& value) {
  if (DigitsValue(text, value)) return true;
  std::string evaluated;
  return EvalString(e, text, evaluated) && DigitsValue(evaluated, value);
}

bool EvalString(Evaluator& e, const std::string& text, std::string& value) {
  if (IsQuoted(text)) {
    value = text.substr(1, text.size() - 2);
    return true;
  }
  // A closing quote without an opening one is an error, not plain text; a lone double quote ends
  // here too.
  if (!text.empty() && text.back() == '"') return false;
  // Each level that is neither quoted nor a plain number adds one, so a 17th nested level fails
  // instead of recursing further.
  if (++e.depth > kMaxEvaluationDepth) return false;
  std::string name, index;
  PropertyRef ref;
  if (VornInstructionParsed::SplitNameIndex(text, name, index)) ref = Lookup(e.script, name);
  // Without a property of that name the text stands for itself, brackets included: Set x=Hello
  // stores Hello when nothing is called Hello.
  if (ref.property == nullptr) {
    value = text;
    return true;
  }
  if (index.empty()) {
    value = ref.property->GetStringValue();
    return true;
  }
  // The index may be an expression itself: with n holding 2, list[n] first evaluates n and then
  // asks for value 2.
  int n = 0;
  if (!EvalNumber(e, index, n)) return false;
  value = ref.property->GetValue(n);
  return true;
}

}  // namespace

bool VornInstructionParsed::EvaluateNumber(const std::string& text, int& value) const {
  Evaluator e{m_script};
  return EvalNumber(e, text, value);
}

bool VornInstructionParsed::EvaluateString(const std::string& text, std::string& value) const {
  Evaluator e{m_script};
  return EvalString(e, text, value);
}

PropertyRef VornInstructionParsed::LookupProperty(const std::string& name) const {
  return Lookup(m_script, name);
}

// Works out a type without running the script. Names are sought in the earlier Define statements,
// since their variables may not exist yet, then among the properties of a control. kTypeNone
// covers an unknown name as well as malformed text, and the check of a Set takes such a value for
// a literal.
int VornInstructionParsed::ArgumentType(const std::string& text) const {
  if (text.empty()) return kTypeNone;
  if (IsQuoted(text)) return kTypeString;
  std::string name, index;
  if (!SplitNameIndex(text, name, index)) return kTypeNone;
  int n = 0;
  if (!index.empty() && !EvaluateNumber(index, n)) return kTypeNone;
  int type = m_script != nullptr ? m_script->FindDefinedType(this, name) : kTypeNone;
  if (type == kTypeNone && m_script != nullptr) {
    const size_t point = name.rfind('.');
    VornSearchControl* control =
        point == std::string::npos ? m_script->GetOwner() : m_script->FindControl(name.substr(0, point));
    std::unique_ptr<VornProperty> property =
        control != nullptr ? control->FindProperty(point == std::string::npos ? name : name.substr(point + 1))
                           : nullptr;
    if (property) type = ValueTypeOfProperty(*property);
  }
  // An item of a list is a text.
  if (!index.empty()) return type == kTypeList ? kTypeString : kTypeNone;
  return type;
}

// ---- Open --------------------------------------------------------------------------------

VornInstructionOpen::VornInstructionOpen(VornScript* script, const std::string& argument)
    : VornInstructionParsed(script) {
  const size_t blank = argument.find(' ');
  const std::string word = argument.substr(0, blank);
  m_name = blank == std::string::npos ? std::string() : argument.substr(blank + 1);
  for (int target = kOpenSearch; target <= kOpenID; ++target) {
    if (word == kTargetWords[target]) m_target = target;
  }
  if (m_target == kOpenNone) return;
  m_valid = 1;
  if (m_target == kOpenDictionary || m_target == kOpenEntrySearch || m_target == kOpenEntryExpression) {
    // Author,12 gives name Author and field 12. A comma without a number after it gives field 0,
    // not -1.
    const size_t comma = m_name.find(',');
    if (comma != std::string::npos) {
      m_field = LeadingInt(m_name.substr(comma + 1));
      m_name.erase(comma);
    }
  } else if (m_target == kOpenDocument) {
    // A document without a number gets 0, so "Open Document a.txt" prints as "Open Document
    // a.txt,0". In a.txt,2,find me the name is a.txt, the field 2, and everything after the second
    // comma becomes m_document.
    m_field = 0;
    const size_t comma = m_name.find(',');
    if (comma != std::string::npos) {
      std::string rest = m_name.substr(comma + 1);
      m_name.erase(comma);
      const size_t second = rest.find(',');
      if (second != std::string::npos) {
        m_document = rest.substr(second + 1);
        rest.erase(second);
      }
      m_field = LeadingInt(rest);
    }
  }
}

// Only kOpenNone makes the statement invalid here; the range of other numbers is left to Check.
// The document text is cleared so that ToText cannot print one from an earlier target.
void VornInstructionOpen::Set(int target, const std::string& name, int field) {
  m_target = target;
  m_name = name;
  m_field = field;
  m_document.clear();
  m_valid = target != kOpenNone ? 1 : 0;
}

std::string VornInstructionOpen::ToText() const {
  std::string text = std::string("Open ") + OpenTargetWord(m_target) + " " + m_name;
  const bool numbered = m_target == kOpenDictionary || m_target == kOpenEntrySearch ||
                        m_target == kOpenEntryExpression || m_target == kOpenDocument;
  if (numbered && m_field != -1) text += "," + std::to_string(m_field);
  if (m_target == kOpenDocument && !m_document.empty()) text += "," + m_document;
  return text;
}

std::unique_ptr<VornInstruction> VornInstructionOpen::Clone() const {
  return std::make_unique<VornInstructionOpen>(*this);
}

int VornInstructionOpen::Check() {
  // The range is tested before the switch because its default case would treat a stray number like
  // a dictionary target.
  if (m_target < kOpenSearch || m_target > kOpenID || m_script == nullptr) return kScriptInvalidInstruction;
  switch (m_target) {
    case kOpenSearch:
      return m_script->FindScreen(m_name) != nullptr ? 0 : kScriptInvalidScreen;
    case kOpenHelp: {
      int n = 0;
      return m_name.empty() || m_script->FindControl(m_name) != nullptr || DigitsValue(m_name, n)
                 ? 0
                 : kScriptInvalidString;
    }
    case kOpenDocument: {
      VornSearchControl* owner = m_script->GetOwner();
      VornFileSFM* formSet = owner != nullptr ? owner->GetFormSet() : nullptr;
      CVornFileCFG* project = formSet != nullptr ? formSet->GetProject() : nullptr;
      // The field must be an index into the project's file types, 0 to types - 1. Without an
      // owner, form set or project the count is 0 and every number is refused.
      const int types = project != nullptr ? project->GetNumOfFileTypes() : 0;
      if (m_field < 0 || m_field >= types) return kScriptInvalidHandler;
      return m_name.empty() ? kScriptInvalidString : 0;
    }
    case kOpenQuery:
    case kOpenID:
      return m_name.empty() ? kScriptInvalidString : 0;
    case kOpenEntrySearch:
      return 0;
    default: {  // Result, Dictionary, Entry(Expression)
      VornSearchControl* control = m_script->FindControl(m_name);
      if (control == nullptr) return kScriptInvalidControl;
      if (!control->IsBound()) return kScriptNoSearch;
      // With no number given (-1) the control itself must accept a dictionary word; a given number
      // skips this test.
      if (m_target != kOpenResult && m_field == -1 && !control->AcceptsDictionaryWord()) return kScriptNoSearch;
      return 0;
    }
  }
}

int VornInstructionOpen::Execute() {
  if (m_script == nullptr) return kScriptInvalidInstruction;
  switch (m_target) {
    case kOpenSearch: {
      VornSearchScreen* screen = m_script->FindScreen(m_name);
      if (screen == nullptr) return kScriptInvalidScreen;
      return screen->Show() ? 0 : kScriptOpenError;
    }
    case kOpenResult: {
      VornSearchControl* control = m_script->FindControl(m_name);
      if (control == nullptr) return kScriptInvalidControl;
      if (!control->IsBound()) return kScriptNoSearch;
      if (!control->CanSearch()) return kScriptSearchError;
      return control->OpenResult() ? 0 : kScriptOpenError;
    }
    case kOpenHelp: {
      int context = 0;
      if (!m_name.empty()) {
        // A control is tried before digits, so a control named 12 wins over help number 12. An
        // empty name keeps context 0.
        if (VornSearchControl* control = m_script->FindControl(m_name)) {
          context = control->GetHelpContext();
        } else if (!DigitsValue(m_name, context)) {
          return kScriptOpenError;
        }
      }
      GetUserPrompts().OpenHelp(context);
      return 0;
    }
    case kOpenDictionary: {
      VornSearchControl* control = m_script->FindControl(m_name);
      if (control == nullptr) return kScriptInvalidControl;
      if (!control->AcceptsDictionaryWord()) return kScriptNoSearch;
      return control->InsertDictionaryWord(m_field) ? 0 : kScriptOpenError;
    }
    case kOpenEntryExpression: {
      VornSearchControl* control = m_script->FindControl(m_name);
      if (control == nullptr) return kScriptInvalidControl;
      return control->InsertDictionaryEntry(m_field, control->GetField()) ? 0 : kScriptOpenError;
    }
    case kOpenEntrySearch:
      return 0;
    case kOpenDocument:
      return m_name.empty() ? kScriptOpenError : 0;
    case kOpenQuery:
    case kOpenID:
      return m_name.empty() ? kScriptInvalidString : 0;
    default:
      return kScriptInvalidInstruction;
  }
}

// ---- Set ---------------------------------------------------------------------------------

VornInstructionSet::VornInstructionSet(VornScript* script, const std::string& argument)
    : VornInstructionParsed(script) {
  // The first equals sign splits the argument: Title=a=b gives target Title and value a=b.
  const size_t equals = argument.find('=');
  if (equals == std::string::npos) return;
  m_target = argument.substr(0, equals);
  m_value = argument.substr(equals + 1);
  m_valid = 1;
}

VornInstructionSet::VornInstructionSet(VornScript* script, const std::string& target, const std::string& value)
    : VornInstructionParsed(script), m_target(target), m_value(value) {
  m_valid = 1;
}

std::string VornInstructionSet::ToText() const { return "Set " + m_target + "=" + m_value; }

std::unique_ptr<VornInstruction> VornInstructionSet::Clone() const {
  return std::make_unique<VornInstructionSet>(*this);
}

int VornInstructionSet::Check() {
  const int targetType = ArgumentType(m_target);
  // A quoted target has the type String, so the type alone would let it pass.
  if (targetType == kTypeNone || IsQuoted(m_target)) return kScriptInvalidTarget;
  const int valueType = ArgumentType(m_value);
  if (valueType != kTypeNone) return SameType(targetType, valueType) ? 0 : kScriptDifferentTypes;
  // The value has no type of its own, so a throwaway variable of the target's type tries it as a
  // literal and the real target stays unchanged. A Search target has no property and fails here.
  VornVariable probe("", targetType);
  return probe.GetProperty() != nullptr && probe.GetProperty()->SetStringValue(m_value) ? 0 : kScriptDifferentTypes;
}

int VornInstructionSet::Execute() {
  std::string value;
  if (!EvaluateString(m_value, value)) return kScriptInvalidValue;
  std::string name, index;
  if (!SplitNameIndex(m_target, name, index)) return kScriptInvalidTarget;
  int n = -1;
  if (!index.empty() && !EvaluateNumber(index, n)) return kScriptInvalidTarget;
  PropertyRef ref = LookupProperty(name);
  if (ref.property == nullptr) return kScriptInvalidTarget;
  if (index.empty()) {
    if (!ref.property->SetStringValue(value)) return kScriptDifferentTypes;
  } else {
    if (ref.property->GetType() != VornProperty::PT_LIST) return kScriptInvalidTarget;
    if (!ref.property->SetValue(n, value)) return kScriptInvalidTarget;
  }
  // For a variable ref.control is null and the change was made in place. For a control it went
  // into a copy, which is handed back here; without this call the control would keep its old
  // value.
  if (ref.control != nullptr && !ref.control->SetProperty(*ref.property)) return kScriptInvalidString;
  return 0;
}

// ---- Run ---------------------------------------------------------------------------------

VornInstructionRun::VornInstructionRun(VornScript* script, const std::string& argument)
    : VornInstructionParsed(script) {
  if (argument.empty() || argument.front() != '"') {
    const size_t blank = argument.find(' ');
    m_file = argument.substr(0, blank);
    if (blank != std::string::npos) m_parameters = argument.substr(blank + 1);
    m_valid = 1;
    return;
  }
  // Starts after the opening quote; a doubled quote stands for one and a single quote closes. From
  // "a ""b"" c" -x the file becomes a "b" c, i stops at the closing quote and the parameters are
  // -x.
  size_t i = 1;
  for (; i < argument.size(); ++i) {
    if (argument[i] != '"') {
      m_file += argument[i];
    } else if (i + 1 < argument.size() && argument[i + 1] == '"') {
      m_file += '"';
      ++i;
    } else {
      break;
    }
  }
  // No closing quote, nothing inside, or another character after it: an
  // invalid statement without a file.
  if (i >= argument.size() || m_file.empty() || (i + 1 < argument.size() && argument[i + 1] != ' ')) {
    // Drops what was read so far, since Check and Execute recognise an unusable statement by its
    // empty file.
    m_file.clear();
    return;
  }
  if (i + 1 < argument.size()) m_parameters = argument.substr(i + 2);
  m_valid = 1;
}

std::string VornInstructionRun::ToText() const {
  std::string file = m_file;
  // A blank would end the file name at the next parse, so such a name is quoted and the quotes
  // inside it doubled, as the constructor reads them.
  if (file.find(' ') != std::string::npos) {
    std::string quoted = "\"";
    for (const char c : file) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    file = quoted + "\"";
  }
  std::string text = "Run " + file;
  if (!m_parameters.empty() || m_file.empty()) text += " " + m_parameters;
  return text;
}

std::unique_ptr<VornInstruction> VornInstructionRun::Clone() const {
  return std::make_unique<VornInstructionRun>(*this);
}

int VornInstructionRun::Check() { return m_file.empty() ? kScriptInvalidInstruction : 0; }

int VornInstructionRun::Execute() {
  if (m_file.empty()) return kScriptInvalidInstruction;
  std::string file, parameters;
  // Both parts may name a variable or a property. Where evaluation fails the raw text is used:
  // parameters such as -t "a b" end in a quote without starting with one, so they are passed on
  // unchanged.
  if (!EvaluateString(m_file, file)) file = m_file;
  if (!EvaluateString(m_parameters, parameters)) parameters = m_parameters;
  return StartProgram(file, parameters) ? 0 : kScriptRunError;
}

}  // namespace vorn::calvora
