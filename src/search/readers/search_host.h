#pragma once
// What the search library needs of the program it runs in. The library has
// no thread and no list of databases of its own: every query node, result
// list and reader carries a 16-bit database number and asks the host for the
// open database behind it. The search server implements this interface (its
// application object); tests install a small fixture host.
//
// Install the host once, before any search object is made, and keep it alive
// until the last one is gone. All operations may be called from any query
// thread at the same time.
#include <cstdint>
#include <string>
#include <vector>

namespace vorn::search {

class CVornDatabase;
class CVornSearch;
class CVornSearchWildcard;

// The number that stands for "no database" (and, given to a constructor, for
// the host's current database).
inline constexpr int16_t VORN_NO_DATABASE = -1;

class CVornSearchHost {
 public:
  virtual ~CVornSearchHost() = default;

  // The open database kept under `number`, or null for -1 (0xFFFF) or a
  // number with no open textbase. The host looks it up under its own lock;
  // the object stays valid while a query of that database is active (the
  // host does not delete a database with active queries).
  virtual CVornDatabase* GetDatabase(int16_t number) = 0;
  // The number an object made with database -1 takes. The search server has
  // no current database and answers -1.
  virtual int16_t GetCurrentDatabase() { return VORN_NO_DATABASE; }
  // Non-zero when the expansions of a wildcard term have been chosen (the
  // term is then evaluated over them); 0 makes the term evaluate to an empty
  // list. The server answers 1.
  virtual int ChooseExpansions(CVornSearchWildcard* node) {
    (void)node;
    return 1;
  }
  // A name for a new temporary file (CVornFileTemp, results/temp_files.h).
  // The server answers an empty name: the library then makes its own spill
  // files in its spill folder.
  virtual std::string NewTempFileName() { return {}; }
};

// The installed host; null when none is installed (every look-up then finds
// no database).
CVornSearchHost* GetVornSearchHost();
// Installs (or, with null, removes) the host. Not meant to race with
// searches: install before, remove after.
void SetVornSearchHost(CVornSearchHost* host);

// Through the installed host: the database of a number, -1 resolving to the
// host's current database first. Null when there is none.
CVornDatabase* VornGetDatabase(int16_t number);
// -1 resolved to the host's current database; other numbers unchanged.
int16_t VornResolveDatabaseNumber(int16_t number);

// The server's builder of the wildcard-expansion page. The query tree sets
// the current field number before it reports each term.
class COutputBuilder {
 public:
  virtual ~COutputBuilder() = default;
  // A term is reported: (1, the wildcard node) for a term with expansions,
  // (0, null) for a term without.
  virtual void AddExpansions(int hasExpansions, CVornSearch* node) = 0;
  // The expansions of the term just reported: their number, the words, and
  // the field number.
  virtual void CountTerm(int count, const std::vector<std::string>& expansions, int field) = 0;

  uint8_t m_field = 0;  // current field number
};

}  // namespace vorn::search
