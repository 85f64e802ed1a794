// The administration messages on the wire: pinned bytes, round trips of
// every type, revisions, tags, numbers and damaged lengths.
#include <gtest/gtest.h>

#include <limits>
#include <typeinfo>

#include "message/field_codec.h"
#include "message/message_codes.h"
#include "message/transaction.h"
#include "message/update_outcomes.h"
#include "message/warning_text.h"
#include "message_samples.h"

namespace {

using namespace vorn::message;

using namespace message_test;
using vorn::message::DecodeMessage;
using vorn::message::DecodeStatus;
using vorn::message::EncodeMessage;

std::string Encode(const CVornAbstractTypeTransaction& message) { return EncodeMessage(message); }

// Decodes bytes that must be one whole message; its object.
std::unique_ptr<CVornAbstractTypeTransaction> DecodeWhole(const std::string& bytes) {
  // EXPECT and not ASSERT is used here because ASSERT can leave only a function that returns void.
  // After a failure the object may therefore be null, which DecodeAs and the callers check.
  auto decoded = DecodeMessage(bytes);
  EXPECT_EQ(decoded.status, DecodeStatus::kComplete);
  EXPECT_EQ(decoded.size, bytes.size());
  return std::move(decoded.message);
}

// Decodes one whole message and hands it over as a T. If the object is of another class, the test
// is marked failed, the object is destroyed with its owner and null comes back, so callers assert
// on the result before using it.
template <class T>
std::unique_ptr<T> DecodeAs(const std::string& bytes) {
  auto message = DecodeWhole(bytes);
  auto* typed = dynamic_cast<T*>(message.get());
  EXPECT_NE(typed, nullptr) << (message ? typeid(*message).name() : "no object");
  if (typed == nullptr) return nullptr;
  // Ownership moves to the returned pointer. Releasing after the cast has succeeded keeps a
  // mismatched object from leaking; leaving the release out would delete the object twice.
  message.release();
  return std::unique_ptr<T>(typed);
}

// The header is three groups of four bytes: the code in ASCII, the number of fields and the
// revision, both little-endian. EXST has no field and revision 3, and OKAY has revision 5.
TEST(MessageBytesTest, FieldlessRequestIsTwelveBytes) {
  EXPECT_EQ(Encode(CVornEXSTTransaction()), FromHex("45585354 00000000 03000000"));
  EXPECT_EQ(Encode(CVornEXSTTransaction(MSG_ACTV)), FromHex("41435456 00000000 03000000"));
  EXPECT_EQ(Encode(CVornEXSTTransaction(MSG_GCFG)), FromHex("47434647 00000000 03000000"));
  EXPECT_EQ(Encode(CVornOKReply()), FromHex("4F4B4159 00000000 05000000"));
}

// A number travels as decimal text behind a tag and a length: 12 bytes of header, 4 of tag, 4 of
// length and the two digits 31 30 make 22.
TEST(MessageBytesTest, WarningWithCodeTenIsTwentyTwoBytes) {
  const std::string bytes = Encode(CVornWRNGReply(10));
  EXPECT_EQ(bytes.size(), 22u);
  EXPECT_EQ(bytes, FromHex("57524E47 01000000 05000000 434F4445 02000000 3130"));
}

// The size adds up as 12 for the header, 8 + 5 for the name and 8 + 6 for the password.
TEST(MessageBytesTest, LoginForAdminIsThirtyNineBytes) {
  const std::string bytes = Encode(CVornLGINTransaction("admin", "secret"));
  EXPECT_EQ(bytes.size(), 39u);
  EXPECT_EQ(bytes, FromHex("4C47494E 02000000 05000000"
                           "4E414D45 05000000 61646D696E"
                           "50535744 06000000 736563726574"));
}

// The count of 1 in the header is not matched by any bytes after it. The decoder has to finish at
// 12 bytes; waiting for the announced field would hold up a logout for good.
TEST(MessageBytesTest, LogoutSaysOneFieldAndSendsNone) {
  EXPECT_EQ(Encode(CVornLGUTTransaction()), FromHex("4C475554 01000000 03000000"));
  auto decoded = DecodeMessage(FromHex("4C475554 01000000 03000000"));
  ASSERT_EQ(decoded.status, DecodeStatus::kComplete);
  EXPECT_EQ(decoded.size, 12u);
  EXPECT_NE(dynamic_cast<CVornLGUTTransaction*>(decoded.message.get()), nullptr);
}

TEST(MessageBytesTest, ProjectListWithOneRow) {
  const std::string fixture = FromHex(
      "44424C53 01000000 06000000"    // DBLS, one field, revision 6
      "6C444253 01000000"             // lDBS: one row
      "6C444246 04000000"             // lDBF: four fields
      "4E414D45 04000000 4E657773"    // NAME "News"
      "53544154 01000000 37"          // STAT "7": stopped, index ok
      "4C415354 0A000000 31373030303030303030"  // LAST "1700000000"
      "4E455854 01000000 30");        // NEXT "0"
  // Guards the hand-written bytes before they are compared: 12 of header, 8 for each of the two
  // counts, then 12, 9, 18 and 9 for the row's four fields.
  ASSERT_EQ(fixture.size(), 76u);
  CVornDBList list;
  // The lowest bit of the status says that the index is ok and the bits above it hold the state,
  // so state 3 with a good index gives 3 * 2 + 1 = 7.
  list.AddRow({"News", (3 << 1) | 1, 1700000000, 0});
  EXPECT_EQ(Encode(list), fixture);
  auto decoded = DecodeAs<CVornDBList>(fixture);
  ASSERT_NE(decoded, nullptr);
  ASSERT_EQ(decoded->GetRowCount(), 1);
  EXPECT_EQ(decoded->GetRow(0)->name, "News");
  EXPECT_EQ(decoded->GetRow(0)->status, 7);
  EXPECT_EQ(decoded->GetRow(0)->last, 1700000000);
  EXPECT_EQ(decoded->GetRow(0)->next, 0);
  // An index past the last row gives null, not an error.
  EXPECT_EQ(decoded->GetRow(1), nullptr);
}

// The last update's outcome travels apart from the project list: OUTC asks
// for it, OUTL answers; DBLS carries the status number alone.
TEST(MessageBytesTest, TheLastUpdatesOutcomeTravelsInItsOwnList) {
  EXPECT_EQ(Encode(CVornOUTCTransaction()), FromHex("4F555443 00000000 01000000"));  // OUTC, no field, revision 1
  const std::string fixture = FromHex(
      "4F55544C 01000000 01000000"    // OUTL, one field, revision 1
      "6C4F5554 01000000"             // lOUT: one row
      "6C444246 02000000"             // lDBF: two fields
      "4E414D45 04000000 4E657773"    // NAME "News"
      "4E4F5445 13000000 6661696C6564 2031373030303030303130 20 78");  // NOTE "failed 1700000010 x"
  CVornOutcomeList list;
  list.AddRow({"News", "failed 1700000010 x"});
  EXPECT_EQ(Encode(list), fixture);
  auto decoded = DecodeAs<CVornOutcomeList>(fixture);
  ASSERT_NE(decoded, nullptr);
  ASSERT_EQ(decoded->Rows().size(), 1u);
  EXPECT_EQ(decoded->NoteOf("News"), "failed 1700000010 x");
  // A project without a row gives an empty text, the same answer as a row whose note is empty.
  EXPECT_EQ(decoded->NoteOf("Other"), "");
  EXPECT_EQ(Encode(*decoded), fixture);
  // A row sends the number alone.
  CVornDBList projects;
  // Here the bare number 3 is sent as the text 3, with nothing of the outcome added to it.
  projects.AddRow({"News", 3, 0, 0});
  EXPECT_EQ(Encode(projects), Header("DBLS", 1, 6) + NumberField("lDBS", 1) + NumberField("lDBF", 4) +
                                  TextField("NAME", "News") + TextField("STAT", "3") + TextField("LAST", "0") +
                                  TextField("NEXT", "0"));

  // Notes read back, and texts that are no note.
  struct Case {
    // A note is a kind word, a time and free text, parted by single blanks. Only the first two
    // blanks divide it: failed 5 a b gives the time 5 and the text a b.
    std::string note;
    UpdateNote::Kind kind;
    int64_t when;
    std::string text;
  };
  const Case cases[] = {
      {"failed 1700000010 x", UpdateNote::kFailed, 1700000010, "x"},
      {"limit 1700000000 Max Files (3000) reached; 12 address(es) found were not downloaded", UpdateNote::kAtLimit,
       1700000000, "Max Files (3000) reached; 12 address(es) found were not downloaded"},
      {"loss 5 2 of the 41 addresses tried could not be fetched", UpdateNote::kLoss, 5,
       "2 of the 41 addresses tried could not be fetched"},
      {"failed 5 a b", UpdateNote::kFailed, 5, "a b"},
      {"somethingelse 5 x", UpdateNote::kNone, 0, ""},
      {"", UpdateNote::kNone, 0, ""},
  };
  // An unknown kind word discards the rest of the note as well: somethingelse 5 x gives kNone with
  // time 0 and no text, just like an empty note.
  for (const Case& c : cases) {
    const UpdateNote note = ParseUpdateNote(c.note);
    EXPECT_EQ(note.kind, c.kind) << c.note;
    EXPECT_EQ(note.when, c.when) << c.note;
    EXPECT_EQ(note.text, c.text) << c.note;
  }
}

// A STAT text with more after the number (as an earlier server of ours
// sent it) still reads as its leading number.
TEST(MessageBytesTest, AStatusTextReadsAsItsLeadingNumber) {
  const std::pair<std::string, int32_t> cases[] = {
      {"7", 7}, {"3 failed 1700000010 x", 3}, {"-3", -3}, {"7x", 7}, {"", 0}};
  for (const auto& [stat, status] : cases) {
    // LAST and NEXT follow the odd STAT text to show that its full length is passed over. If
    // reading stopped at the digits, the next tag would be looked for in the middle of the text.
    const std::string bytes = Header("DBLS", 1, 6) + NumberField("lDBS", 1) + NumberField("lDBF", 4) +
                              TextField("NAME", "P") + TextField("STAT", stat) + TextField("LAST", "1") +
                              TextField("NEXT", "2");
    auto read = DecodeAs<CVornDBList>(bytes);
    ASSERT_NE(read, nullptr) << stat;
    ASSERT_EQ(read->GetRowCount(), 1);
    EXPECT_EQ(read->GetRow(0)->status, status) << stat;
    EXPECT_EQ(read->GetRow(0)->last, 1) << stat;
    EXPECT_EQ(read->GetRow(0)->next, 2) << stat;
  }
}

TEST(MessageBytesTest, EmptyListsHaveACountOfZeroAndNoRow) {
  // An empty list still sends its tag and a count of 0, and no lDBF follows because that one opens
  // each row.
  EXPECT_EQ(Encode(CVornDBList()), Header("DBLS", 1, 6) + NumberField("lDBS", 0));
  const std::string definition = Encode(CDBDefinitionType(MSG_ADDB));
  // The field list is the last part of a definition, so its 4 bytes of tag and 4 of count are the
  // final 8.
  EXPECT_EQ(definition.substr(definition.size() - 8), NumberField("lFLD", 0));
}

TEST(MessageBytesTest, DefinitionWithTwoFields) {
  // The 21 of the header are the twenty texts below plus the list of search fields, which counts
  // as one whatever its length.
  std::string fixture = Header("ADDB", 21, 11);
  for (auto [tag, text] : std::vector<std::pair<std::string, std::string>>{
           {"DBNM", "Docs"}, {"URLN", "http://h/"}, {"DPTH", "0"},    {"SCHD", "MNTH"}, {"TIME", "0"},
           {"STIM", "3600"}, {"MASK", "4095"},      {"NTQT", "1"},    {"NAME", ""},     {"PSWD", ""},
           {"NRTR", ""},     {"ORTR", "*"},         {"STWN", "0"},    {"FLRS", "100"},  {"MINT", "60"},
           {"UPDT", "0"},    {"RTTM", "2"},         {"DSPC", "10"},   {"DDPT", "3"},    {"FLSN", "50"}}) {
    fixture += TextField(tag, text);
  }
  // Each row begins with its own lDBF, which gives the number of fields in that row, here FNAM and
  // FTAG.
  fixture += NumberField("lFLD", 2) + NumberField("lDBF", 2) + TextField("FNAM", "Title") +
             TextField("FTAG", "*<title>*") + NumberField("lDBF", 2) + TextField("FNAM", "Text") +
             TextField("FTAG", "*<p>*");
  // The sum is 12 for the header, 20 * 8 + 42 for the texts, 8 for the list count, and 38 and 33
  // for the two rows.
  ASSERT_EQ(fixture.size(), 293u);

  CDBDefinitionType definition(MSG_ADDB);
  // Members not set here go out too, as 0 or as an empty text, since a definition sends its fields
  // in a fixed order. Note that depth travels as DDPT; the DPTH of the fixture stays 0.
  ProjectDefinition& v = definition.Values();
  v.name = "Docs";
  v.rootUrl = "http://h/";
  v.scheduleUnit = SCHEDULE_UNIT_MONTHLY;
  v.span = 3600;
  v.mask = 4095;
  v.robots = 1;
  v.include = "*";
  v.maxFiles = 100;
  v.maxMinutes = 60;
  v.retries = 2;
  v.minDiskLeft = 10;
  v.depth = 3;
  v.maxMegabytes = 50;
  definition.AddField(0, "Text", "*<p>*");
  // Inserted at index 0 as well, which pushes Text to index 1, so Title comes first on the wire.
  definition.AddField(0, "Title", "*<title>*");
  EXPECT_EQ(Encode(definition), fixture);

  auto decoded = DecodeAs<CDBDefinitionType>(fixture);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->GetType(), MSG_ADDB);
  EXPECT_EQ(decoded->Values().scheduleUnit, SCHEDULE_UNIT_MONTHLY);
  EXPECT_EQ(decoded->Values().mask, 4095);
  std::string name, tag;
  ASSERT_EQ(decoded->GetField(1, name, tag), 1);
  EXPECT_EQ(name, "Text");
  EXPECT_EQ(tag, "*<p>*");
  EXPECT_EQ(Encode(*decoded), fixture);
}

TEST(MessageRoundTripTest, EveryTypeDecodesToItsClassAndEncodesTheSameBytes) {
  // One flag for each type number from 0 to MSG_OUTL. A type numbered above MSG_OUTL would need
  // this bound and the loop at the end raised, or it would index past the vector.
  std::vector<bool> seen(MSG_OUTL + 1, false);
  for (const auto& message : SampleMessages()) {
    SCOPED_TRACE(message->GetType());
    seen[static_cast<size_t>(message->GetType())] = true;
    const std::string bytes = Encode(*message);
    ASSERT_GE(bytes.size(), vorn::message::kHeaderSize);
    EXPECT_EQ(bytes.substr(0, 4), vorn::message::CodeOfType(message->GetType()));
    auto decoded = DecodeWhole(bytes);
    ASSERT_NE(decoded, nullptr);
    // Compares the exact classes. A dynamic_cast would also accept an object of a class derived
    // from the expected one.
    EXPECT_EQ(typeid(*decoded), typeid(*message));
    EXPECT_EQ(decoded->GetType(), message->GetType());
    // Encoding the decoded object again finds a field that was dropped or altered on reading
    // without naming each field here.
    EXPECT_EQ(Encode(*decoded), bytes);
  }
  // These two have no sample to send: LOOK encodes to nothing and NONE marks the absence of a
  // message. Any other type left out of SampleMessages fails in the loop below.
  seen[MSG_LOOK] = true;
  seen[MSG_NONE] = true;
  for (int32_t type = 0; type <= MSG_OUTL; ++type) EXPECT_TRUE(seen[static_cast<size_t>(type)]) << type;
}

TEST(MessageRoundTripTest, DecodedValuesAreTheSentOnes) {
  auto definition = DecodeAs<CDBDefinitionType>(Encode(*SampleDefinition(MSG_INFR)));
  ASSERT_NE(definition, nullptr);
  const ProjectDefinition& v = definition->Values();
  EXPECT_EQ(definition->GetType(), MSG_INFR);
  // The byte E4 is not valid UTF-8 in this place and must still arrive unchanged, so texts are
  // carried as plain bytes.
  EXPECT_EQ(v.password, "p\xE4ss");
  // A negative number and the largest int32 both survive the way through decimal text.
  EXPECT_EQ(v.maxMinutes, -1);
  EXPECT_EQ(v.maxMegabytes, 2147483647);
  EXPECT_EQ(v.scheduleUnit, SCHEDULE_UNIT_DAILY);
  EXPECT_EQ(v.time, 1700000000);
  EXPECT_EQ(definition->GetFieldCount(), 2);

  CVornOrvexConfig config;
  // The values are given by position: the fifth, 8931, is the query port and the sixth, 3, the log
  // level. Reordering the members of the struct would shift them without a compile error.
  config.Values() = OrvexConfigValues{4, 10, 8932, 24, 8931, 3};
  config.AddTask({"N/A", "Main Thread", 3725});
  auto decoded = DecodeAs<CVornOrvexConfig>(Encode(config));
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->Values().queryPort, 8931);
  EXPECT_EQ(decoded->Values().logLevel, 3);
  std::string name, activity;
  int32_t time = 0;
  ASSERT_EQ(decoded->GetTask(0, name, activity, time), 1);
  EXPECT_EQ(activity, "Main Thread");
  EXPECT_EQ(time, 3725);
  // GetTask returns 1 for a task it found and 0 for an index outside the list, a negative one
  // included.
  EXPECT_EQ(decoded->GetTask(1, name, activity, time), 0);
  EXPECT_EQ(decoded->GetTask(-1, name, activity, time), 0);

  auto change = DecodeAs<CVornCHNGTransaction>(Encode(CVornCHNGTransaction("two words", CHNG_UPDATE)));
  ASSERT_NE(change, nullptr);
  EXPECT_EQ(change->GetProjectName(), "two words");
  EXPECT_EQ(change->GetOperation(), CHNG_UPDATE);
}

// Counts the top-level fields a class visits (lists come last in every message).
class TopLevelCounter : public FieldVisitor {
 public:
  // Presents the visitor as a writer that never fails, so a visit walks over the message's values
  // as sending does.
  bool Reading() const override { return false; }
  bool Good() const override { return true; }
  // Fields inside a row belong to the list, which has been counted once already, so they add
  // nothing.
  void Text(const char*, std::string&) override { m_count += m_inRows ? 0 : 1; }
  void Number(const char*, int32_t&) override { m_count += m_inRows ? 0 : 1; }
  void ListHead(const char*, int32_t&) override { ++m_count; }
  // The flag is never cleared again, which is why a field placed after a list would go uncounted.
  // For a DBLS with one row, ListHead adds 1, this sets the flag and the row's fields add 0, which
  // gives the 1 of its header.
  void RowHead(int32_t) override { m_inRows = true; }
  int m_count = 0;
  bool m_inRows = false;
};

TEST(MessageCodeTableTest, HeaderCountsAreTheFieldsSentExceptForLogout) {
  for (const auto& message : SampleMessages()) {
    TopLevelCounter counter;
    message->VisitFields(counter);
    // LGUT visits no field but announces one in its header, so its expected count is given by
    // hand.
    const int32_t expected = message->GetType() == MSG_LGUT ? 1 : counter.m_count;
    EXPECT_EQ(vorn::message::HeaderFieldCount(message->GetType()), expected) << message->GetType();
  }
}

TEST(MessageCodeTableTest, CodesRevisionsAndTheRepeatedRow) {
  struct Row {
    const char* code;
    int32_t type, revision;
  };
  // Types and revisions are plain numbers instead of the MSG_ constants, because they go over the
  // wire or index tables: renumbering a constant would otherwise change both sides of the
  // comparison and pass.
  for (const Row& row : std::vector<Row>{{"LGIN", 0, 5},  {"LGUT", 1, 3},  {"EXST", 2, 3},  {"ACTV", 3, 3},
                                         {"INFO", 4, 3},  {"ADDB", 5, 11}, {"CHNG", 6, 5},  {"SCHD", 7, 3},
                                         {"RSTR", 8, 4},  {"CPRT", 9, 3},  {"CHPW", 10, 3}, {"INFS", 11, 3},
                                         {"GCFG", 12, 3}, {"NCFG", 13, 6}, {"GURL", 14, 4}, {"LIOK", 15, 5},
                                         {"LIDN", 16, 5}, {"LIIU", 17, 5}, {"DBLS", 19, 6}, {"INFR", 20, 3},
                                         {"DBSC", 21, 3}, {"OKAY", 22, 5}, {"WRNG", 23, 5}, {"URLR", 24, 2},
                                         {"OUTC", 26, 1}, {"OUTL", 27, 1}}) {
    EXPECT_EQ(vorn::message::TypeOfCode(row.code), row.type) << row.code;
    EXPECT_EQ(vorn::message::RevisionOfType(row.type), row.revision) << row.code;
  }
  EXPECT_EQ(vorn::message::TypeOfCode("LOOK"), MSG_LOOK);
  // This 25 is a position in the table, not a type. The entry there is a repeat of NCFG with the
  // type MSG_NCFG, while type 25 itself has no code, as checked below.
  EXPECT_EQ(std::string(vorn::message::kCodeTable[25].code), "NCFG");
  EXPECT_EQ(vorn::message::kCodeTable[25].type, MSG_NCFG);
  // Codes are matched with regard to case, and one that is not found gives MSG_NONE.
  EXPECT_EQ(vorn::message::TypeOfCode("lgin"), MSG_NONE);
  EXPECT_EQ(vorn::message::CodeOfType(25), "");
  EXPECT_EQ(vorn::message::CodeOfType(28), "");
  // Numbers without a code, below the range or above it, give an empty text and do not read
  // outside the table.
  EXPECT_EQ(vorn::message::CodeOfType(-1), "");
}

TEST(MessageRevisionTest, AnyOtherRevisionDecodesToVersionsConflictOfTheSameLength) {
  for (const auto& message : SampleMessages()) {
    std::string bytes = Encode(*message);
    // Too low, one too high and negative: each type takes just its own revision, with no allowance
    // for older or newer ones.
    for (int32_t revision : {0, vorn::message::RevisionOfType(message->GetType()) + 1, -1}) {
      // The revision is the third group of the header, bytes 8 to 11. Its length does not change,
      // so the same buffer serves for the next value.
      bytes.replace(8, 4, Le32(revision));
      auto decoded = DecodeMessage(bytes);
      ASSERT_EQ(decoded.status, DecodeStatus::kComplete) << message->GetType();
      // The size still covers the whole message, fields included, so a receiver can pass over it
      // and find the start of the next one.
      EXPECT_EQ(decoded.size, bytes.size());
      // The result keeps the type that was sent, although its object is a warning. Code that picks
      // a class by this type has to check the object first.
      EXPECT_EQ(decoded.type, message->GetType());
      auto* warning = dynamic_cast<CVornWRNGReply*>(decoded.message.get());
      ASSERT_NE(warning, nullptr) << message->GetType();
      EXPECT_EQ(warning->GetCode(), WRNG_VERSIONS_CONFLICT);
    }
  }
}

TEST(MessageTagTest, AMissingFieldIsLeftEmptyAndTheNextIsReadInItsPlace) {
  // LGIN without NAME: PSWD is found where NAME was expected.
  auto login = DecodeAs<CVornLGINTransaction>(Header("LGIN", 2, 5) + TextField("PSWD", "secret"));
  ASSERT_NE(login, nullptr);
  EXPECT_EQ(login->GetName(), "");
  EXPECT_EQ(login->GetPassword(), "secret");
  // CHNG whose OPER is missing: the number reads as 0 and nothing more is taken.
  const std::string change = Header("CHNG", 2, 5) + TextField("DBNM", "Docs");
  // A second message follows directly. Its code stands where the OPER tag was expected and must be
  // left alone, so the size ends with the DBNM field and the 12 bytes of EXST remain for the next
  // decoding.
  auto decoded = DecodeMessage(change + Header("EXST", 0, 3));
  ASSERT_EQ(decoded.status, DecodeStatus::kComplete);
  EXPECT_EQ(decoded.size, change.size());
  auto* typed = dynamic_cast<CVornCHNGTransaction*>(decoded.message.get());
  ASSERT_NE(typed, nullptr);
  EXPECT_EQ(typed->GetProjectName(), "Docs");
  EXPECT_EQ(typed->GetOperation(), 0);
}

// Blanks in front and one sign are accepted, and reading stops at the first character that is no
// digit: 1 2 gives 1 and 12abc gives 12. Without any digit the result is 0. Values outside int32
// stop at its ends instead of wrapping round.
TEST(MessageNumberTest, LeadingDecimalOfTheTextSaturatingToInt32) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  const std::vector<std::pair<std::string, int32_t>> cases = {
      {"42", 42},          {"-7", -7},          {"+5", 5},           {"  12abc", 12},
      {"abc", 0},          {"", 0},             {"-", 0},            {"2147483647", kMax},
      {"2147483648", kMax}, {"-2147483648", kMin}, {"-2147483649", kMin}, {"99999999999999999999999", kMax},
      {"-99999999999999999999999", kMin}, {"0012", 12}, {"1 2", 1}};
  for (const auto& [text, value] : cases) {
    EXPECT_EQ(vorn::message::ParseLeadingNumber(text), value) << "'" << text << "'";
    // The same texts also go through a real message, which shows that the decoder uses this rule
    // for its number fields.
    auto port = DecodeAs<CVornCPRTTransaction>(Header("CPRT", 1, 3) + TextField("PORT", text));
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->GetPort(), value);
  }
}

// A level outside 1 to 4 is replaced by 1 while reading, without refusing the message: 0, 5 and -3
// all become 1, whereas 4 and 2 are kept.
TEST(MessageNumberTest, ConfigurationLogLevelOutsideOneToFourReadsAsOne) {
  for (const auto& [sent, read] : std::vector<std::pair<std::string, int32_t>>{
           {"0", 1}, {"5", 1}, {"-3", 1}, {"1", 1}, {"4", 4}, {"2", 2}}) {
    const std::string bytes = Header("NCFG", 7, 6) + TextField("SPDR", "1") + TextField("SRCH", "2") +
                              TextField("ADPT", "3") + TextField("DUMP", "4") + TextField("QRPT", "5") +
                              TextField("LGWD", sent) + NumberField("lFLD", 0);
    auto config = DecodeAs<CVornOrvexConfig>(bytes);
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->Values().logLevel, read) << sent;
    // The field just before the level keeps its value, so the correction touches the level alone.
    EXPECT_EQ(config->Values().queryPort, 5);
  }
  // A new object already starts with level 1, the same value that a level out of range is given.
  EXPECT_EQ(CVornOrvexConfig().Values().logLevel, 1);
  EXPECT_EQ(CVornOrvexConfig().Values().adminPort, 0);
}

TEST(MessageTextTest, AnEmptyTextIsATagAndALengthOfZero) {
  // The tag is followed by four zero bytes and no text. An empty text is sent and not left out,
  // which keeps the number of fields equal to the header's.
  EXPECT_EQ(Encode(CVornLGINReply(MSG_LIOK, "")), Header("LIOK", 1, 5) + FromHex("52535452 00000000"));
  EXPECT_EQ(Encode(CVornGURLTransaction("", GURL_LOG)), Header("GURL", 2, 4) + TextField("DBNM", "") + TextField("TURL", "2"));
}

TEST(MessageScheduleTest, AnUnknownUnitNameLeavesUnitAndTimeUnsetAndReadsOn) {
  CDBDefinitionType definition(MSG_ADDB);
  definition.Values().scheduleUnit = SCHEDULE_UNIT_DAILY;
  definition.Values().time = 99;
  definition.Values().depth = 7;
  std::string bytes = Encode(definition);
  const size_t at = bytes.find("DAIL");
  ASSERT_NE(at, std::string::npos);
  // The new name has four letters like the old one, so the length in front of it still holds and
  // the name is the single thing wrong.
  bytes.replace(at, 4, "WEEK");
  auto decoded = DecodeAs<CDBDefinitionType>(bytes);
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->Values().scheduleUnit, SCHEDULE_UNIT_NONE);
  // The 99 that was sent is not kept: a time has no meaning without its unit, so both are unset
  // together.
  EXPECT_EQ(decoded->Values().time, 0);
  // Depth comes after the schedule in the message; reading it right shows that the unknown name
  // did not end the decoding.
  EXPECT_EQ(decoded->Values().depth, 7);
  // The four units must survive the way to their names and back. A number without a name, such as
  // 9, is written as NONE.
  for (int32_t unit : {0, 1, 2, 3}) {
    int32_t back = -1;
    EXPECT_TRUE(ScheduleUnitFromName(ScheduleUnitName(unit), back));
    EXPECT_EQ(back, unit);
  }
  EXPECT_EQ(ScheduleUnitName(9), "NONE");
}

TEST(MessageLogoutReplyTest, LookIsNeverEncodedAndDecodesToNoObject) {
  EXPECT_EQ(Encode(CVornLGINReply(MSG_LOOK)), "");
  CVornTransaction built;
  // Build returns 0 when there is nothing to send, and the length stays 0.
  EXPECT_EQ(built.Build(CVornLGINReply(MSG_LOOK)), 0);
  EXPECT_EQ(built.GetLength(), 0);
  // The bytes are made by hand because the encoder gives none. Decoding reports a complete message
  // without an object, so kComplete alone does not allow the pointer to be used.
  auto decoded = DecodeMessage(Header("LOOK", 0, 0));
  EXPECT_EQ(decoded.status, DecodeStatus::kComplete);
  EXPECT_EQ(decoded.size, 12u);
  EXPECT_EQ(decoded.message, nullptr);
  CVornTransaction parsed(Header("LOOK", 0, 0));
  // Parse returns 0 here as it does for damaged bytes; the type is what tells a LOOK reply apart.
  EXPECT_EQ(parsed.Parse(), 0);
  EXPECT_EQ(parsed.GetType(), MSG_LOOK);
}

// None of these can be mended by more bytes. Answering kNeedMore would leave the receiver waiting
// for ever, or collecting up to two gigabytes for a false length, so they must be kInvalid at
// once.
TEST(MessageDamageTest, LengthsAndCountsThatCannotBeAreInvalidNotAWait) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"unknown code", Header("ABCD", 0, 3)},
      {"lower-case code", Header("exst", 0, 3)},
      {"negative text length", Header("INFO", 1, 3) + "DBNM" + Le32(-1)},
      {"most negative text length", Header("INFO", 1, 3) + "DBNM" + Le32(std::numeric_limits<int32_t>::min())},
      {"text longer than any message", Header("INFO", 1, 3) + "DBNM" + Le32(std::numeric_limits<int32_t>::max())},
      {"text just past the limit", Header("INFO", 1, 3) + "DBNM" + Le32(static_cast<int32_t>(vorn::message::kMaxMessageSize))},
      {"negative list count", Header("DBLS", 1, 6) + NumberField("lDBS", -1)},
      {"huge list count", Header("DBLS", 1, 6) + NumberField("lDBS", std::numeric_limits<int32_t>::max())},
      {"row count past the limit", Header("DBLS", 1, 6) + NumberField("lDBS", 1 << 17)},
  };
  for (const auto& [what, bytes] : cases) {
    EXPECT_EQ(DecodeMessage(bytes).status, DecodeStatus::kInvalid) << what;
    // Parse has no separate answer for damage: it returns 0 both for invalid bytes and for bytes
    // that stop short.
    CVornTransaction transaction(bytes);
    EXPECT_EQ(transaction.Parse(), 0) << what;
  }
}

TEST(MessageDamageTest, ShortBytesWaitAndAWholeBufferThatStopsShortParsesToNothing) {
  const std::string bytes = Encode(CVornCHNGTransaction("Docs", CHNG_STOP));
  // The cuts fall before the header, inside it, right after it, inside the first tag, between a
  // length and its text, and one byte before the end. At 14 half a tag is there, which must count
  // as not yet arrived and not as a missing field.
  for (size_t cut : {size_t{0}, size_t{5}, size_t{12}, size_t{14}, size_t{20}, bytes.size() - 1}) {
    EXPECT_EQ(DecodeMessage(bytes.substr(0, cut)).status, DecodeStatus::kNeedMore) << cut;
    CVornTransaction transaction(bytes.substr(0, cut));
    EXPECT_EQ(transaction.Parse(), 0) << cut;
  }
  CVornTransaction whole(bytes);
  ASSERT_EQ(whole.Parse(), 1);
  EXPECT_EQ(whole.GetType(), MSG_CHNG);
  auto taken = whole.TakeMessage();
  ASSERT_NE(dynamic_cast<CVornCHNGTransaction*>(taken.get()), nullptr);
  // TakeMessage gives the object away, so a second call finds nothing and returns null.
  EXPECT_EQ(whole.TakeMessage(), nullptr);
}

TEST(MessageTransactionTest, BuildGivesTheBufferAndLengthToSend) {
  CVornTransaction transaction;
  EXPECT_EQ(transaction.GetType(), MSG_NONE);
  ASSERT_EQ(transaction.Build(CVornWRNGReply(10)), 1);
  EXPECT_EQ(transaction.GetLength(), 22);
  // The length is passed explicitly since the header contains zero bytes, at which a string made
  // from the pointer alone would end.
  EXPECT_EQ(std::string(transaction.GetBuffer(), 22), Encode(CVornWRNGReply(10)));
  EXPECT_EQ(transaction.GetType(), MSG_WRNG);
}

TEST(MessageClassesTest, DefinitionFieldsInsertGetAndRemove) {
  CDBDefinitionType definition;
  // An index outside the list appends: -1 puts B into the empty list, 0 puts A before it and 99
  // adds C at the end, which gives A, B, C.
  definition.AddField(-1, "B", "b");
  definition.AddField(0, "A", "a");
  definition.AddField(99, "C", "c");
  std::string name, tag;
  ASSERT_EQ(definition.GetFieldCount(), 3);
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(definition.GetField(i, name, tag), 1);
    EXPECT_EQ(name, std::string(1, static_cast<char>('A' + i)));
  }
  EXPECT_EQ(definition.GetField(3, name, tag), 0);
  // The arguments are a first index and a count. Two fields from index 2 would run past the end,
  // so the call is refused as a whole and C is not removed.
  EXPECT_EQ(definition.RemoveFields(2, 2), -1);
  EXPECT_EQ(definition.RemoveFields(-1, 1), -1);
  EXPECT_EQ(definition.RemoveFields(1, -1), -1);
  EXPECT_EQ(definition.GetFieldCount(), 3);
  // Removes A and B and returns 0 for success, unlike GetField, where 0 means that there is no
  // such field.
  EXPECT_EQ(definition.RemoveFields(0, 2), 0);
  ASSERT_EQ(definition.GetField(0, name, tag), 1);
  EXPECT_EQ(name, "C");
  // The copy has its own values and fields: naming it leaves the name of the original empty.
  CDBDefinitionType copy(definition);
  copy.Values().name = "copy";
  EXPECT_EQ(copy.GetFieldCount(), 1);
  EXPECT_EQ(definition.Values().name, "");
}

// The texts are compared in full because administrators read them as they stand. Codes 11 and 13
// share one text, and numbers without an entry, such as 21 and -1, give Unknown error with the
// number. The limits of 30 retries and 122 fields are written into the texts, so a change of
// either limit has to be made there too.
TEST(WarningTextTest, CodesToTheAdministratorsTexts) {
  const std::vector<std::pair<int32_t, std::string>> cases = {
      {0, "Project has not been found"},
      {8, "Project cannot be created"},
      {10, "Versions conflict"},
      {11, "Unknown query"},
      {13, "Unknown query"},
      {14, "The project's web folder already exists and was not made by this server; choose another project name"},
      {15, "The Starting URL must be an http:// address of a web page or folder (such as "
           "http://www.example.com/docs/ or http://[::1]:8080/), with no blank, quote or bracket after its host; "
           "https:// sites are not crawled, and a folder path is not accepted"},
      {17, "Retries (RTTM) must be 1 to 30: each page is tried at least once"},
      {20, "Each search field needs a name of its own (in any case), other than References, All Fields and "
           "ResultListTitle, up to 122 fields; a field's name and tag path may not hold a line break or ], nor "
           "begin or end with a blank, a tab or a double quote"},
      {21, "Unknown error 21"},
      {-1, "Unknown error -1"},
  };
  for (const auto& [code, text] : cases) EXPECT_EQ(WarningCodeToText(code), text) << code;
}

}  // namespace
