/*
 * Translates between characters and HTML character references, in both directions. Constant lists
 * are turned once into shared look-up tables, by character for writing and by name for reading.
 * Writing replaces the six basic characters in a single pass. Reading pairs each '&' with the next
 * ';', asks the name look-up for the meaning and leaves the reference as it stands when there is
 * none. The look-up comes in two kinds, one answering with a single byte and one with UTF-8 bytes,
 * and whole-text decoding uses the single-byte kind.
 */
#include "support/text/html_entities.h"

#include <array>
#include <cstdint>
#include <unordered_map>

namespace {

struct BasicEntity {
  unsigned char character;
  const char* name;
};

// nbsp reads as a plain blank in word texts, and a blank is written back as
// nbsp, so a word copied into a highlighted document keeps its hard space.
constexpr std::array<BasicEntity, 6> kBasic = {{
    {'\'', "apos"},
    {' ', "nbsp"},
    {'"', "quot"},
    {'&', "amp"},
    {'<', "lt"},
    {'>', "gt"},
}};

// HTML 4 names of the ISO 8859-1 characters 161 to 255, in code order.
constexpr std::array<const char*, 95> kLatin1 = {
    "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
    "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",
    "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34",
    "iquest", "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave",
    "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve",
    "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",
    "Yacute", "THORN",  "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",
    "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",
    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave", "uacute",
    "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};
// Entry i of the list stands for code 161 + i, so no name may be moved or left out: "copy" at
// index 8 is 169.
constexpr int kLatin1First = 161;

// The other HTML 4 names: Latin Extended, Greek, punctuation, arrows,
// mathematical and other symbols, each with its code point.
struct NamedCode {
  const char* name;
  uint32_t code;
};
// The order is free, since the entries go into a map, but the size must match their number: a
// spare slot would hold a null name, from which Tables would build a key.
constexpr std::array<NamedCode, 152> kNamedCodes = {{
    {"OElig", 338}, {"oelig", 339}, {"Scaron", 352}, {"scaron", 353}, {"Yuml", 376}, {"fnof", 402},
    {"circ", 710}, {"tilde", 732}, {"Alpha", 913}, {"Beta", 914}, {"Gamma", 915}, {"Delta", 916},
    {"Epsilon", 917}, {"Zeta", 918}, {"Eta", 919}, {"Theta", 920}, {"Iota", 921}, {"Kappa", 922},
    {"Lambda", 923}, {"Mu", 924}, {"Nu", 925}, {"Xi", 926}, {"Omicron", 927}, {"Pi", 928}, {"Rho", 929},
    {"Sigma", 931}, {"Tau", 932}, {"Upsilon", 933}, {"Phi", 934}, {"Chi", 935}, {"Psi", 936}, {"Omega", 937},
    {"alpha", 945}, {"beta", 946}, {"gamma", 947}, {"delta", 948}, {"epsilon", 949}, {"zeta", 950},
    {"eta", 951}, {"theta", 952}, {"iota", 953}, {"kappa", 954}, {"lambda", 955}, {"mu", 956}, {"nu", 957},
    {"xi", 958}, {"omicron", 959}, {"pi", 960}, {"rho", 961}, {"sigmaf", 962}, {"sigma", 963}, {"tau", 964},
    {"upsilon", 965}, {"phi", 966}, {"chi", 967}, {"psi", 968}, {"omega", 969}, {"thetasym", 977},
    {"upsih", 978}, {"piv", 982}, {"ensp", 8194}, {"emsp", 8195}, {"thinsp", 8201}, {"zwnj", 8204},
    {"zwj", 8205}, {"lrm", 8206}, {"rlm", 8207}, {"ndash", 8211}, {"mdash", 8212}, {"lsquo", 8216},
    {"rsquo", 8217}, {"sbquo", 8218}, {"ldquo", 8220}, {"rdquo", 8221}, {"bdquo", 8222}, {"dagger", 8224},
    {"Dagger", 8225}, {"bull", 8226}, {"hellip", 8230}, {"permil", 8240}, {"prime", 8242}, {"Prime", 8243},
    {"lsaquo", 8249}, {"rsaquo", 8250}, {"oline", 8254}, {"frasl", 8260}, {"euro", 8364}, {"image", 8465},
    {"weierp", 8472}, {"real", 8476}, {"trade", 8482}, {"alefsym", 8501}, {"larr", 8592}, {"uarr", 8593},
    {"rarr", 8594}, {"darr", 8595}, {"harr", 8596}, {"crarr", 8629}, {"lArr", 8656}, {"uArr", 8657},
    {"rArr", 8658}, {"dArr", 8659}, {"hArr", 8660}, {"forall", 8704}, {"part", 8706}, {"exist", 8707},
    {"empty", 8709}, {"nabla", 8711}, {"isin", 8712}, {"notin", 8713}, {"ni", 8715}, {"prod", 8719},
    {"sum", 8721}, {"minus", 8722}, {"lowast", 8727}, {"radic", 8730}, {"prop", 8733}, {"infin", 8734},
    {"ang", 8736}, {"and", 8743}, {"or", 8744}, {"cap", 8745}, {"cup", 8746}, {"int", 8747}, {"there4", 8756},
    {"sim", 8764}, {"cong", 8773}, {"asymp", 8776}, {"ne", 8800}, {"equiv", 8801}, {"le", 8804}, {"ge", 8805},
    {"sub", 8834}, {"sup", 8835}, {"nsub", 8836}, {"sube", 8838}, {"supe", 8839}, {"oplus", 8853},
    {"otimes", 8855}, {"perp", 8869}, {"sdot", 8901}, {"lceil", 8968}, {"rceil", 8969}, {"lfloor", 8970},
    {"rfloor", 8971}, {"lang", 9001}, {"rang", 9002}, {"loz", 9674}, {"spades", 9824}, {"clubs", 9827},
    {"hearts", 9829}, {"diams", 9830},
}};

// Code points above 255 that pages use for plain punctuation, with the
// byte that stands for them (typographic quotes, dashes, spaces, bullet).
struct Equivalent {
  uint32_t code;
  unsigned char character;
};
// Consulted only by the single-byte look-up. The UTF-8 one can write the code itself and so keeps
// the typographic character.
constexpr std::array<Equivalent, 21> kEquivalents = {{
    {0x2002, ' '},  {0x2003, ' '},  {0x2009, ' '},  {0x2010, '-'},  {0x2011, '-'},  {0x2012, '-'},
    {0x2013, '-'},  {0x2014, '-'},  {0x2015, '-'},  {0x2018, '\''}, {0x2019, '\''}, {0x201A, '\''},
    {0x201B, '\''}, {0x201C, '"'},  {0x201D, '"'},  {0x201E, '"'},  {0x201F, '"'},  {0x2022, 183},
    {0x2032, '\''}, {0x2033, '"'},  {0x2212, '-'},
}};

// What a numeric reference of 128 to 159 shows in a browser: pages written
// in Windows-1252 put "&#146;" for a closing quote. 0 where the code stays
// itself.
constexpr std::array<uint16_t, 32> kWindows1252 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// The look-up tables, built once on first use (a function-local static:
// construction is thread-safe, and nothing changes them afterwards).
struct Tables {
  // Indexed by the unsigned byte; null where the character has no basic name.
  std::array<const char*, 256> basicByChar{};
  // The keys are views of the string literals in the lists above, which live as long as the
  // program, so the maps own no text.
  std::unordered_map<std::string_view, unsigned char> basicByName;
  std::array<const char*, 256> latin1ByCode{};
  std::unordered_map<std::string_view, unsigned char> latin1ByName;
  std::unordered_map<std::string_view, uint32_t> codeByName;  // the names above 255

  Tables() {
    for (const BasicEntity& e : kBasic) {
      basicByChar[e.character] = e.name;
      basicByName.emplace(e.name, e.character);
    }
    latin1ByName.emplace("apos", 39);
    latin1ByCode[39] = "apos";
    for (size_t i = 0; i < kLatin1.size(); ++i) {
      latin1ByName.emplace(kLatin1[i], static_cast<unsigned char>(kLatin1First + i));
      // The highest index is 161 + 94 = 255, the last slot of the array.
      latin1ByCode[kLatin1First + i] = kLatin1[i];
    }
    for (const NamedCode& e : kNamedCodes) codeByName.emplace(e.name, e.code);
  }
};

const Tables& GetTables() {
  static const Tables tables;
  return tables;
}

// Gives -1 for a character that is no digit in the chosen base; letters count only when hex is
// set.
int DigitValue(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (hex && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code of a numeric reference ("#65", "#x41"), or -1 when the name is
// not one. Values past the last Unicode code point are capped there.
int64_t NumericCode(std::string_view name) {
  if (name.size() < 2 || name[0] != '#') return -1;
  const bool hex = name[1] == 'x';
  std::string_view digits = name.substr(hex ? 2 : 1);
  // A bare "#x" has a prefix but no digits and is no reference.
  if (digits.empty()) return -1;
  int64_t value = 0;
  for (char c : digits) {
    const int d = DigitValue(c, hex);
    if (d < 0) return -1;
    value = value * (hex ? 16 : 10) + d;
    // Capping at each step keeps a long run of digits from overflowing. The cap lies one past the
    // last code point, so the UTF-8 look-up still recognizes the value as out of range and refuses
    // it.
    if (value > 0x110000) value = 0x110000;
  }
  return value;
}


// Longest entity name we look for: "#x" + enough digits for any code point
// even with leading zeros.
constexpr size_t kMaxEntityName = 32;

}  // namespace

// Refuses nothing itself: the caller must keep out surrogates and values above 0x10FFFF, as the
// UTF-8 form of IsEntity does before calling.
std::string vorn::support::Utf8Bytes(uint32_t code) {
  std::string out;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    // The lead byte carries the top 4 bits and two further bytes carry 6 each: 0x20AC becomes E2
    // 82 AC.
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

std::string CVornEntity::TranslateEntity(char c) const {
  const Tables& t = GetTables();
  // Where char is signed, a byte such as 0xE9 would be a negative index without this cast.
  const auto code = static_cast<unsigned char>(c);
  const char* name = t.basicByChar[code] != nullptr ? t.basicByChar[code] : t.latin1ByCode[code];
  if (name != nullptr) return std::string("&") + name + ';';
  // Every byte gets some reference: one without a name, such as 'A', is written by its number, 65.
  return "&#" + std::to_string(code) + ';';
}

// Expects the name without its '&' and ';'. An empty result means that no single byte can stand
// for it.
std::string CVornEntity::IsEntity(std::string_view name) const {
  const Tables& t = GetTables();
  if (auto it = t.basicByName.find(name); it != t.basicByName.end()) return std::string(1, static_cast<char>(it->second));
  if (auto it = t.latin1ByName.find(name); it != t.latin1ByName.end())
    return std::string(1, static_cast<char>(it->second));
  const auto named = t.codeByName.find(name);
  const int64_t code = named != t.codeByName.end() ? named->second : NumericCode(name);
  // Drops both -1, for a name that is no reference, and "#0", which would put a null character
  // into the text.
  if (code <= 0) return {};
  // A code above 255 is never cut to its low byte: &#8364; is not "\xAC".
  if (code <= 255) return std::string(1, static_cast<char>(code));
  for (const Equivalent& e : kEquivalents)
    if (e.code == code) return std::string(1, static_cast<char>(e.character));
  // Known names can end here too: "alpha" is code 945, which has no single-byte equivalent, so
  // DecodeAllEntities leaves its reference in the text.
  return {};
}

std::string CVornEntity::IsEntity(std::string_view name, bool utf8) const {
  if (!utf8) return IsEntity(name);
  const Tables& t = GetTables();
  // The basic characters are all ASCII, so their single byte is already correct UTF-8.
  if (auto it = t.basicByName.find(name); it != t.basicByName.end()) return std::string(1, static_cast<char>(it->second));
  int64_t code = -1;
  if (auto it = t.latin1ByName.find(name); it != t.latin1ByName.end()) {
    // Kept as a code rather than returned as a byte, because above 127 UTF-8 needs two: "eacute"
    // is 233 and becomes C3 A9.
    code = it->second;
  } else if (auto named = t.codeByName.find(name); named != t.codeByName.end()) {
    code = named->second;
  } else {
    code = NumericCode(name);
    // Only numeric references are mapped this way. "#146" is 0x92, entry 18, and turns into
    // 0x2019, written as E2 80 99. The single-byte look-up makes no such change and returns the
    // byte 0x92.
    if (code >= 0x80 && code <= 0x9F && kWindows1252[static_cast<size_t>(code - 0x80)] != 0)
      code = kWindows1252[static_cast<size_t>(code - 0x80)];
  }
  // Surrogates and values past the last code point are no characters.
  if (code <= 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  return vorn::support::Utf8Bytes(static_cast<uint32_t>(code));
}

// Tells whether the name is a reference at all, not whether it can be shown: "alpha" and "#0" are
// true here although the single-byte IsEntity returns nothing for them.
bool CVornEntity::IsReference(std::string_view name) const {
  const Tables& t = GetTables();
  return t.basicByName.count(name) != 0 || t.latin1ByName.count(name) != 0 || t.codeByName.count(name) != 0 ||
         NumericCode(name) >= 0;
}

// Run this once per text. The '&' of a reference already present is itself a basic character, so a
// second run would turn it into an "amp" reference and the reader would see the code instead of
// the character.
void CVornEntity::TranslateAll(std::string& text, bool numeric) {
  const Tables& t = GetTables();
  // Afterwards holds each basic character met in the text once, in the order of the list. It is a
  // member rewritten by every call, so threads must not run this on one object at the same time.
  m_found.clear();
  for (const BasicEntity& e : kBasic)
    if (text.find(static_cast<char>(e.character)) != std::string::npos) m_found += static_cast<char>(e.character);
  // Nothing to replace, so the text is left untouched. A blank counts as a basic character, so
  // ordinary text with spaces does go on to the pass below.
  if (m_found.empty()) return;
  // One pass into a new string: what the pass inserts is never read again.
  std::string out;
  // The extra quarter is only a guess to save reallocations; the string still grows when many
  // characters are replaced.
  out.reserve(text.size() + text.size() / 4);
  for (char c : text) {
    const char* name = t.basicByChar[static_cast<unsigned char>(c)];
    if (name == nullptr) {
      out += c;
    } else if (numeric) {
      // Uses the character's own code, so '<' becomes number 60 and a blank becomes 32. The named
      // form writes the blank as "nbsp" instead.
      out += "&#" + std::to_string(static_cast<unsigned char>(c)) + ';';
    } else {
      out += '&';
      out += name;
      out += ';';
    }
  }
  text = std::move(out);
}

void CVornEntity::TranslateAllEntities(std::string& text) { TranslateAll(text, false); }

void CVornEntity::TranslateAllEscEntities(std::string& text) { TranslateAll(text, true); }

void CVornEntity::DecodeAllEntities(std::string& text) const {
  if (text.find('&') == std::string::npos) return;
  std::string out;
  // A decoded reference shrinks to one byte, so the result never outgrows the input.
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '&') {
      const size_t semi = text.find(';', i + 1);
      // The length counts only the name between '&' and ';'. The limit keeps a stray '&' from
      // taking a distant ';' as its end and passing a long stretch of text to the look-up.
      if (semi != std::string::npos && semi - i - 1 <= kMaxEntityName) {
        const std::string meaning = IsEntity(std::string_view(text).substr(i + 1, semi - i - 1));
        if (!meaning.empty()) {
          out += meaning;
          // Resuming after the ';' keeps decoded text from being read again: an "amp" reference
          // followed by "lt;" yields the text of an "lt" reference, not '<'.
          i = semi + 1;
          continue;
        }
      }
    }
    // An '&' without a meaning is copied alone and the scan moves on by one character, so in "a &
    // b" followed by a real reference the second '&' is still found, although both were paired
    // with the same ';'.
    out += text[i++];
  }
  text = std::move(out);
}
