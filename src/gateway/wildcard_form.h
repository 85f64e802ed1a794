#pragma once
// The answered wildcard-expansion form (query type 6) turned into an ordinary
// search: the ticked words of each wildcard word replace it in its field,
// and wildcard words that no ticked box resolved are marked so the server
// searches them without offering them again.
//
// Each ticked box arrives as "chk<n>" (n from 0, no leading zeros) with the
// value "f<field>_<word>_<expansion>" the server wrote; the expansion may be
// kKeepWordMarker, which stands for the wildcard word itself.
#include <string>
#include <string_view>

#include "gateway/cgi_params.h"

namespace vorn::gallun {

// Keeps a wildcard word itself in place of a list of its expansions.
inline constexpr char kKeepWordMarker[] = "_&A&";
inline constexpr char kKeepWordMarkerLower[] = "_&a&";
// Added to wildcard words that no ticked box resolved.
inline constexpr char kUnresolvedMarker[] = "_&n&";

// The three parts of a box value. A value that does not match
// "f…_…" leaves all three as they were; one whose rest holds no "_"
// sets only the field.
//
// Words and terms may hold "_" themselves ("pg_dump*" offers "pg_dumpall"),
// so the end of the wildcard word is found from the field the box belongs
// to: `fieldText` is that field's value as the form sent it, and the word is
// the longest text before a "_" of the rest that stands in it as a whole
// term, compared without regard to ASCII case: at the field's start or
// after a blank, "(" or a quote (single or double), and followed by its
// end, a blank, ")", a quote or the keep-word marker. Without the field, or
// when no such text stands in it, the word ends at the rest's first "_".
// One pass over the field, whatever the box and the field hold.
void SplitCheckboxValue(const std::string& value, std::string& field, std::string& word, std::string& expansion,
                        std::string_view fieldText = {});

// One open group of ticked boxes: same field, same wildcard word.
struct CheckboxGroup {
  std::string field;
  std::string word;
  std::string text;  // "(" expansion " OR " expansion ... ")"
};

// Puts the group's text in place of its word in its field: the field value
// and the word are compared lower-cased, and the whole value goes on
// lower-cased. A keep-word marker right after the word in the field (the
// expansion page writes each offered term so) is replaced with it. A group
// holding the keep-word marker replaces the word by "(" word "_&A&" ")".
// A word in single quotes in the field (a wildcard term holding the query's
// syntax, "'tcp/*'") is replaced with its quotes, the group's words being
// quoted as the query needs already; a kept word stays quoted:
// "('tcp/*_&A&')". A "(" that the quoted words leave open
// ('nextval(regclass') gets its ")" after the group's own, so the query's
// count of parentheses, which runs through quotes, closes the group where
// it ends. Nothing happens when the field is missing or does not contain
// the word.
void ApplyCheckboxGroup(const CheckboxGroup& group, ParamMap& params);

// Builds and applies the groups of the ticked boxes, removing each box's
// parameter; only boxes the request holds are looked at, whatever "chkno"
// claims. Each group replaces its word where the field held it as it came,
// never inside another group's text, so the work and the query stay in
// proportion to the request: one pass over its field for each ticked box.
// False when "chkno" is missing (nothing changed), when a field would grow
// beyond kMaxPostBody, or when the groups would add more than twice the
// request's size (plus 1 KB) to its fields.
bool BuildCheckboxGroups(ParamMap& params);

// The words of the text (cut at each single blank) with kUnresolvedMarker
// added to each non-empty word that holds a wildcard character ("!", "?",
// "*") and no keep-word marker. False (text unchanged) when no word was
// marked.
bool MarkWords(std::string& text);

// MarkWords on every parameter's value.
void MarkWildcardWords(ParamMap& params);

}  // namespace vorn::gallun
