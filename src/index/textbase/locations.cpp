/*
 * Two writers stream their data files forward and keep beside them what a reader needs to find its
 * way. LocationWriter puts an entry per word in one file and the positions in another, and fills
 * in the bucket table when it closes. UnitWriter passes the same words to a paragraph and a
 * sentence stream, which differ only in the breaks that end their units. Words and texts must
 * arrive in ascending order, since offsets are taken from the current end of the data. Both
 * writers need Close to complete their files.
 */
#include "index/textbase/locations.h"

#include <algorithm>

#include "format/little_endian.h"
#include "index/textbase/word_tree.h"

namespace vorn::textbase {

using format::PutU16;
using format::PutU24;
using format::PutU32;

LocationWriter::LocationWriter(TextbaseFiles& files)
    : m_files(files), m_address(files.Sink()), m_location(files.Sink()), m_firstEntry(kBucketCount, 0) {
  const uint32_t address = FileCode(kRowAddress);
  const uint32_t location = FileCode(kRowLocation);
  m_address.Attach(files.CreateTextbaseFile(address, false), files.BuildTextbasePath(address));
  m_location.Attach(files.CreateTextbaseFile(location, false), files.BuildTextbasePath(location));
  // Room for the bucket table, which is known only at Close. It also means that no entry can start
  // at offset 0, so 0 can stand for a bucket without words.
  m_address.AppendZeros(kAddressHeadBytes);
}

void LocationWriter::BeginWord(unsigned bucket, uint16_t number) {
  // A repeated word is refused like one that comes too early. Both last values start at -1, so
  // number 0 in bucket 0 is accepted as the first word.
  if (bucket >= kBucketCount || static_cast<int>(bucket) < m_lastBucket ||
      (static_cast<int>(bucket) == m_lastBucket && static_cast<int32_t>(number) <= m_lastNumber)) {
    Fatal(m_files.Sink(), kLevelFatal,
          Format("Positions out of order: word %08x.\n", format::WordCode(bucket, number)));
  }
  if (static_cast<int>(bucket) != m_lastBucket) m_firstEntry[bucket] = static_cast<uint32_t>(m_address.Size());
  m_lastBucket = static_cast<int>(bucket);
  m_lastNumber = number;
  // The entry holds the start of the positions in 32 bits, so a word may not begin beyond that
  // range.
  if (m_location.Size() > 0xFFFFFFFFu) {
    Fatal(m_files.Sink(), kLevelFatal, "Overflow of the position file: LOCATION passes 4 GB.\n");
  }
  uint8_t entry[format::kAddressEntryBytes];
  // An entry is the word's number within its bucket, followed by the offset where its positions
  // start; the bucket itself is implied by the head table.
  PutU16(entry, number);
  PutU32(entry + 2, static_cast<uint32_t>(m_location.Size()));
  m_address.Append(entry, sizeof entry);
}

// Positions beyond the limit are cut off silently.
void LocationWriter::AddText(std::span<const uint16_t> positions) {
  const size_t n = std::min<size_t>(positions.size(), kMaxPositionsPerText);
  m_scratch.clear();
  // One byte holds counts from 1 to 255; zero and larger counts take the long form. For 300
  // positions that is the mark, then 0x2C and 0x01, then 600 bytes of positions.
  if (n < 256 && n > 0) {
    m_scratch.push_back(static_cast<uint8_t>(n));
  } else {
    m_scratch.push_back(format::kLocationLongCount);
    m_scratch.push_back(static_cast<uint8_t>(n));
    m_scratch.push_back(static_cast<uint8_t>(n >> 8));
  }
  for (size_t i = 0; i < n; ++i) {
    m_scratch.push_back(static_cast<uint8_t>(positions[i]));
    m_scratch.push_back(static_cast<uint8_t>(positions[i] >> 8));
  }
  m_location.Append(m_scratch.data(), m_scratch.size());
}

void LocationWriter::Close() {
  if (m_closed) return;
  m_closed = true;
  // Bucket b's entries run from head[b] to head[b + 1]; a bucket without
  // words takes the start of the next one that has words, or the end.
  const uint32_t end = static_cast<uint32_t>(m_address.Size());
  std::vector<uint8_t> head(kAddressHeadBytes, 0);
  uint32_t next = end;
  PutU32(head.data() + 4 * kBucketCount, end);
  // Walking backwards lets an empty bucket take over the start of its successor. If only buckets 3
  // and 7 have words, 4 to 7 get the start of 7, 0 to 3 get the start of 3, and those above 7 get
  // the end. Bucket 4 then runs from one offset to the same offset, which is an empty range.
  for (int b = static_cast<int>(kBucketCount) - 1; b >= 0; --b) {
    if (m_firstEntry[static_cast<size_t>(b)] != 0) next = m_firstEntry[static_cast<size_t>(b)];
    PutU32(head.data() + 4 * b, next);
  }
  m_address.WriteAt(0, head.data(), head.size());
  m_address.PadTo(format::kBlockBytes);
  m_address.Close();
  m_location.PadTo(format::kBlockBytes);
  m_location.Close();
}

// ---------------------------------------------------------------------------

UnitWriter::Stream::Stream(TextbaseFiles& files, FileRow data_row, FileRow head_row, uint32_t head_offset_limit)
    : m_files(files), m_headOffsetLimit(head_offset_limit), m_data(files.Sink()), m_head(files.Sink()) {
  const uint32_t data = FileCode(data_row);
  const uint32_t head = FileCode(head_row);
  m_data.Attach(files.CreateTextbaseFile(data, false), files.BuildTextbasePath(data));
  m_head.Attach(files.CreateTextbaseFile(head, false), files.BuildTextbasePath(head));
  m_text.reserve(kMaxUnitData);
}

// Must run before any byte of this text is written, because the current end of the data is taken
// as its start. Only texts whose number is a multiple of the group size get an entry. The entries
// carry no text number, so every text has to pass through here once, in order.
void UnitWriter::Stream::HeadEntry(uint32_t text) {
  if (text == 0 || text % format::kUnitHeadGroup != 0) return;
  const uint64_t offset = m_data.Size();
  if (offset > m_headOffsetLimit) {
    Fatal(m_files.Sink(), kLevelFatal,
          Format("Overflow of %s: text %u begins at offset %llu, past the 16 MB that its 3-byte head entries "
                 "can address.\n",
                 m_data.Path().c_str(), text, static_cast<unsigned long long>(offset)));
  }
  uint8_t entry[format::kUnitHeadEntryBytes];
  PutU24(entry, static_cast<uint32_t>(offset));
  m_head.Append(entry, sizeof entry);
}

void UnitWriter::Stream::BeginText(uint32_t text) {
  HeadEntry(text);
  m_textNumber = text;
  // A text is gathered in memory because its length is written in front of it. The first byte is
  // reserved for the field of the first word.
  m_text.assign(1, 0);
  m_haveField = false;
  m_field = 0;
  m_words = 0;
  m_overflow = false;
}

void UnitWriter::Stream::EmptyText(uint32_t text) {
  HeadEntry(text);
  const uint8_t none = kUnitNoData;
  m_data.Append(&none, 1);
}

void UnitWriter::Stream::Append(std::span<const uint8_t> bytes) {
  // After the first overflow everything further is dropped, so the notice appears once per text
  // and no shorter piece slips in behind a gap.
  if (m_overflow) return;
  // A piece is taken whole or not at all, so a mark is never separated from its value.
  if (m_text.size() + bytes.size() > kMaxUnitData) {
    m_overflow = true;
    m_files.Sink().Message(kLevelNotice,
                           Format("Proximity data of text %u passes %u bytes in %s; its later words are "
                                  "counted in its last unit.\n",
                                  m_textNumber, kMaxUnitData, m_data.Path().c_str()));
    return;
  }
  m_text.insert(m_text.end(), bytes.begin(), bytes.end());
}

void UnitWriter::Stream::CloseUnit() {
  // A break without words since the last one still writes a unit, so that unit numbers keep step
  // with the breaks.
  if (m_words == 0) {
    const uint8_t empty = kUnitEmpty;
    Append({&empty, 1});
  } else if (m_words < kUnitEmpty) {
    // Counts from kUnitEmpty upwards would be read as marks, so they take the three-byte form. A
    // unit of 300 words is the long mark followed by 0x2C and 0x01.
    const uint8_t n = static_cast<uint8_t>(m_words);
    Append({&n, 1});
  } else {
    const uint8_t n[3] = {format::kUnitLong, static_cast<uint8_t>(m_words), static_cast<uint8_t>(m_words >> 8)};
    Append(n);
  }
  m_words = 0;
}

// For words of fields 5, 5 and 0, the first sets the leading byte to 5, and the third closes a
// unit of 2 and adds the field mark with 0. When the text ends, a unit of 1 follows, so the bytes
// are 5, 2, mark, 0, 1.
void UnitWriter::Stream::Word(uint8_t field) {
  if (!m_haveField) {
    m_text[0] = field;
    m_field = field;
    m_haveField = true;
  } else if (field != m_field) {
    // A field change starts a new unit, so that a reader counting words
    // meets the mark exactly where the field's words begin.
    if (m_words > 0) CloseUnit();
    const uint8_t mark[2] = {kUnitFieldMark, field};
    Append(mark);
    m_field = field;
  }
  ++m_words;
}

void UnitWriter::Stream::EndText() {
  // A text that had breaks but no words is stored like an empty one, and its gathered empty units
  // are dropped.
  if (!m_haveField) {
    const uint8_t none = kUnitNoData;
    m_data.Append(&none, 1);
    return;
  }
  // The open unit is closed only if it has words, so a break at the very end does not produce
  // another empty unit here.
  if (m_words > 0) CloseUnit();
  const size_t n = m_text.size();
  // The length includes the leading field byte. Values from kUnitNoData upwards are kept for
  // marks, so longer texts use the three-byte form.
  if (n < kUnitNoData) {
    const uint8_t length = static_cast<uint8_t>(n);
    m_data.Append(&length, 1);
  } else {
    const uint8_t length[3] = {format::kUnitLong, static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
    m_data.Append(length, 3);
  }
  m_data.Append(m_text.data(), n);
}

void UnitWriter::Stream::Close() {
  m_data.AppendZeros(format::kUnitTrailerBytes);
  m_data.PadTo(format::kBlockBytes);
  m_data.Close();
  m_head.PadTo(format::kBlockBytes);
  m_head.Close();
}

UnitWriter::UnitWriter(TextbaseFiles& files, uint32_t head_offset_limit)
    : m_files(files),
      m_paragraphs(files, kRowParag, kRowPargHead, head_offset_limit),
      m_sentences(files, kRowSentence, kRowSntcHead, head_offset_limit) {}

void UnitWriter::StartText(uint32_t text) {
  // m_last starts at 0, so text 0 is refused as well. The previous text stays open in both streams
  // until the next accepted one, while its m_inText flag is cleared so that words and breaks of
  // the refused text are ignored.
  if (text <= m_last) {
    m_files.Sink().Message(kLevelError, Format("Textnumbers out of order: this=%lu last=%lu.\n",
                                               static_cast<unsigned long>(text), static_cast<unsigned long>(m_last)));
    m_inText = false;
    return;
  }
  // The previous text must be written out before the gap is filled, or the empty texts would land
  // in front of it.
  if (m_last != 0) {
    m_paragraphs.EndText();
    m_sentences.EndText();
  }
  // With 3 as the last text and 6 as the new one, texts 4 and 5 are written as empty, since
  // readers find a text by counting from a head entry.
  for (uint32_t t = m_last + 1; t < text; ++t) {
    m_paragraphs.EmptyText(t);
    m_sentences.EmptyText(t);
  }
  m_paragraphs.BeginText(text);
  m_sentences.BeginText(text);
  m_last = text;
  m_inText = true;
}

void UnitWriter::Word(uint8_t field) {
  if (!m_inText) return;
  m_paragraphs.Word(field);
  m_sentences.Word(field);
}

void UnitWriter::SentenceBreak() {
  if (!m_inText) return;
  m_sentences.CloseUnit();
}

// A paragraph end also ends the sentence. If a sentence break came just before, the sentence
// stream gets an empty unit as well.
void UnitWriter::ParagraphBreak() {
  if (!m_inText) return;
  m_paragraphs.CloseUnit();
  m_sentences.CloseUnit();
}

void UnitWriter::Close() {
  if (m_closed) return;
  m_closed = true;
  // Without any accepted text there is nothing open to end, and the files hold only the trailer
  // and padding.
  if (m_last != 0) {
    m_paragraphs.EndText();
    m_sentences.EndText();
  }
  m_paragraphs.Close();
  m_sentences.Close();
}

}  // namespace vorn::textbase
