#include "support/project/field_answers.h"

#include "support/project/field_defs.h"

namespace vorn::fields {

namespace {

// Documents repeat few distinct tag paths, so the answers start in a small
// table; a large crawl may meet many, so the table grows up to this many
// answers and then starts over.
constexpr std::size_t kFirstAnswers = 64;
constexpr std::size_t kMaxAnswers = 8192;

std::size_t Mix(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

}  // namespace

PathQuestion::PathQuestion(int type, const std::string_view* attributeName, std::string_view tagPath)
    : fileType(type), attribute(attributeName), path(tagPath) {
  std::size_t h = std::hash<std::string_view>{}(path);
  h = Mix(h, static_cast<std::size_t>(fileType));
  h = Mix(h, attribute != nullptr ? std::hash<std::string_view>{}(*attribute) + 1 : 0);
  hash = h;
}

bool FieldAnswers::Answer::Answers(const PathQuestion& question) const {
  if (hash != question.hash || fileType != question.fileType || path != question.path) return false;
  if (question.attribute == nullptr) return !byAttribute;
  return byAttribute && attribute == *question.attribute;
}

FieldAnswers::FieldAnswers(std::uint64_t revision, std::size_t capacity, const std::unique_ptr<CVornField>* fields)
    : m_revision(revision), m_answers(capacity), m_slots(2 * capacity) {
  // emplace keeps the lowest number when two fields share a name.
  for (int n = 0; n < VORN_FIELD_COUNT; ++n) {
    if (fields[n]) m_names.emplace(fields[n]->GetName(), fields[n].get());
  }
}

const CVornFieldList* FieldAnswers::Find(const PathQuestion& question) const {
  const std::size_t mask = m_slots.size() - 1;
  for (std::size_t i = question.hash & mask;; i = (i + 1) & mask) {
    const std::uint32_t entry = m_slots[i].load(std::memory_order_acquire);
    if (entry == 0) return nullptr;
    const Answer& answer = m_answers[entry - 1];
    if (answer.Answers(question)) return &answer.fields;
  }
}

bool FieldAnswers::Enter(const PathQuestion& question, const CVornFieldList& fields) {
  if (m_claimed.load(std::memory_order_relaxed) >= m_answers.size()) return false;
  const std::size_t index = m_claimed.fetch_add(1, std::memory_order_relaxed);
  if (index >= m_answers.size()) return false;
  Answer& answer = m_answers[index];
  answer.hash = question.hash;
  answer.fileType = question.fileType;
  answer.byAttribute = question.attribute != nullptr;
  if (question.attribute != nullptr) answer.attribute = *question.attribute;
  answer.path = question.path;
  answer.fields = fields;

  // The release of the swap publishes the answer written above.
  const std::size_t mask = m_slots.size() - 1;
  const auto mark = static_cast<std::uint32_t>(index + 1);
  for (std::size_t i = question.hash & mask;; i = (i + 1) & mask) {
    std::uint32_t entry = 0;
    if (m_slots[i].compare_exchange_strong(entry, mark, std::memory_order_acq_rel, std::memory_order_acquire)) {
      return true;
    }
    // Entered meanwhile by another thread: its answer is the same one.
    if (m_answers[entry - 1].Answers(question)) return true;
  }
}

CVornField* FieldAnswers::FieldNamed(std::string_view name) const {
  auto found = m_names.find(name);
  return found == m_names.end() ? nullptr : found->second;
}

// Sequentially consistent on both sides: a reader counts itself before it
// looks at m_current, a publisher replaces m_current before it looks at the
// count, so a count of one (the publisher) means that nobody can hold an
// older table.
FieldAnswerTables::Reading::Reading(FieldAnswerTables& tables) : m_tables(tables) { m_tables.m_readers.fetch_add(1); }

FieldAnswerTables::Reading::~Reading() { m_tables.m_readers.fetch_sub(1); }

FieldAnswers& FieldAnswerTables::Current(std::uint64_t revision, const FieldAnswers* full,
                                         const std::unique_ptr<CVornField>* fields) {
  auto serves = [&](const FieldAnswers* table) {
    return table != nullptr && table->GetRevision() == revision && table != full;
  };
  if (FieldAnswers* table = m_current.load(); serves(table)) return *table;

  std::lock_guard<std::mutex> lock(m_publishing);
  FieldAnswers* table = m_current.load();
  if (serves(table)) return *table;  // put in place by another thread meanwhile
  const std::size_t capacity =
      table != nullptr && table == full ? std::min(2 * table->GetCapacity(), kMaxAnswers) : kFirstAnswers;
  m_tables.push_back(std::make_unique<FieldAnswers>(revision, capacity, fields));
  m_current.store(m_tables.back().get());
  if (m_readers.load() == 1) m_tables.erase(m_tables.begin(), m_tables.end() - 1);
  return *m_tables.back();
}

}  // namespace vorn::fields
