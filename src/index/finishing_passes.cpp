/*
 * Turns the sorted word data of an indexing run into the lookup files of the textbase, then logs
 * its figures. The passes share one PassContext: ScanWordListPass fills context.wordList, the
 * wildcard and dictionary passes read their records through context.WordListSource(), and
 * WriteDictionaries ends by discarding the list, so it has to run after both. CreateSortOrders
 * consumes the sort list file in the same way. These passes gather records in memory, sort them
 * and feed a writer in that order; the report reads nothing but the PRELOAD file.
 */
#include "index/finishing_passes.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <vector>

#include "format/file_table.h"
#include "format/layouts.h"
#include "format/little_endian.h"
#include "index/textbase/orders.h"
#include "index/textbase/text_store.h"
#include "index/textbase/word_list.h"
#include "index/textbase/word_table.h"
#include "index/textbase/word_tree.h"
#include "index/textbase/work_files.h"
#include "support/project/field_defs.h"
#include "support/project/project_cfg.h"
#include "support/util/string_utils.h"
#include "platform/file_system.h"

namespace vorn::index {

using format::FileCode;
using format::GetU16;
using format::GetU32;
using textbase::Format;
using textbase::kLevelInformation;
using textbase::kLevelNotice;

namespace {

bool IsPseudoField(unsigned field) { return field == kVirtualField || field == format::kAllFields; }

// A byte string whose plain byte order is the pack's order of `text` (see
// VornLangPack::Compare): each byte's signed 16-bit sort value, biased and
// big-endian, so that sorting many keys never calls through the pack.
std::string SortKeyOf(const VornLangPack& pack, std::string_view text) {
  // std::string compares its chars as unsigned bytes, so with the built-in pack the text is its
  // own key.
  if (pack.IsBuiltIn()) return std::string(text);
  std::string key;
  key.reserve(2 * text.size());
  for (unsigned char c : text) {
    // The bias makes signed values compare correctly as bytes: -1 becomes 7F FF and 0 becomes 80
    // 00, so -1 still sorts first.
    const auto biased = static_cast<uint16_t>(static_cast<int32_t>(pack.GetSortOrder(c)) + 0x8000);
    key.push_back(static_cast<char>(biased >> 8));
    key.push_back(static_cast<char>(biased & 0xFF));
  }
  return key;
}
}  // namespace

bool ScanWordListPass(PassContext& context) {
  context.wordList.emplace();
  return textbase::ScanWordList(context.files, &*context.wordList);
}

// ---- Pass 5 -----------------------------------------------------------------------

bool GenerateWildcardTable(PassContext& context) {
  using textbase::kTableSection0Lengths;
  using textbase::kTableSection1Lengths;
  // Table fields: "WILDCARD" without being the general field, numbered from 1
  // in field order.
  std::array<uint8_t, 128> table_number{};
  unsigned table_fields = 0;
  // Number 0 stays the mark for "not a table field". Wildcard fields beyond the limit keep it too,
  // so a word found only in them goes to section 1.
  for (unsigned f = 0; f < context.fieldFlags.size() && table_fields < textbase::kMaxTableFields; ++f) {
    const uint32_t flags = context.fieldFlags[f];
    if ((flags & FIELDRULE_WILDCARD) && !(flags & FIELDRULE_GENERAL) && !IsPseudoField(f)) {
      table_number[f] = static_cast<uint8_t>(++table_fields);
    }
  }
  // One bit per table field, rounded up to whole bytes: 8 fields take 1 byte, 9 take 2.
  const size_t bitmap_bytes = (table_fields + 7) / 8;

  struct Entry {
    uint16_t number;
    uint8_t high;
    uint8_t low;
    std::string word;
    std::vector<uint8_t> bitmap;
  };
  // Indexed by word length; slot 0 stays empty because empty words are skipped.
  std::vector<std::vector<Entry>> section0(kTableSection0Lengths + 1);
  std::vector<std::vector<Entry>> section1(kTableSection1Lengths + 1);
  // The bounds start crossed so that the first accepted word sets both; if they are still crossed
  // after the loop, no word was accepted.
  uint8_t lowest = 0xFF;
  uint8_t highest = 0;

  textbase::WordListReader reader(context.files, context.WordListSource());
  // A word list that does not open is no failure here: the table is still written, without words.
  if (reader.Open()) {
    textbase::WordListRecord record;
    while (reader.Next(record)) {
      const size_t length = record.word.size();
      if (length == 0) continue;
      if (length > kTableSection1Lengths) {
        context.Message(kLevelNotice, Format("Word longer than %u characters:\n  %s\n", kTableSection1Lengths,
                                             record.word.c_str()));
        continue;
      }
      Entry entry{textbase::CodeNumber(record.code), textbase::HighestChar(record.word),
                  textbase::LowestChar(record.word), record.word, {}};
      bool in_table_field = false;
      // Words too long for section 0 get no bitmap and go to section 1, even when they occur in a
      // table field.
      if (length <= kTableSection0Lengths && table_fields > 0) {
        entry.bitmap.assign(bitmap_bytes, 0);
        for (const textbase::WordListField& f : record.fields) {
          if (const unsigned n = table_number[f.field & 0x7F]; n != 0) {
            // Table field n owns bit n - 1, lowest bit first: field 10 sets bit 1 of byte 1, the
            // value 0x02.
            entry.bitmap[(n - 1) / 8] |= static_cast<uint8_t>(1u << ((n - 1) % 8));
            in_table_field = true;
          }
        }
      }
      lowest = std::min(lowest, entry.low);
      highest = std::max(highest, entry.high);
      if (in_table_field) {
        section0[length].push_back(std::move(entry));
      } else {
        // A short word outside the table fields still carries an all-zero bitmap; emptying it
        // makes the writer get a null pointer, as for the long words.
        entry.bitmap.clear();
        section1[length].push_back(std::move(entry));
      }
    }
  }
  if (lowest > highest) lowest = highest = 0;  // no word at all

  // The writer takes the character range up front, so it can be created only after the whole list
  // has been read.
  textbase::WordTableWriter writer(context.files, lowest, highest, table_fields);
  auto write_section = [&](unsigned section, std::vector<std::vector<Entry>>& lengths, int base, int span) {
    const unsigned count = static_cast<unsigned>(lengths.size() - 1);
    for (unsigned length = 1; length <= count; ++length) {
      std::vector<Entry>& words = lengths[length];
      if (!words.empty()) {
        // Within a length, words are ordered by highest and then lowest character; the stable sort
        // keeps the list's order among ties.
        std::stable_sort(words.begin(), words.end(), [](const Entry& a, const Entry& b) {
          return a.high != b.high ? a.high < b.high : a.low < b.low;
        });
        writer.BeginLength(section, length);
        for (const Entry& e : words) writer.AddWord(e.word, e.number, e.bitmap.empty() ? nullptr : e.bitmap.data());
        writer.EndLength();
        // Swapping with a temporary frees the memory of this length at once, which clear() would
        // not do.
        std::vector<Entry>().swap(words);
      }
      context.session.ShowProgress(base + static_cast<int>(span * length / count));
    }
  };
  write_section(0, section0, 0, 50);
  write_section(1, section1, 50, 50);
  writer.Close();
  return true;
}

// ---- Pass 6 -----------------------------------------------------------------------

bool WriteDictionaries(PassContext& context) {
  // Refers to its word by index, so a word that occurs in several fields is stored once.
  struct Entry {
    uint8_t field;
    uint32_t texts;
    uint32_t word;  // index into words
  };
  std::vector<std::string> words;
  std::vector<Entry> entries;
  {
    textbase::WordListReader reader(context.files, context.WordListSource());
    if (reader.Open()) {
      textbase::WordListRecord record;
      while (reader.Next(record)) {
        const std::string& word = record.word;
        if (word.empty() || word[0] == '~' || word.find('@') != std::string::npos) continue;
        const bool phrase = word.find(DICTIONARY_NOBREAKSPACE) != std::string::npos;
        // A word containing the no-break space counts as an expression and needs the other flag,
        // so a field can take single words, expressions, both or neither.
        const uint32_t wanted = phrase ? FIELDRULE_EXPRESSIONS : FIELDRULE_DICTIONARY;
        bool kept = false;
        for (const textbase::WordListField& f : record.fields) {
          const unsigned field = f.field & 0x7F;
          if (IsPseudoField(field) || !(context.fieldFlags[field] & wanted)) continue;
          // words.size() is the index the word will get: it is pushed once, after its fields, so
          // all its entries share that index.
          entries.push_back({static_cast<uint8_t>(field), f.texts, static_cast<uint32_t>(words.size())});
          kept = true;
        }
        if (kept) words.push_back(word);
      }
    }
  }
  std::vector<std::string> keys;
  keys.reserve(words.size());
  // keys runs parallel to words, so Entry::word indexes both; building the keys once keeps the
  // comparisons of the sort cheap.
  for (const std::string& word : words) keys.push_back(SortKeyOf(*context.langPack, word));
  std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    if (a.field != b.field) return a.field < b.field;
    return keys[a.word] < keys[b.word];
  });

  // Progress is shown about once per percent: 250 entries give a step of 2. The minimum of 1
  // prevents a modulo by zero below 100 entries.
  const size_t step = std::max<size_t>(1, entries.size() / 100);
  // The inner loop does the advancing. It takes at least one entry each time, since entry i
  // matches its own field, and a field without entries gets no writer.
  for (size_t i = 0; i < entries.size();) {
    const uint8_t field = entries[i].field;
    textbase::DictionaryWriter writer(context.files, field);
    for (; i < entries.size() && entries[i].field == field; ++i) {
      writer.Add(words[entries[i].word], entries[i].texts);
      if (i % step == 0) context.session.ShowProgress(static_cast<int>(100 * i / entries.size()));
    }
    writer.Close();
  }
  // The reader's block has closed by now and the words needed were copied, so the list can go.
  context.files.Delete(FileCode(format::kRowWordList));
  context.wordList.reset();
  return true;
}

// ---- Pass 7 -----------------------------------------------------------------------

bool CreateSortOrders(PassContext& context) {
  textbase::TextbaseFiles& files = context.files;
  const uint32_t sort_list = FileCode(format::kRowSortList);
  // Without sort fields, a sort list that was left over is still removed, and the pass succeeds.
  if (context.sortFields.empty() || !files.Exists(sort_list)) {
    files.Delete(sort_list);
    return true;
  }
  std::vector<std::pair<uint32_t, std::string>> records;
  {
    textbase::SortListReader reader(files);
    if (reader.Open()) {
      uint32_t text = 0;
      std::string keys;
      while (reader.Next(text, keys)) records.emplace_back(text, keys);
    }
  }
  // A size of 0 would cut every key to nothing and leave all texts unranked, while a negative one
  // would turn into a huge size_t.
  const size_t key_size = static_cast<size_t>(std::max(1, context.maxSortKeySize));
  for (int field : context.sortFields) {
    // Ends the list at the first number that is not positive; fields after it get no order.
    if (field <= 0) break;
    std::vector<std::pair<uint32_t, std::string>> keyed;
    for (const auto& [text, keys] : records) {
      // The cut is made before SortKeyOf, so the limit counts bytes of the text, not of the
      // doubled key. With a limit of 3, "abcd" and "abce" tie.
      const std::string_view key = textbase::SortPiece(keys, static_cast<size_t>(field)).substr(0, key_size);
      // A text without a value for the field has no rank (0).
      if (!key.empty()) keyed.emplace_back(text, SortKeyOf(*context.langPack, key));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    textbase::SortOrderWriter writer(files, static_cast<unsigned>(field));
    uint32_t rank = 0;
    for (size_t i = 0; i < keyed.size(); ++i) {
      // Ranks start at 1 and have no gaps; equal keys share one, so a, a, b get 1, 1, 2.
      if (i == 0 || keyed[i].second != keyed[i - 1].second) ++rank;
      writer.SetRank(keyed[i].first, rank);
    }
    writer.Close();
  }
  files.Delete(sort_list);
  return true;
}

// ---- Pass 8 -----------------------------------------------------------------------

bool EncryptDatabase(PassContext& context) {
  // An empty database ID takes the built-in key.
  const std::string key = context.cfg.GetDatabaseID();
  textbase::ScrambleTextFiles(context.files, key.c_str());
  return true;
}

// ---- Report -----------------------------------------------------------------------

std::string GroupThousands(uint64_t value) {
  std::string digits = std::to_string(value);
  std::string out;
  // The first group takes the odd digits: 1234567 has 7, so it starts with "1". With 999 the
  // remainder is 0, the lead is all 3 digits and no comma follows.
  const size_t lead = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
  out = digits.substr(0, lead);
  for (size_t i = lead; i < digits.size(); i += 3) out += "," + digits.substr(i, 3);
  return out;
}

void WriteTextbaseReport(PassContext& context) {
  const uint32_t code = FileCode(format::kRowPreload);
  textbase::File file = context.files.OpenSharedTextbaseFile(code);
  if (!file.IsOpen()) {
    context.Message(textbase::kLevelError, "\nTextbase information file not found.\n");
    return;
  }
  const int64_t size = textbase::FileSize(file.Fd());
  std::vector<uint8_t> preload(size > 0 ? static_cast<size_t>(size) : 0);
  // A partial read is dropped whole, so the figures show as zeros instead of a mixture.
  if (!preload.empty() && textbase::ReadAt(file.Fd(), 0, preload.data(), preload.size()) != size) preload.clear();
  // Bounded reads: a short or damaged file reads as zeros.
  auto u32 = [&](uint64_t at) -> uint32_t { return at + 4 <= preload.size() ? GetU32(&preload[at]) : 0; };
  auto u16 = [&](uint64_t at) -> uint16_t { return at + 2 <= preload.size() ? GetU16(&preload[at]) : 0; };

  vorn::platform::FileStatus info;
  // ctime_r ends its text with a newline, so the fallback has one too.
  std::string when = "\n";
  if (vorn::platform::Files().Stat(context.files.BuildTextbasePath(code), info) == 0) {
    char text[64];
    const std::time_t mtime = static_cast<std::time_t>(info.modified);
    if (ctime_r(&mtime, text)) when = text;
  }
  // These offsets come from the file and are widened to 64 bits before anything is added:
  // 0xFFFFFFFF + 2 would wrap to 1 in 32 bits and pass the bounds test.
  const uint32_t tree = u32(format::PreloadEntryAt(format::PreloadHead::WordTree));
  const uint32_t wildcard = u32(format::PreloadEntryAt(format::PreloadHead::Wildcard));
  context.Message(kLevelInformation, "Textbase last updated " + when);
  context.Message(kLevelInformation,
                  Format("    Texts in textbase: %10s\n", GroupThousands(u32(format::kPreloadTextCountAt)).c_str()));
  context.Message(kLevelInformation,
                  Format("    Unique words:      %10s\n",
                         GroupThousands(u32(uint64_t{tree} + format::kWordTreeWordCountAt)).c_str()));
  context.Message(kLevelInformation,
                  Format("    Longest bucket:    %10u segments\n",
                         u16(uint64_t{tree} + format::kWordTreeMostSegmentsAt)));
  context.Message(kLevelInformation,
                  Format("    Wildcard entries:  %10s\n", GroupThousands(u32(uint64_t{wildcard} + 2)).c_str()));
  context.Message(kLevelInformation, Format("    Longest bucket:    %10u segments\n", u16(uint64_t{wildcard} + 6)));
}

}  // namespace vorn::index
