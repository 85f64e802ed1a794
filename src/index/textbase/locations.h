#pragma once
// Word positions (INDEX/ADDRESS.TBX and INDEX/LOCATION.TBX) and the
// paragraph and sentence units of every text (INDEX/PARAG.TBX with
// INDEX/PARGHEAD.TBX, INDEX/SENTENCE.TBX with INDEX/SNTCHEAD.TBX), which the
// search library's proximity search reads. Layouts: docs/formats/textbase.md,
// "Positions" and "Units".
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "format/layouts.h"
#include "index/textbase/file_io.h"
#include "index/textbase/textbase_files.h"

namespace vorn::textbase {

// The layouts of positions and units (format/layouts.h).
using format::kAddressHeadBytes;
using format::kMaxPosition;
using format::kMaxPositionsPerText;
using format::kMaxUnitData;
using format::kUnitEmpty;
using format::kUnitFieldMark;
using format::kUnitNoData;

class LocationWriter {
 public:
  explicit LocationWriter(TextbaseFiles& files);
  // Starts the positions of a word; words come in ascending order of code
  // (bucket, then number within bucket).
  void BeginWord(unsigned bucket, uint16_t number);
  // The word's positions in its next text (texts ascending: exactly the
  // texts of the word's all-fields list, field 126), ascending, at most
  // 10240 of them.
  void AddText(std::span<const uint16_t> positions);
  // Writes the ADDRESS head; pads both files to whole 2048-byte blocks.
  void Close();

 private:
  TextbaseFiles& m_files;
  OutputFile m_address;
  OutputFile m_location;
  std::vector<uint32_t> m_firstEntry;  // per bucket, 0 = none
  int m_lastBucket = -1;
  int32_t m_lastNumber = -1;
  std::vector<uint8_t> m_scratch;
  bool m_closed = false;
};

// Builds PARAG/PARGHEAD and SENTENCE/SNTCHEAD as the words and breaks of the
// texts arrive in order.
class UnitWriter {
 public:
  // `head_offset_limit` is the greatest offset a 3-byte head entry takes
  // (the format's 0xFFFFFF; tests lower it).
  explicit UnitWriter(TextbaseFiles& files, uint32_t head_offset_limit = format::kUnitHeadMaxOffset);
  // Ends the text before and starts `text`. Texts come in ascending order;
  // texts that are passed over get "no unit data". A text number not above
  // the last writes "Textnumbers out of order: this=%lu last=%lu." (level 3)
  // and the units of that text are left out.
  void StartText(uint32_t text);
  // A word that takes a position; `field` is the field it counts for (the
  // word's field when that field counts for proximity, else 0).
  void Word(uint8_t field);
  void SentenceBreak();
  void ParagraphBreak();
  // Ends the last text, appends the 65530 zero bytes and pads all four
  // files to whole 2048-byte blocks.
  void Close();

 private:
  class Stream {
   public:
    Stream(TextbaseFiles& files, FileRow data_row, FileRow head_row, uint32_t head_offset_limit);
    void BeginText(uint32_t text);
    void EndText();
    void EmptyText(uint32_t text);
    void Word(uint8_t field);
    void CloseUnit();
    void Close();

   private:
    void Append(std::span<const uint8_t> bytes);
    void HeadEntry(uint32_t text);

    TextbaseFiles& m_files;
    uint32_t m_headOffsetLimit;
    OutputFile m_data;
    OutputFile m_head;
    std::vector<uint8_t> m_text;  // [0] the first field, then the unit bytes
    bool m_haveField = false;
    uint8_t m_field = 0;
    uint32_t m_words = 0;  // words of the open unit
    bool m_overflow = false;
    uint32_t m_textNumber = 0;
  };

  TextbaseFiles& m_files;
  Stream m_paragraphs;
  Stream m_sentences;
  uint32_t m_last = 0;
  bool m_inText = false;
  bool m_closed = false;
};

}  // namespace vorn::textbase
