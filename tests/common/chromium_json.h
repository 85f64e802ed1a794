/*
 * Parses JSON text into a tree of values and quotes strings for JSON output. Parse runs a
 * recursive descent over the text: Value looks at the first character and hands over to the
 * routine for that kind, and objects and arrays call Value again for their contents. These
 * routines share one position that moves forward through the text. The first failure is passed
 * straight up and Parse then empties the result, so a caller gets a whole tree or null.
 */
#pragma once
// The little JSON the browser checks need to talk to Chromium's DevTools
// pipe: a value tree read from the browser's messages, and string quoting
// for the commands sent to it. Strict enough for what Chromium writes; a
// message it cannot read is an error value, never a crash.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/text/html_entities.h"

namespace vorn_test {

// m_kind tells which data field counts; the others keep their defaults. Lookups rely on this
// instead of checking the kind: asking a number for a member searches an empty map and gives null.
class JsonValue {
 public:
  enum class Kind { Null, Bool, Number, String, Array, Object };

  Kind GetKind() const { return m_kind; }
  bool IsNull() const { return m_kind == Kind::Null; }
  bool IsString() const { return m_kind == Kind::String; }

  // The member of an object, the item of an array; a null value when there
  // is none (so lookups chain: message["result"]["result"]["value"]).
  const JsonValue& operator[](const std::string& name) const {
    // Uses find because the map's own operator[] would insert a missing name. The reference points
    // into this tree, so it is good only while the tree lives unchanged.
    const auto found = m_members.find(name);
    return found == m_members.end() ? Null() : found->second;
  }
  const JsonValue& operator[](size_t index) const { return index < m_items.size() ? m_items[index] : Null(); }
  bool Has(const std::string& name) const { return m_members.count(name) != 0; }
  // Strings, numbers, booleans and null have no members and give 0; this is not a string's length.
  size_t Size() const { return m_kind == Kind::Array ? m_items.size() : m_members.size(); }

  // The value as text: a string's own text, a number or boolean written
  // out, empty for null, objects and arrays.
  std::string Text() const {
    switch (m_kind) {
      case Kind::String:
        return m_text;
      case Kind::Bool:
        return m_bool ? "true" : "false";
      case Kind::Number: {
        // Whole numbers get no decimals: 42 gives "42". 0.5 differs from its truncated 0 and gives
        // "0.500000", the six decimals of std::to_string.
        if (m_number == static_cast<double>(static_cast<int64_t>(m_number))) {
          return std::to_string(static_cast<int64_t>(m_number));
        }
        return std::to_string(m_number);
      }
      default:
        return {};
    }
  }
  double Number() const { return m_kind == Kind::Number ? m_number : 0; }
  bool Bool() const { return m_kind == Kind::Bool && m_bool; }

  // Parses one JSON text; false (value left null) when it is not one.
  static bool Parse(const std::string& text, JsonValue& out) {
    // The reader only refers to the text, and out is cleared before reading starts, so text must
    // not be a string held inside out.
    Reader reader{text, 0};
    out = JsonValue();
    if (!reader.Value(out, 0)) {
      out = JsonValue();
      return false;
    }
    // Only blanks may follow the value: "{} " passes, "{} x" is refused.
    reader.Blanks();
    if (reader.at != text.size()) {
      out = JsonValue();
      return false;
    }
    return true;
  }

 private:
  // One shared null for all failed lookups; being static, it outlives the call that returns a
  // reference to it.
  static const JsonValue& Null() {
    static const JsonValue null;
    return null;
  }

  // On success a routine leaves `at` just past what it read. On failure `at` and out stay half
  // done, which only works because Parse then drops everything. Each value is read into a fresh
  // JsonValue.
  struct Reader {
    const std::string& text;
    size_t at;

    void Blanks() {
      while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r')) ++at;
    }
    // compare stops at the end of the text, so a cut-off "tru" is simply unequal. `at` moves only
    // on a match.
    bool Word(const char* word) {
      const std::string expected(word);
      if (text.compare(at, expected.size(), expected) != 0) return false;
      at += expected.size();
      return true;
    }
    bool Value(JsonValue& out, int depth) {
      // Bounds the recursion, and so the stack. The outermost value has depth 0, so 201 nested
      // arrays are read if the innermost is empty; a value inside that one would have depth 201
      // and fails.
      if (depth > 200) return false;
      Blanks();
      if (at >= text.size()) return false;
      const char c = text[at];
      if (c == '{') return Object(out, depth);
      if (c == '[') return Array(out, depth);
      if (c == '"') {
        out.m_kind = Kind::String;
        return String(out.m_text);
      }
      if (c == 't' && Word("true")) {
        out.m_kind = Kind::Bool;
        out.m_bool = true;
        return true;
      }
      if (c == 'f' && Word("false")) {
        out.m_kind = Kind::Bool;
        return true;
      }
      if (c == 'n' && Word("null")) return true;
      // Whatever is left must be a number. A misspelt word such as "nope" ends here too and fails,
      // as no number character is found.
      return Number(out);
    }
    bool Number(JsonValue& out) {
      const size_t start = at;
      while (at < text.size() && (std::string("+-.eE").find(text[at]) != std::string::npos ||
                                  (text[at] >= '0' && text[at] <= '9'))) {
        ++at;
      }
      if (at == start) return false;
      // stod throws when there are no digits ("-") or the value is out of range ("1e999"); both
      // make the text unreadable. It may also stop early: "1-2" is collected whole but only one
      // character is used, so the count check refuses it.
      try {
        size_t used = 0;
        out.m_number = std::stod(text.substr(start, at - start), &used);
        if (used != at - start) return false;
      } catch (...) {
        return false;
      }
      out.m_kind = Kind::Number;
      return true;
    }
    bool Object(JsonValue& out, int depth) {
      out.m_kind = Kind::Object;
      ++at;  // {
      Blanks();
      if (at < text.size() && text[at] == '}') {
        ++at;
        return true;
      }
      while (true) {
        Blanks();
        std::string name;
        // Also reached after a comma, so a trailing comma as in {"a":1,} is refused: a quote must
        // come next.
        if (at >= text.size() || text[at] != '"' || !String(name)) return false;
        Blanks();
        if (at >= text.size() || text[at] != ':') return false;
        ++at;
        JsonValue member;
        if (!Value(member, depth + 1)) return false;
        // When a name comes twice, the later value replaces the earlier one.
        out.m_members[name] = std::move(member);
        Blanks();
        if (at >= text.size()) return false;
        if (text[at] == '}') {
          ++at;
          return true;
        }
        if (text[at] != ',') return false;
        ++at;
      }
    }
    bool Array(JsonValue& out, int depth) {
      out.m_kind = Kind::Array;
      ++at;  // [
      Blanks();
      if (at < text.size() && text[at] == ']') {
        ++at;
        return true;
      }
      while (true) {
        JsonValue item;
        if (!Value(item, depth + 1)) return false;
        out.m_items.push_back(std::move(item));
        Blanks();
        if (at >= text.size()) return false;
        if (text[at] == ']') {
          ++at;
          return true;
        }
        if (text[at] != ',') return false;
        ++at;
      }
    }
    // Reads exactly four hex digits of either case, four bits each, first digit highest: "00e9"
    // gives 0xE9.
    bool Hex4(uint32_t& code) {
      if (at + 4 > text.size()) return false;
      code = 0;
      for (int i = 0; i < 4; ++i) {
        const char h = text[at++];
        code <<= 4;
        if (h >= '0' && h <= '9') {
          code |= static_cast<uint32_t>(h - '0');
        } else if (h >= 'a' && h <= 'f') {
          code |= static_cast<uint32_t>(h - 'a' + 10);
        } else if (h >= 'A' && h <= 'F') {
          code |= static_cast<uint32_t>(h - 'A' + 10);
        } else {
          return false;
        }
      }
      return true;
    }
    bool String(std::string& out) {
      ++at;  // "
      while (at < text.size()) {
        const char c = text[at++];
        if (c == '"') return true;
        if (c != '\\') {
          // Bytes outside escapes are copied as they are, so UTF-8 text passes through unchanged.
          out += c;
          continue;
        }
        if (at >= text.size()) return false;
        const char e = text[at++];
        switch (e) {
          case '"': out += '"'; break;
          case '\\': out += '\\'; break;
          case '/': out += '/'; break;
          case 'b': out += '\b'; break;
          case 'f': out += '\f'; break;
          case 'n': out += '\n'; break;
          case 'r': out += '\r'; break;
          case 't': out += '\t'; break;
          case 'u': {
            uint32_t code = 0;
            if (!Hex4(code)) return false;
            // A surrogate pair is one character; a lone half is kept as
            // the replacement character.
            if (code >= 0xD800 && code < 0xDC00 && text.compare(at, 2, "\\u") == 0) {
              at += 2;
              uint32_t low = 0;
              if (!Hex4(low)) return false;
              if (low >= 0xDC00 && low < 0xE000) {
                // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
              } else {
                // The second escape was no low half. The first becomes the replacement character,
                // and the second, already read, goes on as a character of its own.
                out += vorn::support::Utf8Bytes(0xFFFD);
                code = low;
              }
            }
            if (code >= 0xD800 && code < 0xE000) code = 0xFFFD;
            out += vorn::support::Utf8Bytes(code);
            break;
          }
          default:
            return false;
        }
      }
      return false;
    }
  };

  Kind m_kind = Kind::Null;
  bool m_bool = false;
  double m_number = 0;
  std::string m_text;
  std::vector<JsonValue> m_items;
  std::map<std::string, JsonValue> m_members;
};

// `text` as a JSON string, quotes included.
inline std::string JsonQuote(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for control
    // characters without this cast.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      static const char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace vorn_test
