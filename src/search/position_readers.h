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
// Both read forward and keep their place: one thread per reader.
#include <cstdint>
#include <vector>

#include "search/file_cache.h"
#include "search/result_list.h"

class CVornLocationReader {
 public:
  explicit CVornLocationReader(CVornDatabase& db);

  // Positions the reader on a word key (its field bits are not looked at).
  // False when the word has no positions or the index cannot be read.
  bool Seek(uint32_t wordKey);
  // The word's positions in text `text`, ascending. Texts are asked in
  // ascending order after Seek. False (positions empty) when the word has no
  // position in the text.
  bool ReadPositions(uint32_t text, std::vector<uint16_t>& positions);
  // The texts of the word's all-fields list (after Seek).
  const CVornResultList& GetTexts() const { return m_texts; }

 private:
  bool Skip();

  CVornDatabase& m_db;
  CVornSequentialReader m_location;
  CVornResultList m_texts;
  int32_t m_next = -1;  // the text whose positions the reader stands before
};

class CVornUnitReader {
 public:
  // paragraphs: PARAG/PARGHEAD; otherwise SENTENCE/SNTCHEAD.
  CVornUnitReader(CVornDatabase& db, bool paragraphs);

  // The unit number (1 for the first unit; 0 for position 0; at most 0xFFFF)
  // of word position `position` of text `text`, and the field of that
  // position. False when the text has no unit data.
  bool GetUnit(uint32_t text, uint32_t position, uint32_t& unit, uint8_t& field);

 private:
  bool PositionOn(uint32_t text);

  CVornSequentialReader m_data;
  CVornFile m_head;
  // The walk: the text whose length byte stands at m_walkOffset.
  bool m_walkValid = false;
  uint32_t m_walkText = 0;
  uint64_t m_walkOffset = 0;
  // The text whose data are in hand.
  uint32_t m_text = 0;
  bool m_hasData = false;
  std::vector<uint8_t> m_bytes;
  size_t m_pos = 0;
  uint32_t m_units = 0;
  uint32_t m_words = 0;
  uint8_t m_field = 0;
  uint32_t m_lastPosition = 0;
};
