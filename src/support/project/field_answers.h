#pragma once
// Shared by the field-definition sources only (not part of the interface).
//
// FieldAnswers: the answers of CVornFileINI's look-ups for one revision of
// the fields (see vorn::fields::Revision), read by many threads at once
// without a lock. Tag-path answers are entered as threads meet new paths:
// an entry is written into a slot of a fixed array no other thread uses,
// then made visible by one compare-and-swap into the open-addressed index;
// nothing is ever changed or removed afterwards, so a reader sees an entry
// either whole or not at all. A table that is full or stale stays as it is:
// FieldAnswerTables publishes a new one in its place and frees the old ones
// once no reader is left that may still hold them.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/project/field_list.h"

class CVornField;

namespace vorn::fields {

// What a tag-path answer is for: the file type, the attribute name (null for
// the element itself) and the open-tag path.
struct PathQuestion {
  PathQuestion(int fileType, const std::string_view* attribute, std::string_view path);

  int fileType;
  const std::string_view* attribute;
  std::string_view path;
  std::size_t hash;
};

class FieldAnswers {
 public:
  // `fields` are the definitions' field slots, read once for the name map.
  FieldAnswers(std::uint64_t revision, std::size_t capacity, const std::unique_ptr<CVornField>* fields);
  FieldAnswers(const FieldAnswers&) = delete;
  FieldAnswers& operator=(const FieldAnswers&) = delete;

  std::uint64_t GetRevision() const { return m_revision; }
  std::size_t GetCapacity() const { return m_answers.size(); }

  // The answer entered for the question; null when there is none yet.
  const CVornFieldList* Find(const PathQuestion& question) const;
  // Enters an answer; false when the table is full (nothing entered). Two
  // threads entering the same question keep the first answer.
  bool Enter(const PathQuestion& question, const CVornFieldList& fields);

  // The field of this name with the lowest number; null when unknown.
  CVornField* FieldNamed(std::string_view name) const;

 private:
  struct Answer {
    std::size_t hash = 0;
    int fileType = 0;
    bool byAttribute = false;
    std::string attribute;
    std::string path;
    CVornFieldList fields;

    bool Answers(const PathQuestion& question) const;
  };
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
  };

  const std::uint64_t m_revision;
  // Written once each, by the thread that claimed it through m_claimed.
  std::vector<Answer> m_answers;
  std::atomic<std::size_t> m_claimed{0};
  // Twice as many slots as answers, so a free slot is always found; 0 is a
  // free slot, else the answer's index + 1.
  std::vector<std::atomic<std::uint32_t>> m_slots;
  std::unordered_map<std::string, CVornField*, TextHash, std::equal_to<>> m_names;
};

// The current table of one set of definitions. Readers announce themselves
// (a counter, no lock) for as long as they use a table; the lock is taken
// only to put a new table in place.
class FieldAnswerTables {
 public:
  class Reading {
   public:
    explicit Reading(FieldAnswerTables& tables);
    ~Reading();
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

   private:
    FieldAnswerTables& m_tables;
  };

  // The table for this revision of the fields, other than `full`, made
  // from `fields` when there is none. Only while a Reading lives.
  FieldAnswers& Current(std::uint64_t revision, const FieldAnswers* full, const std::unique_ptr<CVornField>* fields);

 private:
  std::atomic<FieldAnswers*> m_current{nullptr};
  std::atomic<int> m_readers{0};
  std::mutex m_publishing;
  std::vector<std::unique_ptr<FieldAnswers>> m_tables;  // the current one last
};

}  // namespace vorn::fields
