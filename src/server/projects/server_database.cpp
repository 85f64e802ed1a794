/*
 * Wraps an opened search database with its slot and query count, and gives queries a lease on it.
 * OpenSearchDatabase builds the wrapper, PostOpen finishes the opening once a slot is known, and
 * each lease lowers the count it was given exactly once.
 */
#include "server/projects/server_database.h"

#include "search/readers/database.h"

namespace vorn::tarvind {

ServerDatabase::ServerDatabase(std::string indexName, std::unique_ptr<search::CVornDatabase> database)
    : m_indexName(std::move(indexName)), m_database(std::move(database)) {}

ServerDatabase::~ServerDatabase() = default;

void ServerDatabase::PostOpen(int16_t slot) {
  SetSlot(slot);
  if (!m_database) return;
  m_database->SetDatabaseNumber(slot);
  m_database->OpenTreeNosFile();
  m_database->OpenHeaderFile();
  m_database->OpenDocumentList();
  m_database->LoadTalkingHeads();
}

QueryLease::QueryLease(std::shared_ptr<ServerDatabase> database) : m_database(std::move(database)) {}

QueryLease& QueryLease::operator=(QueryLease&& other) noexcept {
  // Without this check, moving a lease onto itself would release its own database.
  if (this != &other) {
    Release();
    m_database = std::move(other.m_database);
  }
  return *this;
}

void QueryLease::Release() {
  // The count is lowered before the pointer is dropped, since this may be the last owner. An empty
  // or moved-from lease changes no count.
  if (m_database) m_database->EndQuery();
  m_database.reset();
}

std::unique_ptr<ServerDatabase> OpenSearchDatabase(const std::string& cfgPath) {
  auto database = std::make_unique<search::CVornDatabase>(cfgPath, 1);
  if (database->IsFailed()) return nullptr;
  std::string name = database->GetIndexName();
  return std::make_unique<ServerDatabase>(std::move(name), std::move(database));
}

}  // namespace vorn::tarvind
