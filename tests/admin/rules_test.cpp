// The client's rules by tables: status texts and icons, the Stop/Start
// operation, project names, download limits, the update flag, ports, the
// refresh rate, log levels, durations and the WRNG texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "admin/logic/dialog_placement.h"
#include "admin/logic/help_pages.h"
#include "admin/logic/keypad.h"
#include "admin/logic/numbers.h"
#include "admin/logic/project_status.h"
#include "admin/logic/url_launch.h"
#include "admin/logic/wizard_rules.h"
#include "message/warning_text.h"
#include "support/util/url.h"

namespace {

using namespace vorn::brennick;

// Stats 0 to 11 come in pairs: half the number picks the text and icon, the lowest bit says
// whether the index is good. Stat 5, for example, is pair 2 with the bit set: "Running/Updating"
// with a good index. Stats outside that range have no text or icon, yet -1 still counts as a good
// index because its lowest bit is set.
TEST(ProjectStatus, TextIconAndOperationOfEachStat) {
  struct Case {
    int32_t stat;
    const char* text;
    StatusIcon icon;
    bool indexOk;
    // The numbers are those OperationDoneText takes: 1 stops the project and 0 starts it. Stats
    // that are neither running nor stopped also ask for a start.
    int32_t operation;  // what Stop/Start asks for
  };
  const Case cases[] = {
      {0, "No status", kIconNoStatus, false, 0},
      {1, "No status", kIconNoStatus, true, 0},
      {2, "Running", kIconRunning, false, 1},
      {3, "Running", kIconRunning, true, 1},
      {4, "Running/Updating", kIconRunningUpdating, false, 1},
      {5, "Running/Updating", kIconRunningUpdating, true, 1},
      {6, "Stopped", kIconStopped, false, 0},
      {7, "Stopped", kIconStopped, true, 0},
      {8, "Stopped/Updating", kIconStoppedUpdating, false, 0},
      {9, "Stopped/Updating", kIconStoppedUpdating, true, 0},
      {10, "Not indexed", kIconNotIndexed, false, 0},
      {11, "Not indexed", kIconNotIndexed, true, 0},
      {12, "", kIconNone, false, 0},
      {-1, "", kIconNone, true, 0},
  };
  // The stat is printed with a failure, since the same expected text stands in several rows.
  for (const Case& c : cases) {
    EXPECT_EQ(StatusText(c.stat), c.text) << c.stat;
    EXPECT_EQ(StatusIconOf(c.stat), c.icon) << c.stat;
    EXPECT_EQ(IndexOk(c.stat), c.indexOk) << c.stat;
    EXPECT_EQ(StopStartOperation(c.stat), c.operation) << c.stat;
  }
}

TEST(ProjectStatus, OperationTextsAndTimes) {
  EXPECT_EQ(OperationDoneText(0), "Project status was changed to running");
  EXPECT_EQ(OperationDoneText(1), "Project has been stopped");
  EXPECT_EQ(OperationDoneText(2), "Project has been queued for an update");
  EXPECT_EQ(OperationDoneText(3), "Project has been removed");
  // The first number past the known operations gets a general text.
  EXPECT_EQ(OperationDoneText(4), "Unknown status");
  // Zero stands for no update so far, not for the first second of 1970.
  EXPECT_EQ(UpdateTimeText(0), "Never");
  // The text is in local time, so the zone is fixed to get the same result on any machine. tzset
  // makes the C library take up the new value, which then stays in force for the rest of the
  // process.
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(UpdateTimeText(1700000000), "Tue Nov 14 22:13:20 2023");
}

// Checks the order of the tests as well as the rules: a name that is both illegal and taken is
// reported as taken.
TEST(WizardRules, ProjectNames) {
  // Taken names are matched without regard to case: both "mANUAL" and "news" collide with this
  // list.
  const std::vector<std::string> existing = {"Manual", "News"};
  // One rule, one text: the server's refusal of the name (WRNG 16).
  const std::string illegal = vorn::message::WarningCodeToText(vorn::message::WRNG_PROJECT_NAME);
  // Length and characters share one text, so the table cannot tell which of the two refused a
  // name. The second constant just marks the rows that are about length.
  const std::string tooLong = illegal;
  const std::string exists = "A project with this name already exists";
  struct Case {
    std::string name;
    std::string error;
  };
  const Case cases[] = {
      {"Intranet", ""},
      {std::string(50, 'a'), ""},
      {std::string(51, 'a'), tooLong},
      {"a.b", illegal},
      {"a\\b", illegal},
      {"a/b", illegal},
      {"a?b", illegal},
      {"a*b", illegal},
      {"a<b", illegal},
      {"a>b", illegal},
      {"a|b", illegal},
      {"_-~@$&()+= ok", ""},
      // The server's rule: what cannot stand in a URL's path as it is.
      {"bad name!", illegal},
      {"50%", illegal},
      {"x#1", illegal},
      {"a^b", illegal},
      {" lead", illegal},
      {"mANUAL", exists},
      {std::string(59, 'x') + ":", tooLong},       // the later test wins
      {"news", exists},
  };
  for (const Case& c : cases) EXPECT_EQ(ProjectNameError(c.name, existing), c.error) << c.name;
  // A 60-character name with ':' that also names a project: the name check wins.
  const std::string long60 = std::string(59, 'y') + ":";
  // The name is too long, holds a ':' and is in the list. All three tests would refuse it, and the
  // last one supplies the text.
  EXPECT_EQ(ProjectNameError(long60, {long60}), exists);
  // The limit is the server's: 50 bytes (25 letters "é" fit, 26 do not).
  std::string accents;
  // Each "é" takes two bytes in UTF-8, so 25 of them fill the 50 bytes exactly.
  for (int i = 0; i < 25; ++i) accents += "\xC3\xA9";
  EXPECT_EQ(ProjectNameError(accents, {}), "");
  // One plain letter more makes 51 bytes but only 26 characters, which shows that bytes are
  // counted.
  EXPECT_EQ(ProjectNameError(accents + "e", {}), tooLong);
}

// The order matters because the wizard's list is used by row number: Body is row 1 and Title row
// 2.
TEST(WizardRules, PredefinedFieldsInOrder) {
  std::string all;
  // Joins the whole table into one text, so a single comparison covers the number of fields, their
  // order, names and tag paths.
  for (const PredefinedField& field : PredefinedFields()) all += std::string(field.name) + "=" + field.tagPath + ";";
  EXPECT_EQ(all,
            "Head=*<HEAD>*;Body=*<BODY>*;Title=*<TITLE>*;Heading1=*<H1>*;Heading2=*<H2>*;Heading3=*<H3>*;"
            "Bold=*<B>*;Underline=*<U>*;Table=*<TABLE>*;Full Text=*;");
}

// Covers the reading of a typed limit first, then the agreement of the client's ranges with the
// server's rules.
TEST(WizardRules, DownloadLimits) {
  struct Case {
    const char* text;
    LimitRange range;
    // kEmpty also covers text without a number, such as "abc"; kOutOfRange is for a number that
    // was read but is not allowed.
    LimitCheck check;
    int32_t value;
  };
  // The server's ranges: 0 is no limit, and any number up to int32's top.
  const Case cases[] = {
      {"100", kDiskSpaceRange, LimitCheck::kOk, 100},  {"0", kDiskSpaceRange, LimitCheck::kOk, 0},
      {"1001", kDiskSpaceRange, LimitCheck::kOk, 1001}, {"", kFilesSizeRange, LimitCheck::kEmpty, 0},
      {"0", kFilesSizeRange, LimitCheck::kOk, 0}, {"1441", kMinutesRange, LimitCheck::kOk, 1441},
      {"20000", kFileCountRange, LimitCheck::kOk, 20000},  // the demo's own limit
      {" 7", kFileCountRange, LimitCheck::kOk, 7},
      {"-1", kFileCountRange, LimitCheck::kOutOfRange, 0}, {"abc", kDepthRange, LimitCheck::kEmpty, 0},
      {"0", kDepthRange, LimitCheck::kOk, 0},  // no depth limit
      {"2147483647", kFilesSizeRange, LimitCheck::kOk, 2147483647},
      {"2147483648", kFilesSizeRange, LimitCheck::kOutOfRange, 0},
      {"99999999999999999999", kFilesSizeRange, LimitCheck::kOutOfRange, 0},
  };
  for (const Case& c : cases) {
    // Starts at 0, the value expected of refused texts, so those rows show that no partly read
    // number gets out.
    int32_t value = 0;
    // The top rows sit on either side of int32's limit: 2147483647 passes and 2147483648 does not.
    // The twenty nines exceed 64 bits too and must be refused, not wrapped round to some smaller
    // number.
    EXPECT_EQ(CheckLimit(c.text, c.range, value), c.check) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
  // What the server takes, the wizard takes: each range is the server's rule.
  using namespace vorn::message;
  // A server rule that changes without its client range fails here, before the wizard can accept a
  // number the server refuses. Retries are checked here alone, as the table above has no row for
  // them.
  const std::pair<LimitRange, NumberRule> shared[] = {
      {kDiskSpaceRange, kDiskLeftRule}, {kFilesSizeRange, kMegabytesRule}, {kMinutesRange, kMinutesRule},
      {kFileCountRange, kFilesRule},    {kDepthRange, kDepthRule},         {kRetriesRange, kRetriesRule}};
  for (const auto& [range, rule] : shared) {
    EXPECT_EQ(range.low, rule.low) << rule.tag;
    EXPECT_EQ(range.high, rule.high) << rule.tag;
  }
}

// After a refusal the wizard has to show the page where the user can correct the entry.
TEST(WizardRules, ARefusalLeadsToThePageAtFault) {
  using namespace vorn::message;
  // The last two rows show the fallback: a code that no entry caused, or an unknown one, leads to
  // the schedule page, where Finish is pressed.
  const std::pair<int32_t, WizardPage> cases[] = {
      {WRNG_PROJECT_EXISTS, WizardPage::kName},      {WRNG_WEB_FOLDER_TAKEN, WizardPage::kName},
      {WRNG_PROJECT_NAME, WizardPage::kName},        {WRNG_START_URL, WizardPage::kDownload},
      {WRNG_NUMBER_RANGE, WizardPage::kDownload},    {WRNG_NO_ATTEMPTS, WizardPage::kAdvanced},
      {WRNG_LOGIN_OR_PATTERN, WizardPage::kAdvanced}, {WRNG_SEARCH_FIELDS, WizardPage::kFields},
      {WRNG_FILES_NOT_WRITTEN, WizardPage::kSchedule}, {-1, WizardPage::kSchedule},
  };
  for (const auto& [code, page] : cases) EXPECT_EQ(PageOfRefusal(code), page) << code;
}

// The flag is 0 in just one of these cases: the first argument is true, the second false, and both
// addresses are equal when case is ignored. Changing any one of the three gives 1.
TEST(WizardRules, UpdateFlag) {
  // Two equal empty addresses do not help here, because the false first argument decides alone.
  EXPECT_EQ(UpdateFlag(false, false, "", ""), 1);
  EXPECT_EQ(UpdateFlag(true, false, "http://a.example/", "HTTP://A.example/"), 0);
  EXPECT_EQ(UpdateFlag(true, true, "http://a.example/", "http://a.example/"), 1);
  EXPECT_EQ(UpdateFlag(true, false, "http://a.example/", "http://b.example/"), 1);
}

// Zero is the answer for text that gives no usable port, so it can never be a port itself. Leading
// blanks are skipped and reading stops at the first other character, which makes "80x" port 80.
TEST(Numbers, Ports) {
  struct Case {
    const char* text;
    int32_t port;
  };
  const Case cases[] = {{"1050", 1050}, {" 8932", 8932}, {"1", 1},     {"65535", 65535}, {"65536", 0},
                        {"0", 0},       {"-5", 0},       {"abc", 0},   {"", 0},          {"80x", 80},
                        {"99999999999999999999999", 0}};
  // The 23-digit number has to come out as 0 and not as whatever is left after an overflow.
  for (const Case& c : cases) EXPECT_EQ(PortFromText(c.text), c.port) << c.text;
  // Lies above 32767, so ports must not be squeezed into a signed 16-bit number.
  EXPECT_TRUE(ValidPort(40000));
  EXPECT_FALSE(ValidPort(65536));
}

// One step is 10 seconds and the slider has 1 to 30 of them. Rates are rounded down to whole steps
// and then held in that range: 19999 ms gives 1, and 310000 ms gives 30 instead of 31.
TEST(Numbers, RefreshRate) {
  struct Case {
    uint32_t rateMs;
    int steps;
  };
  // Below one step stays one step; 0 alone means disabled.
  const Case cases[] = {{0, 0},      {1, 1},      {9999, 1},   {10000, 1},       {19999, 1},
                        {60000, 6},  {300000, 30}, {310000, 30}, {0xFFFFFFFF, 30}};
  // The largest 32-bit rate has to land on 30: read as a signed number it would be -1 and fall to
  // the other end.
  for (const Case& c : cases) EXPECT_EQ(RefreshSteps(c.rateMs), c.steps) << c.rateMs;
  EXPECT_EQ(RefreshRateMs(30, false), 300000u);
  EXPECT_EQ(RefreshRateMs(1, false), 10000u);
  // Zero steps without the disable flag are raised to one, because a rate of 0 would mean that
  // refreshing is off.
  EXPECT_EQ(RefreshRateMs(0, false), 10000u);
  // The disable flag wins over the steps, 12 here.
  EXPECT_EQ(RefreshRateMs(12, true), 0u);
  EXPECT_EQ(RefreshRateLabel(6), "60 sec");
}

// The list runs from level 4 at index 0 down to level 1 at index 3, so the index is 4 minus the
// level. Higher levels are held at index 0, while levels below 1 have no entry and give -1.
TEST(Numbers, LogLevels) {
  struct Case {
    int32_t level;
    int index;
  };
  const Case cases[] = {{4, 0}, {3, 1}, {2, 2}, {1, 3}, {0, -1}, {-3, -1}, {5, 0}, {100, 0}};
  for (const Case& c : cases) EXPECT_EQ(SeverityIndex(c.level), c.index) << c.level;
  // The way back is also 4 minus the index, but never less than 1: index 4 would give 0 and is
  // raised to 1.
  const int32_t back[] = {4, 3, 2, 1, 1};
  for (int index = 0; index < 5; ++index) EXPECT_EQ(LogLevelFromIndex(index), back[index]) << index;
  // No selection gives level 1, so a level of 0 or less does not survive the trip to an index and
  // back.
  EXPECT_EQ(LogLevelFromIndex(-1), 1);
}

// Hours are not carried over into days, so 90000 seconds read 25:00:00, and the hour field grows
// past two digits when needed. The largest row is 596523 hours (2147482800 seconds) plus 847
// seconds, which is 14:07. Negative spans show as zero.
TEST(Numbers, Durations) {
  struct Case {
    int64_t seconds;
    const char* text;
  };
  const Case cases[] = {{0, "00:00:00"},        {3725, "01:02:05"},  {86399, "23:59:59"},
                        {86400, "24:00:00"},    {90000, "25:00:00"}, {-5, "00:00:00"},
                        {2147483647, "596523:14:07"}};
  for (const Case& c : cases) EXPECT_EQ(FormatDuration(c.seconds), c.text) << c.seconds;
}

TEST(Numbers, TimeOutFiresOnlyAfterTheLimit) {
  // The span is 11000 - 1000 = 10000, equal to the limit, and equal does not count as passed. One
  // millisecond more does.
  EXPECT_FALSE(LimitPassed(1000, 11000, 10000));  // exactly 10 s
  EXPECT_TRUE(LimitPassed(1000, 11001, 10000));
  EXPECT_TRUE(LimitPassed(1000, 12000, 10000));
}

// Only http and https addresses with something after the slashes may reach the launcher; file
// paths, scripts and other schemes are turned away before it.
TEST(Urls, OnlyWebAddressesAreOpened) {
  struct Case {
    const char* url;
    bool web;
  };
  const Case cases[] = {{"http://search.example/x.html", true}, {"HTTPS://search.example/", true},
                        {"http://", false},                    {"file:///etc/passwd", false},
                        {"javascript:alert(1)", false},        {"/tmp/log.txt", false},
                        {"ftp://host/", false},                {"", false}};
  std::vector<std::string> opened;
  // Stands in for the real launcher, so the test starts no browser and can see which addresses got
  // through.
  SetUrlLauncher([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  for (const Case& c : cases) {
    EXPECT_EQ(IsWebUrl(c.url), c.web) << c.url;
    // The launcher above reports success each time, so a false result has to come from the address
    // check.
    EXPECT_EQ(OpenWebUrl(c.url), c.web) << c.url;
  }
  // The launcher holds a reference to the local list, so it must be taken out before the list goes
  // out of scope.
  SetUrlLauncher({});
  // The address is handed on as it was written: "HTTPS" is recognized without regard to case but
  // not rewritten.
  EXPECT_EQ(opened, (std::vector<std::string>{"http://search.example/x.html", "HTTPS://search.example/"}));
}

// Pins the exact wording shown to the user. Codes without a text of their own, such as 21 and -1,
// show their number so that it can be reported.
TEST(WarningTexts, CodesTheClientShows) {
  struct Case {
    int32_t code;
    const char* text;
  };
  // Longer texts are split into adjacent literals that the compiler joins, so the blank at the end
  // of a piece belongs to the text.
  const Case cases[] = {
      {0, "Project has not been found"},
      {2, "Project already exists"},
      {8, "Project cannot be created"},
      {11, "Unknown query"},
      {12, "The project was modified using a different editor, and can no longer be edited in Orvex Administrator."},
      {13, "Unknown query"},
      {14, "The project's web folder already exists and was not made by this server; choose another project name"},
      {15, "The Starting URL must be an http:// address of a web page or folder (such as "
           "http://www.example.com/docs/ or http://[::1]:8080/), with no blank, quote or bracket after its host; "
           "https:// sites are not crawled, and a folder path is not accepted"},
      {16, "The project name may hold the letters a-z A-Z and letters beyond ASCII, the digits 0-9, blanks (not "
           "first or last) and _-~@$&()+= , up to 50 bytes (a letter beyond ASCII takes two or more): it names the "
           "project's folders, files and web address"},
      {17, "Retries (RTTM) must be 1 to 30: each page is tried at least once"},
      {19, "The user name, the password and the file patterns may not hold a line break or ], nor begin or end "
           "with a blank, a tab or a double quote"},
      {21, "Unknown error 21"},
      {-1, "Unknown error -1"},
  };
  for (const Case& c : cases) EXPECT_EQ(vorn::message::WarningCodeToText(c.code), c.text) << c.code;
}

}  // namespace

// Checks the pad in both directions, from a cell to its key and from a key to its cell, and then
// what a key does to the text.
TEST(Keypad, KeysLieInTheirCellsAndEditTheText) {
  // Every cell of the 3 x 4 pad, row by row.
  const int layout[kKeypadRows][kKeypadColumns] = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, kBackspaceKey, kBackspaceKey}};
  for (int row = 0; row < kKeypadRows; ++row) {
    for (int column = 0; column < kKeypadColumns; ++column) {
      const int key = KeypadKeyAt(column, row);
      EXPECT_EQ(key, layout[row][column]) << column << "," << row;
      // The reverse lookup gives a key's first column and its width, so the cell asked about has
      // to lie inside that span. For backspace the span covers columns 1 and 2, and both cells
      // must lead to it.
      const KeypadCell cell = KeypadCellOf(key);
      EXPECT_EQ(cell.row, row);
      EXPECT_LE(cell.column, column);
      EXPECT_GT(cell.column + cell.span, column);
    }
  }
  // One cell beyond each of the four edges, given as column and row.
  for (auto [column, row] : {std::pair{-1, 0}, {3, 0}, {0, -1}, {0, 4}}) EXPECT_EQ(KeypadKeyAt(column, row), kNoKey);

  struct Case {
    const char* text;
    int key;
    const char* after;
  };
  const Case cases[] = {{"", 1, "1"},          {"105", 0, "1050"}, {"1050", kBackspaceKey, "105"},
                        {"", kBackspaceKey, ""}, {"8", 9, "89"},    {"12", kNoKey, "12"},
                        {"12", 11, "12"}};
  // A digit is appended, and backspace takes off the last character but leaves an empty text
  // alone. Numbers that are no key, such as 11, change nothing.
  for (const Case& c : cases) EXPECT_EQ(KeypadApply(c.text, c.key), c.after) << c.text << " " << c.key;
  EXPECT_EQ(KeypadLabel(kBackspaceKey), "<-");
  EXPECT_EQ(KeypadLabel(7), "7");
}

// Two limits meet here: the dialog accepts ports from 1 to 65000, while its spin control starts at
// a value between 1 and 32767. Port 40000 is therefore valid although the control starts at 32767.
TEST(Numbers, PortsDialogRangesAndSpinStart) {
  const struct {
    int64_t port;
    bool valid;
    int32_t spin;
  } cases[] = {{1, true, 1},        {1050, true, 1050},   {32767, true, 32767}, {40000, true, 32767},
               {65000, true, 32767}, {65001, false, 32767}, {0, false, 1},        {-3, false, 1}};
  for (const auto& c : cases) {
    // The upper bound is lower than that of PortFromText, which takes 65535.
    EXPECT_EQ(ValidDialogPort(c.port), c.valid) << c.port;
    EXPECT_EQ(PortSpinStart(c.port), c.spin) << c.port;
  }
}

// The add dialog goes to the right of the list if it ends short of the screen's edge, else to the
// left. Once placed, it keeps its side until the room there runs out.
TEST(AddServerPlacement, BesideTheListWhereTheScreenHasRoom) {
  // A screen 1000 wide, an add dialog 300 wide.
  const struct {
    const char* what;
    // The side used last time: 0 is right, 1 is left, and kNotPlacedYet stands for the first time.
    int side;
    int listLeft;
    int listRight;
    // Side, left edge and how far the list has to move right. For a list from 200 to 800, the
    // right would end at 1100 and the left would start at -100, so the list moves by 100 and the
    // dialog starts at 0.
    AddDialogPlacement placed;
  } cases[] = {
      {"first: room on the right", kNotPlacedYet, 100, 500, {0, 500, 0}},
      {"first: right edge plus width reaches the screen's end", kNotPlacedYet, 300, 700, {1, 0, 0}},
      {"first: no room either side, the list moves right", kNotPlacedYet, 200, 800, {1, 0, 100}},
      {"first: list at the left edge", kNotPlacedYet, 0, 720, {1, 0, 300}},
      {"right, still room", 0, 200, 600, {0, 600, 0}},
      {"right, no more room: goes left", 0, 400, 750, {1, 100, 0}},
      {"left, still room", 1, 300, 700, {1, 0, 0}},
      {"left, no more room: goes right", 1, 299, 650, {0, 650, 0}},
  };
  for (const auto& c : cases) {
    // The edges differ: on the right, 700 + 300 = 1000 already counts as no room, while on the
    // left 300 - 300 = 0 still fits and 299 does not.
    const AddDialogPlacement placed = PlaceAddDialog(c.side, c.listLeft, c.listRight, 300, 1000);
    EXPECT_EQ(placed.side, c.placed.side) << c.what;
    EXPECT_EQ(placed.left, c.placed.left) << c.what;
    EXPECT_EQ(placed.listShift, c.placed.listShift) << c.what;
  }
}

TEST(Help, EveryWindowsPageIsInTheShippedManual) {
  const std::string manual = std::string(VORN_SOURCE_DIR) + "/data/help/brennick";
  // Counts through the topics by number, so they have to be consecutive, and a topic placed
  // outside these two ends is not checked.
  for (int topic = static_cast<int>(HelpTopic::kContents); topic <= static_cast<int>(HelpTopic::kServerInfo);
       ++topic) {
    const HelpPage page = HelpPageOf(static_cast<HelpTopic>(topic));
    // The first folder does not exist, so the lookup has to go on to the second.
    const std::string url = HelpUrl(static_cast<HelpTopic>(topic), {"/nonexistent", manual});
    // Has to stop the test here, because the substr below would compute a wrong start from an
    // empty address.
    ASSERT_FALSE(url.empty()) << page.file;
    EXPECT_EQ(url.rfind("file:///", 0), 0u) << url;
    // A topic without a section opens the page from the top, so there is no anchor to look for.
    if (*page.section == '\0') continue;
    // Compares the end of the address, counting one character more than the section's name for the
    // '#'.
    EXPECT_EQ(url.substr(url.size() - std::string(page.section).size() - 1), std::string("#") + page.section);
    std::ifstream file(manual + "/" + page.file);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // A browser opens a page silently even if the anchor is missing, so the id is searched for in
    // the page itself.
    EXPECT_NE(text.find(std::string("id=\"") + page.section + "\""), std::string::npos) << page.file;
  }
  // When no folder holds the manual the address is empty, which tells the caller that there is
  // nothing to open.
  EXPECT_EQ(HelpUrl(HelpTopic::kContents, {"/nonexistent"}), "");
}

// Both shipped manuals (the administrator's and the search screen's): every
// page, style sheet and picture a page links to by a relative address is
// shipped beside it, so an installed manual has no broken link.
TEST(Help, EveryRelativeLinkOfTheShippedManualsIsShipped) {
  namespace fs = std::filesystem;
  const fs::path help = fs::path(VORN_SOURCE_DIR) / "data/help";
  int pages = 0;
  // Walks all folders below, which takes in both manuals in one pass.
  for (const auto& entry : fs::recursive_directory_iterator(help)) {
    if (entry.path().extension() != ".html") continue;
    ++pages;
    std::ifstream file(entry.path());
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    for (const std::string attribute : {"href=\"", "src=\""}) {
      for (size_t at = text.find(attribute); at != std::string::npos; at = text.find(attribute, at + 1)) {
        const size_t start = at + attribute.size();
        // Stops at the closing quote or at a '#', so "page.html#top" is checked as "page.html",
        // and a bare "#top" becomes empty and is skipped below.
        const size_t end = text.find_first_of("\"#", start);
        // No end means that the rest of the file has no further complete address for this
        // attribute.
        if (end == std::string::npos) break;
        const std::string address = text.substr(start, end - start);
        if (address.empty() || address.find(':') != std::string::npos) continue;  // a page anchor, a URL
        // Relative addresses count from the folder of the page that holds them, not from the root
        // of the manual.
        const fs::path target = entry.path().parent_path() / address;
        EXPECT_TRUE(fs::is_regular_file(target)) << entry.path() << " links to " << address;
      }
    }
  }
  // Without a least number of pages the test would also pass if the walk had found nothing to
  // check.
  EXPECT_GE(pages, 8);
}

TEST(Help, FoldersAndUrls) {
  // The order of the folders is tested with the lookup (support tests):
  // here, that the client asks for its own manual.
  const std::vector<std::string> folders = HelpFolders("/opt/vorn/bin", "/srv/manuals");
  // The folder passed in comes first, with the manual's own subfolder added; the source tree is
  // the last resort.
  EXPECT_EQ(folders.front(), "/srv/manuals/brennick");
  EXPECT_EQ(folders.back(), std::string(VORN_SOURCE_DIR) + "/data/help/brennick");
  // A blank, '#' and '%' in the path are escaped, since a raw '#' would start the anchor and a raw
  // '%' an escape. Slashes stay, and the anchor follows its own unescaped '#'.
  EXPECT_EQ(LocalFileUrl("/a b/c#d%e/f.html", "x"), "file:///a%20b/c%23d%25e/f.html#x");
  EXPECT_EQ(LocalFileUrl("/usr/share/vorn/help/index.html"), "file:///usr/share/vorn/help/index.html");
  // Bytes beyond ASCII are escaped one by one, so "é" becomes %C3%A9. Quotes, '$', ';' and
  // parentheses are escaped too.
  EXPECT_EQ(LocalFileUrl("/\xC3\xA9;'\"$(x)"), "file:///%C3%A9%3B%27%22%24%28x%29");
  // Only file URLs of the manual go to the browser this way.
  std::vector<std::string> opened;
  SetUrlLauncher([&](const std::string& url) {
    opened.push_back(url);
    return true;
  });
  EXPECT_FALSE(OpenManualUrl("http://example.com/"));
  // A bare path is refused even though it names a local file: the address has to carry the file
  // scheme.
  EXPECT_FALSE(OpenManualUrl("/etc/passwd"));
  EXPECT_TRUE(OpenManualUrl("file:///x/index.html"));
  // Taken out again for the same reason as in the web address test: it refers to the local list.
  SetUrlLauncher({});
  EXPECT_EQ(opened, std::vector<std::string>{"file:///x/index.html"});
}
