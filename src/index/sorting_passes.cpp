/*
 * Each pass reads a work file, writes the sorted lists of the textbase, and then deletes that
 * input, which is also how the driver learns that the step is done. The word pass has two routes:
 * it finishes a builder that the first pass already filled, or it feeds a new builder from the
 * marker file. The numeric pass gathers all values in memory, grouped by field, and writes one
 * list per field.
 */
#include "index/sorting_passes.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "format/file_table.h"
#include "index/textbase/text_list.h"
#include "index/textbase/work_files.h"
#include "support/project/field_defs.h"

namespace vorn::index {

using format::FileCode;
using textbase::Format;

namespace {
constexpr const char* kNoWords = "No words in textbase.\n";
}  // namespace

bool SortInputData(PassContext& context) {
  textbase::TextbaseFiles& files = context.files;
  const uint32_t full_list = FileCode(format::kRowFullList);
  // Moving the builder out leaves the context without one, and the builder is destroyed when this
  // branch returns. A further call would therefore take the route through the marker file.
  if (std::unique_ptr<textbase::WordIndexBuilder> builder = std::move(context.occurrences)) {
    // Fed by pass 1 as it went.
    if (builder->Items() == 0) {
      context.Message(textbase::kLevelError, kNoWords);
      return false;
    }
    builder->Finish();
    return true;
  }
  {
    // The inner block closes the reader and destroys the builder before the work files are deleted
    // below.
    textbase::MarkerReader reader(files);
    // An empty stream is turned away here, which also keeps the total used as a divisor below from
    // being zero.
    if (!reader.Open() || reader.ItemCount() == 0) {
      if (files.Exists(full_list)) files.Delete(full_list);
      context.Message(textbase::kLevelError, kNoWords);
      return false;
    }
    textbase::WordIndexBuilder builder(files, context.fieldFlags, /*keep_wordtext_backup=*/true, kVirtualField);
    const uint64_t total = reader.ItemCount();
    uint64_t done = 0;
    int last_percent = -1;
    for (auto piece = reader.NextPiece(); !piece.empty(); piece = reader.NextPiece()) {
      builder.Feed(piece);
      done += piece.size();
      // This loop covers only the first quarter of the progress scale: with 300 of 600 items done,
      // 25 * 300 / 600 gives 12. The multiplication comes first, since done / total alone would be
      // 0 until the end.
      const int percent = static_cast<int>(25 * done / total);
      // Progress is reported only when the whole percentage changes, not for every piece.
      if (percent != last_percent) {
        context.session.ShowProgress(percent);
        last_percent = percent;
      }
    }
    builder.Finish();
  }
  files.Delete(full_list);
  files.Delete(FileCode(format::kRowPartList));
  return true;
}

bool SortNumericFields(PassContext& context) {
  textbase::TextbaseFiles& files = context.files;
  // Numeric fields, and date fields, whose values are date codes.
  std::vector<unsigned> fields;
  for (unsigned f = 0; f < context.fieldFlags.size(); ++f) {
    if (context.fieldFlags[f] & (FIELDRULE_NUMFIELD | FIELDRULE_DATE)) fields.push_back(f);
  }
  // {stored value, text} of every field, read in one go.
  std::map<unsigned, std::vector<std::pair<uint32_t, uint32_t>>> values;
  {
    textbase::NumericReader reader(files);
    if (!fields.empty() && reader.Open()) {
      textbase::NumericRecord record;
      while (reader.Next(record)) {
        // Records without a usable text number are dropped before sorting, so they never reach a
        // value list.
        if (record.text == 0 || record.text > textbase::kMaxTextNumber) continue;
        values[record.field].emplace_back(record.stored, record.text);
      }
    }
  }
  for (unsigned field : fields) {
    context.Message(textbase::kLevelInformation, Format("        Sorting for field %u\n", field));
    // A field that had no records gets an empty list here, so its file is still created, with no
    // entries.
    std::vector<std::pair<uint32_t, uint32_t>>& list = values[field];
    // Pairs compare by stored value first and by text number second, so equal values have their
    // texts in ascending order.
    std::sort(list.begin(), list.end());
    context.Message(textbase::kLevelInformation,
                    Format("Found %lu items; Starting writing for field %u\n", static_cast<unsigned long>(list.size()),
                           field));
    textbase::TextListWriter writer = textbase::TextListWriter::ForNumericField(files, field);
    for (const auto& [stored, text] : list) writer.Add(stored, text);
    writer.Close();
  }
  // Deleted only after all lists are closed, because FindNextIndexingStep takes this file as the
  // sign that pass 3 is still due.
  files.Delete(FileCode(format::kRowNumField));
  return true;
}

}  // namespace vorn::index
