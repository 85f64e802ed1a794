#pragma once
// The code table of the administration protocol: the four-letter code, the
// revision and the header's field count of each message type. The table is
// constant, so there is nothing to register at start-up and every thread may
// read it.
#include <cstdint>
#include <string_view>

#include "message/message_types.h"

namespace vorn::message {

struct MessageCode {
  char code[5];          // four capital letters and a terminating zero byte
  int32_t type;          // VornMessageType
};

// The wire's code table: 26 rows, the last repeating NCFG.
inline constexpr MessageCode kCodeTable[26] = {
    {"LGIN", MSG_LGIN}, {"LGUT", MSG_LGUT}, {"EXST", MSG_EXST}, {"ACTV", MSG_ACTV}, {"INFO", MSG_INFO},
    {"ADDB", MSG_ADDB}, {"CHNG", MSG_CHNG}, {"SCHD", MSG_SCHD}, {"RSTR", MSG_RSTR}, {"CPRT", MSG_CPRT},
    {"CHPW", MSG_CHPW}, {"INFS", MSG_INFS}, {"GCFG", MSG_GCFG}, {"NCFG", MSG_NCFG}, {"GURL", MSG_GURL},
    {"LIOK", MSG_LIOK}, {"LIDN", MSG_LIDN}, {"LIIU", MSG_LIIU}, {"LOOK", MSG_LOOK}, {"DBLS", MSG_DBLS},
    {"INFR", MSG_INFR}, {"DBSC", MSG_DBSC}, {"OKAY", MSG_OKAY}, {"WRNG", MSG_WRNG}, {"URLR", MSG_URLR},
    {"NCFG", MSG_NCFG},
};

// This server's own codes, outside the wire's table (message_types.h).
inline constexpr MessageCode kOwnCodes[2] = {{"OUTC", MSG_OUTC}, {"OUTL", MSG_OUTL}};

// The message type of a code; MSG_NONE for a code not in either table.
int32_t TypeOfCode(std::string_view code);
// The code of a type 0-24 or 26-27; empty for any other.
std::string_view CodeOfType(int32_t type);
// The revision this program speaks for a type (0 for LOOK, which is never
// encoded, and for types outside 0-24 and 26-27). A received header with any other
// revision is answered "versions conflict".
int32_t RevisionOfType(int32_t type);
// The field count written into the header (LGUT says 1 and sends no field;
// a list counts as one field).
int32_t HeaderFieldCount(int32_t type);

}  // namespace vorn::message
