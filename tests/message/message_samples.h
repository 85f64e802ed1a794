/*
 * Gives message tests two separate ways to state what is on the wire: filled message objects, and
 * byte strings put together from tags and little-endian integers. A byte fixture starts with
 * Header and appends TextField and NumberField pieces in the order the message reads them.
 * SampleMessages builds its whole list anew on each call, using SampleDefinition for both types
 * that class serves, and SampleOfType takes one message out of such a list.
 */
#pragma once
// One filled message of every type that is sent, and hand-spelt wire pieces
// for byte fixtures (written from the layout, not with the codec).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "message/db_definition.h"
#include "message/db_list.h"
#include "message/orvex_config_message.h"
#include "message/replies.h"
#include "message/requests.h"
#include "message/update_outcomes.h"

namespace message_test {

using namespace vorn::message;

// A 32-bit little-endian integer's 4 bytes.
inline std::string Le32(int32_t value) {
  // Shifting the unsigned copy keeps negative values well defined: -1 gives FF FF FF FF, and 8932
  // (0x22E4) gives E4 22 00 00.
  const auto bits = static_cast<uint32_t>(value);
  // The braces list single characters, so zero bytes are kept and the length is always 4.
  return {static_cast<char>(bits & 0xFF), static_cast<char>((bits >> 8) & 0xFF), static_cast<char>((bits >> 16) & 0xFF),
          static_cast<char>((bits >> 24) & 0xFF)};
}
// With a four-letter code this is 12 bytes. The count is written as given, so it must be kept in
// step with the fields appended after it.
inline std::string Header(std::string_view code, int32_t count, int32_t revision) {
  return std::string(code) + Le32(count) + Le32(revision);
}
// The length counts bytes and no terminator follows; an empty text still writes its tag and a zero
// length.
inline std::string TextField(std::string_view tag, std::string_view text) {
  return std::string(tag) + Le32(static_cast<int32_t>(text.size())) + std::string(text);
}
inline std::string NumberField(std::string_view tag, int32_t value) { return std::string(tag) + Le32(value); }

// Bytes from a hex text; blanks are skipped.
inline std::string FromHex(std::string_view hex) {
  std::string bytes;
  int high = -1;
  for (char c : hex) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    // Skipping leaves a waiting high digit in place, so "4 1" still gives the one byte 0x41.
    if (digit < 0) continue;
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<char>(high * 16 + digit));
      high = -1;
    }
  }
  return bytes;
}

inline std::unique_ptr<CDBDefinitionType> SampleDefinition(int32_t type) {
  auto definition = std::make_unique<CDBDefinitionType>(type);
  ProjectDefinition& v = definition->Values();
  v.name = "Manual pages";
  v.rootUrl = "http://127.0.0.1:8930/docs/index.html";
  v.depthHint = 2;
  v.scheduleUnit = SCHEDULE_UNIT_DAILY;
  v.time = 1700000000;
  v.span = 8 * 3600;
  v.mask = 0x1F;
  v.robots = 1;
  v.user = "reader";
  // The escape ends at "s", which is no hex digit. The lone byte E4 is not valid UTF-8, so this
  // text checks that bytes pass through unchanged.
  v.password = "p\xE4ss";
  v.exclude = "*.pdf;*.zip";
  v.include = "*.html";
  v.subtreeOnly = 1;
  v.maxFiles = 5000;
  v.maxMinutes = -1;
  v.updateNow = 1;
  v.retries = 3;
  v.minDiskLeft = 100;
  v.depth = 5;
  // The largest 32-bit value, FF FF FF 7F on the wire.
  v.maxMegabytes = 2147483647;
  definition->AddField(-1, "Title", "*<title>*");
  definition->AddField(-1, "Body", "*<body>*");
  return definition;
}

// One message of each type 0-24 but LOOK (which is never sent), and of this
// server's own 26-27, each with values in every field.
inline std::vector<std::unique_ptr<CVornAbstractTypeTransaction>> SampleMessages() {
  // The order matters: the damage test picks samples by index from a fixed seed, so a new or moved
  // entry changes which cases it runs.
  std::vector<std::unique_ptr<CVornAbstractTypeTransaction>> all;
  all.push_back(std::make_unique<CVornLGINTransaction>("admin", "secret"));
  all.push_back(std::make_unique<CVornLGUTTransaction>());
  all.push_back(std::make_unique<CVornEXSTTransaction>());
  all.push_back(std::make_unique<CVornACTVTransaction>());
  all.push_back(std::make_unique<CVornINFOTransaction>("Manual pages"));
  all.push_back(SampleDefinition(MSG_ADDB));
  all.push_back(std::make_unique<CVornCHNGTransaction>("Manual pages", CHNG_REMOVE));
  all.push_back(std::make_unique<CVornSCHEDTransaction>("Manual pages", 1234567));
  all.push_back(std::make_unique<CVornRSTRTransaction>(30));
  all.push_back(std::make_unique<CVornCPRTTransaction>(8932));
  all.push_back(std::make_unique<CVornCHPWTransaction>("new secret"));
  all.push_back(std::make_unique<CVornINFSTransaction>("Manual pages"));
  all.push_back(std::make_unique<CVornGCFGTransaction>());
  auto config = std::make_unique<CVornOrvexConfig>();
  config->Values() = OrvexConfigValues{4, 10, 8932, 24, 8931, 3};
  config->AddTask({"N/A", "Main Thread", 3725});
  config->AddTask({"Manual pages", "Spidering", 12});
  all.push_back(std::move(config));
  all.push_back(std::make_unique<CVornGURLTransaction>("Manual pages", GURL_SEARCH_PAGE));
  all.push_back(std::make_unique<CVornLGINReply>(MSG_LIOK, "welcome"));
  all.push_back(std::make_unique<CVornLGINReply>(MSG_LIDN, ""));
  all.push_back(std::make_unique<CVornLGINReply>(MSG_LIIU, "busy"));
  auto list = std::make_unique<CVornDBList>(2);
  // The second value packs a number above a flag in bit 0: here 1 with the flag set gives 3, and
  // in the next row 5 without it gives 10.
  list->AddRow({"Manual pages", (1 << 1) | 1, 1700000000, 1700086400});
  list->AddRow({"News", 5 << 1, 0, 0});
  all.push_back(std::move(list));
  all.push_back(SampleDefinition(MSG_INFR));
  all.push_back(std::make_unique<CVornDBSCTransaction>("Manual pages", ProjectStatisticsCounts{120, 45, 3, 2, 7, 0}));
  all.push_back(std::make_unique<CVornOKReply>());
  all.push_back(std::make_unique<CVornWRNGReply>(10));
  all.push_back(std::make_unique<CVornGURLReply>("http://127.0.0.1/Manual%20pages/Manual%20pages.html"));
  all.push_back(std::make_unique<CVornOUTCTransaction>());
  auto outcomes = std::make_unique<CVornOutcomeList>();
  outcomes->AddRow({"Manual pages", "failed 1700000000 the site could not be reached (refused)"});
  outcomes->AddRow({"News", "loss 1700000100 1 of the 41 addresses tried could not be fetched"});
  all.push_back(std::move(outcomes));
  return all;
}

inline std::unique_ptr<CVornAbstractTypeTransaction> SampleOfType(int32_t type) {
  for (auto& message : SampleMessages()) {
    // The element is a reference into the temporary list, so the move must be explicit; the
    // message then outlives the list.
    if (message->GetType() == type) return std::move(message);
  }
  // Reached for a type the list lacks, such as LOOK, so callers must expect null.
  return nullptr;
}

}  // namespace message_test
