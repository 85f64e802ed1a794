#pragma once
// One open textbase as the server keeps it: the search library's database
// and the server's own state around it (its slot, the closing, busy and
// waiting-for-update flags, and the count of active queries).
//
// Ownership: the project manager's array of open textbases holds a shared
// pointer, and so does every query while it runs (QueryLease), so an unload
// or a reload can never free or reuse a database under a running query.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace vorn::search {
class CVornDatabase;
}  // namespace vorn::search

namespace vorn::tarvind {

// Slot number of a database that has none.
inline constexpr int16_t kNoSlot = -1;

class ServerDatabase {
 public:
  // Takes an opened database; `database` may be null (tests stand in for
  // the search library with one).
  ServerDatabase(std::string indexName, std::unique_ptr<search::CVornDatabase> database);
  virtual ~ServerDatabase();
  ServerDatabase(const ServerDatabase&) = delete;
  ServerDatabase& operator=(const ServerDatabase&) = delete;

  // Runs once after the database has its slot: the search library's steps
  // after opening (the number, the TREENOS, header and document readers, the
  // document handlers).
  virtual void PostOpen(int16_t slot);

  search::CVornDatabase* Get() const { return m_database.get(); }
  const std::string& GetIndexName() const { return m_indexName; }

  int16_t GetSlot() const { return m_slot.load(); }
  void SetSlot(int16_t slot) { m_slot.store(slot); }

  // Set when the project is stopped: no new query may begin.
  bool IsClosing() const { return m_closing.load(); }
  void SetClosing(bool on) { m_closing.store(on); }
  // Set while the project waits for its update.
  bool IsWaitingForUpdate() const { return m_waitingForUpdate.load(); }
  void SetWaitingForUpdate(bool on) { m_waitingForUpdate.store(on); }
  // A busy database refuses to be unloaded.
  bool IsBusy() const { return m_busy.load(); }
  void SetBusy(bool on) { m_busy.store(on); }

  // Active queries: raised by the project manager when a query begins
  // (under its locks) and lowered when the query's lease ends.
  int GetActiveQueries() const { return m_activeQueries.load(); }
  void AddQuery() { m_activeQueries.fetch_add(1); }
  void EndQuery() { m_activeQueries.fetch_sub(1); }

 private:
  std::string m_indexName;
  std::unique_ptr<search::CVornDatabase> m_database;
  std::atomic<int16_t> m_slot{kNoSlot};
  std::atomic<bool> m_closing{false};
  std::atomic<bool> m_waitingForUpdate{false};
  std::atomic<bool> m_busy{false};
  std::atomic<int> m_activeQueries{0};
};

// One running query's hold on its database: keeps it alive and counted as
// active until the lease ends (destruction or Release). Move-only.
class QueryLease {
 public:
  QueryLease() = default;
  explicit QueryLease(std::shared_ptr<ServerDatabase> database);  // the count is already raised
  ~QueryLease() { Release(); }
  QueryLease(QueryLease&& other) noexcept = default;
  QueryLease& operator=(QueryLease&& other) noexcept;
  QueryLease(const QueryLease&) = delete;
  QueryLease& operator=(const QueryLease&) = delete;

  void Release();
  explicit operator bool() const { return m_database != nullptr; }
  ServerDatabase* operator->() const { return m_database.get(); }
  ServerDatabase& operator*() const { return *m_database; }
  const std::shared_ptr<ServerDatabase>& Get() const { return m_database; }

 private:
  std::shared_ptr<ServerDatabase> m_database;
};

// Opens the textbase of a project through the search library; null when
// the library reports a failure (its messages are in the project's log).
std::unique_ptr<ServerDatabase> OpenSearchDatabase(const std::string& cfgPath);

}  // namespace vorn::tarvind
