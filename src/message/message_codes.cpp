#include "message/message_codes.h"

namespace vorn::message {
namespace {

struct TypeFacts {
  int32_t revision;
  int32_t headerCount;
};

// Indexed by type. ADDB and INFR carry the same fields under different
// revisions; the peers compare revisions per code, so they stay as they are.
constexpr TypeFacts kFacts[MSG_NONE] = {
    {5, 2},   // LGIN
    {3, 1},   // LGUT: says one field, sends none
    {3, 0},   // EXST
    {3, 0},   // ACTV
    {3, 1},   // INFO
    {11, 21}, // ADDB
    {5, 2},   // CHNG
    {3, 2},   // SCHD
    {4, 1},   // RSTR
    {3, 1},   // CPRT
    {3, 1},   // CHPW
    {3, 1},   // INFS
    {3, 0},   // GCFG
    {6, 7},   // NCFG
    {4, 2},   // GURL
    {5, 1},   // LIOK
    {5, 1},   // LIDN
    {5, 1},   // LIIU
    {0, 0},   // LOOK: never encoded
    {6, 1},   // DBLS
    {3, 21},  // INFR
    {3, 7},   // DBSC
    {5, 0},   // OKAY
    {5, 1},   // WRNG
    {2, 1},   // URLR
};

// OUTC and OUTL: revision 1; OUTC sends no field, OUTL one list.
constexpr TypeFacts kOwnFacts[2] = {{1, 0}, {1, 1}};

bool Known(int32_t type) { return type >= 0 && type < MSG_NONE; }
bool Own(int32_t type) { return type == MSG_OUTC || type == MSG_OUTL; }
const TypeFacts* FactsOf(int32_t type) {
  if (Known(type)) return &kFacts[type];
  return Own(type) ? &kOwnFacts[type - MSG_OUTC] : nullptr;
}

}  // namespace

int32_t TypeOfCode(std::string_view code) {
  for (const MessageCode& row : kCodeTable) {
    if (code == std::string_view(row.code, 4)) return row.type;
  }
  for (const MessageCode& row : kOwnCodes) {
    if (code == std::string_view(row.code, 4)) return row.type;
  }
  return MSG_NONE;
}

std::string_view CodeOfType(int32_t type) {
  if (Known(type)) return std::string_view(kCodeTable[type].code, 4);
  return Own(type) ? std::string_view(kOwnCodes[type - MSG_OUTC].code, 4) : std::string_view();
}

int32_t RevisionOfType(int32_t type) {
  const TypeFacts* facts = FactsOf(type);
  return facts != nullptr ? facts->revision : 0;
}

int32_t HeaderFieldCount(int32_t type) {
  const TypeFacts* facts = FactsOf(type);
  return facts != nullptr ? facts->headerCount : 0;
}

}  // namespace vorn::message
