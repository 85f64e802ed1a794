#include "support/util/reader_writer_lock.h"

// Out of line so that every library and program uses the one copy built
// into libvornsupport.so. std::shared_mutex gives the exclusion the class
// promises outright: a writer is admitted only when no reader holds the
// lock, and no reader while a writer does.

void ReaderWriterLock::ReadLock() { m_mutex.lock_shared(); }
void ReaderWriterLock::ReadUnlock() { m_mutex.unlock_shared(); }
void ReaderWriterLock::WriteLock() { m_mutex.lock(); }
void ReaderWriterLock::WriteUnlock() { m_mutex.unlock(); }
bool ReaderWriterLock::TryReadLock() { return m_mutex.try_lock_shared(); }
bool ReaderWriterLock::TryWriteLock() { return m_mutex.try_lock(); }
