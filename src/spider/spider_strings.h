#pragma once
// The spider's messages by number, and their filling.
#include <initializer_list>
#include <string>

namespace vorn::spider {

enum SpiderMessage : int {
  kMsgCannotCreateDirectory = 1,
  kMsgMaxDisk = 2,
  kMsgMaxFiles = 3,
  kMsgMaxTime = 4,
  kMsgCannotLoadSettings = 5,
  kMsgCannotCheckDisk = 6,
  kMsgDiskBelow = 7,
  kMsgNotInSubtree = 8,
  kMsgMatchesExclude = 9,
  kMsgMatchesNoInclude = 10,
  kMsgRobotsDisallowed = 11,
  kMsgCannotOpenDestination = 12,
  kMsgOpeningUrl = 13,
  kMsgOpeningUrlRetry = 14,
  kMsgMetaNoIndex = 15,
  kMsgInvalidBase = 16,
  kMsgInvalidLink = 17,
  kMsgRedirectNoLocation = 18,
  kMsgRedirected = 19,
  kMsgRedirectInvalid = 20,
  kMsgNotText = 21,
  kMsgSaved = 22,
  kMsgCannotOpen = 23,
  kMsgMetaNoFollow = 24,
  kMsgStatus401 = 25,
  kMsgStatus403 = 26,
  kMsgStatus404 = 27,
  kMsgStatus408 = 28,
  kMsgStatus410 = 29,
  kMsgStatus500 = 30,
  kMsgHttpError = 31,
  kMsgCannotConnect = 32,
  kMsgAborting = 33,
  kMsgCannotOpenUrl = 34,
  kMsgSamePage = 35,
  kMsgTooLarge = 36,
  kMsgTooManyRedirects = 37,
  kMsgCannotWriteDownloads = 38,
  kMsgSiteLost = 39,
  kMsgStoppedAtLimit = 40,
  kMsgTooLargeSummary = 41,
  kMsgLocalFault = 42,
  kMsgRedirectToHttps = 43,
  kMsgUtf16Skipped = 44,
  kMsgBusyRetry = 45,
  kMsgPagesLost = 46,
  kMsgRedirectLoop = 47,
  kMsgOutOfBoundsSummary = 48,
  kMsgRemovedSummary = 49,
};

// What follows messages 38, 39 and 42 in the log (the failure reason the
// update is told is the message alone).
inline constexpr char kRunFailsText[] = "; the spider stops and the update fails.";

// Severities of the log.
enum SpiderSeverity : int { kInfo = 1, kWarning = 2, kError = 3, kFatal = 4 };

// The message's format with each "%s", "%d" or "%lu" replaced, in order, by
// the next value (the values are never read as formats). An unknown number
// gives "".
std::string SpiderText(int number, std::initializer_list<std::string> values = {});

// The status text of an HTTP answer: messages 25 to 30 for their statuses,
// else message 31 with the number.
std::string StatusText(int status);

}  // namespace vorn::spider
