#pragma once
// Readers of word positions and of the units (paragraphs, sentences) they
// fall in. Layouts: docs/formats/textbase.md, "Positions" and "Units".
//
// - CVornLocationReader: for one word, its positions in each text of its
//   all-fields text list (field 126), from INDEX/ADDRESS and INDEX/LOCATION.
//   Positions count from 1 (the n-th positioned word of the text).
// - CVornUnitReader: the paragraph (INDEX/PARAG with INDEX/PARGHEAD) or
//   sentence (INDEX/SENTENCE with INDEX/SNTCHEAD) number of a position, and
//   the field the position lies in.
//
// - VornDecodedUnits: the unit data of every text decoded once per
//   database (CVornDatabase::GetDecodedUnits), so that the unit of a
//   position is found by a cursor that goes forward over the units instead
//   of a walk over the text's units for every word that a search reads;
//   CVornUnitReader answers from it when the database has it.
//
// Both readers read forward and keep their place: one thread per reader.
// The decoded units are built once and then only read (any thread).
#include <cstdint>
#include <vector>

#include "search/readers/file_cache.h"
#include "search/results/result_list.h"

namespace vorn::search {

class CVornLocationReader {
 public:
  explicit CVornLocationReader(CVornDatabase& db);

  // Positions the reader on a word key (its field bits are not looked at).
  // False when the word has no positions or the index cannot be read.
  bool Seek(uint32_t wordKey);
  // The most positions the word can have in all its texts, from the size of
  // its data in LOCATION (a count of at least one byte per text and two
  // bytes a position): no more than a little above the true number. 0 when
  // the word has no positions.
  uint64_t PositionsAtMost(uint32_t wordKey);
  // The word's positions in the given texts (ascending), counted from the
  // counts of its data without reading the positions; positions of texts
  // past the limit are not counted: the count stops once it passes `limit`.
  uint64_t CountPositions(uint32_t wordKey, const std::vector<uint32_t>& texts, uint64_t limit);
  // The word's positions in text `text`, ascending. Texts are asked in
  // ascending order after Seek. False (positions empty) when the word has no
  // position in the text.
  bool ReadPositions(uint32_t text, std::vector<uint16_t>& positions);
  // The texts of the word's all-fields list (after Seek).
  const CVornResultList& GetTexts() const { return m_texts; }
  // The next text of the word whose positions have not been read or
  // passed over; negative when there is none.
  int32_t NextText() const { return m_next; }

 private:
  bool Skip();
  // The offsets in LOCATION of the word's data and of the data after it
  // (the file's end for the last word); false when it has no positions.
  bool FindData(uint32_t wordKey, uint64_t& begin, uint64_t& end);
  // The count of the text the reader stands before, read (the reader then
  // stands at its positions); false when it cannot be read.
  bool TakeCount(uint32_t& count);

  CVornDatabase& m_db;
  CVornSequentialReader m_location;
  CVornResultList m_texts;
  int32_t m_next = -1;  // the text whose positions the reader stands before
};

class VornDecodedUnits {
 public:
  // Decodes a whole unit file (PARAG or SENTENCE): texts in order from text
  // 1 up to the zeros that end the file (or to where it is cut short).
  explicit VornDecodedUnits(const std::vector<uint8_t>& file);

  // A reader's place in the units: the unit of the last answer. Positions
  // asked in ascending order (within a text, and texts in ascending order)
  // go on forward from it, a step for each unit passed (a doubling stride
  // over long gaps); a position before the last one is searched for
  // between the text's start and the last answer.
  struct Cursor {
    uint32_t text = 0;      // 0: nothing asked yet
    uint32_t position = 0;  // the last position answered
    uint32_t index = 0;     // of the unit found, within the text's units (its count when past the last)
  };

  // As CVornUnitReader::GetUnit.
  bool GetUnit(uint32_t text, uint32_t position, uint32_t& unit, uint8_t& field) const;
  // The same, going on from the cursor, which it moves to the answer.
  bool GetUnit(uint32_t text, uint32_t position, uint32_t& unit, uint8_t& field, Cursor& cursor) const;

 private:
  struct Text {
    uint32_t begin = 0;  // the text's first unit in m_ends and m_fields
    uint32_t count = 0;  // its units
    uint8_t firstField = 0;
    uint8_t lastField = 0;
    bool hasData = false;
  };
  void Decode(const uint8_t* data, size_t size, Text& text);

  std::vector<Text> m_texts;  // text t at t - 1
  // Per unit: the words of its text up to the unit's end, and the unit
  // field in effect when the unit was read.
  std::vector<uint32_t> m_ends;
  std::vector<uint8_t> m_fields;
};

class CVornUnitReader {
 public:
  // paragraphs: PARAG/PARGHEAD; otherwise SENTENCE/SNTCHEAD.
  CVornUnitReader(CVornDatabase& db, bool paragraphs);

  // The unit number (1 for the first unit; 0 for position 0; at most 0xFFFF)
  // of word position `position` of text `text`, and the field of that
  // position. False when the text has no unit data. Quickest when the
  // positions of a text are asked in ascending order.
  bool GetUnit(uint32_t text, uint32_t position, uint32_t& unit, uint8_t& field);

 private:
  bool PositionOn(uint32_t text);

  const VornDecodedUnits* m_decoded;  // the database's, when it has them
  VornDecodedUnits::Cursor m_cursor;
  CVornSequentialReader m_data;
  CVornFile m_head;
  // The walk: the text whose length byte stands at m_walkOffset.
  bool m_walkValid = false;
  uint32_t m_walkText = 0;
  uint64_t m_walkOffset = 0;
  // The text whose data are in hand.
  uint32_t m_text = 0;
  bool m_hasData = false;
  const uint8_t* m_bytes = nullptr;  // in the data reader's window
  size_t m_size = 0;
  size_t m_pos = 0;
  uint32_t m_units = 0;
  uint32_t m_words = 0;
  uint8_t m_field = 0;
  uint32_t m_lastPosition = 0;
};

}  // namespace vorn::search
