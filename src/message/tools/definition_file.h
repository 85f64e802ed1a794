#pragma once
// The project-definition file that `vornadmin add` sends and `vornadmin
// info` prints: an INI file whose keys are the wire tags of the definition.
//
//   [Project]          DBNM (required), URLN, DPTH, SCHD (NONE, DAIL, MNTH or
//                      ONCE), TIME, STIM, MASK, NTQT, NAME, PSWD, NRTR, ORTR,
//                      STWN, FLRS, MINT, UPDT, RTTM, DSPC, DDPT, FLSN
//   [Field1] [Field2]  FNAM (field name), FTAG (tag path); numbered from 1
//                      without gaps
//
// Missing keys are empty or 0, but RTTM is 5. Numbers are decimal int32. Unknown sections
// and keys are errors, so that a misspelt key is not silently dropped.
#include <string>
#include <string_view>

#include "message/db_definition.h"

namespace vorn::vornadmin {

using vorn::message::CDBDefinitionType;

// A whole decimal int32 with an optional sign, nothing else (how the file
// and vornadmin's command line take numbers).
bool ParseWholeNumber(std::string_view text, int32_t& value);

// Fills `definition` (type ADDB) from the file's text. False with the reason
// in *error.
bool ReadDefinitionFile(std::string_view text, CDBDefinitionType& definition, std::string* error);

// The file's text for a definition, each key after a comment saying what it
// is. False when a value cannot be written on one line (it holds a line break).
bool WriteDefinitionFile(const CDBDefinitionType& definition, std::string& text, std::string* error);

}  // namespace vorn::vornadmin
