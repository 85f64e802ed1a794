/*
 * Fills SpiderOptions and the target list from one definition file, and holds the small rules for
 * thread counts and pattern lists. One INIWorker serves all reads, and its current section is
 * shared state: a key is looked up in the section set last, so SetSection must come before the
 * reads that belong to it. BoundedNumbers wraps that worker to keep numbers in range and note
 * changes, and ReadSpiderTarget reads whichever target section the caller has just selected.
 */
#include "spider/spider_settings.h"

#include <algorithm>

#include "support/project/ini_worker.h"

namespace vorn::spider {

// Copies all of `from` first, then replaces what belongs to its server. The new root is `url` as
// given, so a user name and password held in the old root do not travel to the other server.
std::unique_ptr<CSpiderTarget> CSpiderTarget::ForServer(const CSpiderTarget& from, const VornURL& url) {
  auto target = std::make_unique<CSpiderTarget>(from);
  target->rootUrl = url;
  target->subtreePath.clear();
  return target;
}

int32_t EffectiveThreads(uint32_t serverValue, int32_t fileValue) {
  // Widened to 64 bits so that a server value of 4294967295 stays positive and is cut to 64, where
  // a 32-bit cast would make it -1 and so give the default 10.
  int64_t threads = serverValue != 0 ? static_cast<int64_t>(serverValue) : fileValue;
  if (threads <= 0) threads = kDefaultThreads;
  return static_cast<int32_t>(std::min<int64_t>(threads, kMaxThreadsCap));
}

std::vector<std::string> SplitPatterns(const std::string& text) {
  std::vector<std::string> patterns;
  size_t begin = 0;
  // The "<=" allows a last pass with begin at the end of the text, which adds nothing and then
  // steps past it. "a;;b" gives "a" (0 to 1), an empty piece at 2 that is dropped, and "b" (3 to
  // 4). Blanks around a piece are kept.
  while (begin <= text.size()) {
    size_t end = text.find(';', begin);
    if (end == std::string::npos) end = text.size();
    if (end > begin) patterns.push_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return patterns;
}

namespace {

int Boolean(INIWorker& ini, const char* key, int fallback) {
  int value = fallback;
  ini.GetBoolean(key, value, fallback);
  return value;
}

int Number(INIWorker& ini, const char* key, int fallback) {
  int value = fallback;
  ini.GetNum(key, value, fallback);
  return value;
}

// The numbers of one file, each kept within the range the spider takes; a
// number outside it is noted with the value read and the value used, so
// that an edit of the file that does not hold is never silently changed.
class BoundedNumbers {
 public:
  BoundedNumbers(INIWorker& ini, std::vector<std::string>* adjusted) : m_ini(ini), m_adjusted(adjusted) {}

  // Sections are changed through this method, not on the worker itself, since the notes name the
  // section remembered here.
  void SetSection(const std::string& section) {
    m_section = section;
    m_ini.SetSection(section);
  }
  // A number of `low` or more.
  int AtLeast(const char* key, int fallback, int low) {
    const int read = Number(m_ini, key, fallback);
    if (read >= low) return read;
    Note(key, read, "is below " + std::to_string(low), low);
    return low;
  }
  // Max Threads: 0 (the default) or 1 to `high`; below 0 is the default too.
  int Threads(const char* key, int fallback, int high) {
    const int read = Number(m_ini, key, fallback);
    if (read < 0) Note(key, read, "is below 0", fallback);
    if (read > high) Note(key, read, "is above " + std::to_string(high), high);
    // Returned as read, even when a note was made: EffectiveThreads does the bounding, turning -3
    // into 10 and 200 into 64 as the notes say. A caller must pass the result through it.
    return read;
  }

 private:
  void Note(const char* key, int read, const std::string& why, int used) {
    if (m_adjusted == nullptr) return;
    m_adjusted->push_back("[" + m_section + "] " + key + "=" + std::to_string(read) + " " + why + "; " +
                          std::to_string(used) + " is used");
  }

  INIWorker& m_ini;
  std::vector<std::string>* m_adjusted;
  std::string m_section;
};

std::string Text(INIWorker& ini, const char* key) {
  std::string text;
  if (!ini.GetString(key, text)) text.clear();
  return text;
}

std::unique_ptr<CSpiderTarget> ReadSpiderTarget(INIWorker& ini, BoundedNumbers& numbers) {
  const std::string root = Text(ini, "Root URL");
  auto target = std::make_unique<CSpiderTarget>();
  // Without a root that parses as an absolute URL the section yields null, and none of its other
  // keys are read.
  if (root.empty() || !target->rootUrl.ParseAbsolute(root)) return nullptr;
  std::string text;
  if (ini.GetString("Username", text)) target->rootUrl.SetUsername(text);
  if (ini.GetString("Password", text)) target->rootUrl.SetPassword(text);
  target->depth = numbers.AtLeast("Depth", 0, 0);
  target->excludeDomains = SplitPatterns(Text(ini, "Exclude Domains"));
  target->include = SplitPatterns(Text(ini, "Include"));
  target->exclude = SplitPatterns(Text(ini, "Exclude"));
  target->followExternalLinks = Boolean(ini, "Follow External Links", 0);
  target->subtreeOnly = Boolean(ini, "Subtree Only", 0);
  if (target->subtreeOnly) {
    const std::string& path = target->rootUrl.GetPath();
    // "/docs/index.html" has its last "/" at 5, so the first 6 characters, "/docs/", are kept.
    // With no "/" at all, npos + 1 wraps to 0 and the path is empty.
    target->subtreePath = path.substr(0, path.rfind('/') + 1);
  }
  return target;
}

}  // namespace

void ReadSpiderDefinition(const std::string& path, uint32_t serverTimeout, uint32_t serverThreads,
                          SpiderOptions& options, std::vector<std::unique_ptr<CSpiderTarget>>& targets,
                          std::vector<std::string>* adjusted) {
  INIWorker ini(path, 0);
  ini.BeginBatch();  // one read of the file for every key below
  BoundedNumbers numbers(ini, adjusted);
  numbers.SetSection("Global");
  options.baseDirectory = Text(ini, "Base Directory");
  options.images = Boolean(ini, "Images", 0);
  options.textOnly = Boolean(ini, "Text Only", 0);
  if (options.textOnly) options.images = 0;
  options.quitOnError = Boolean(ini, "Quit On Error", 1);
  // Read while [Global] is still the current section; the target loop needs it after the section
  // has changed.
  const int count = Number(ini, "Targets", 0);

  numbers.SetSection("Netiquette");
  options.robotsTxt = Boolean(ini, "Robots.txt", 0);
  options.robotsMeta = Boolean(ini, "Robots META tag", 0);

  numbers.SetSection("Internet Options");
  // The cap of 1048576 is applied before the cast, so a huge server value cannot turn negative.
  // The file's key is not read when the server decides, so no note is made for it.
  options.timeoutMinutes = serverTimeout != 0 ? static_cast<int32_t>(std::min<uint32_t>(serverTimeout, 1u << 20))
                                              : numbers.AtLeast("Timeout (minutes)", 5, 0);
  options.retries = numbers.AtLeast("Retries", 1, 0);

  numbers.SetSection("Limitations");
  options.maxDiskMb = numbers.AtLeast("Max Disk (Mb)", 0, 0);
  options.maxTimeMinutes = numbers.AtLeast("Max Time (minutes)", 0, 0);
  // The server's thread count wins over the file's, which is then not used.
  const int fileThreads = serverThreads != 0 ? Number(ini, "Max Threads", kDefaultThreads)
                                             : numbers.Threads("Max Threads", kDefaultThreads, kMaxThreadsCap);
  // With a server value the file's number came through plain Number, so the log is not told of an
  // adjustment to a number that is not used.
  options.maxThreads = EffectiveThreads(serverThreads, fileThreads);
  options.maxFiles = numbers.AtLeast("Max Files", 0, 0);
  options.minDiskLeftMb = numbers.AtLeast("Min Disk Left (Mb)", 0, 0);
  options.maxDocumentKb = numbers.AtLeast("Max Document Size (Kb)", 4096, 0);
  options.maxRedirects = numbers.AtLeast("Max Redirects", 10, 0);

  // A count of 0 or less reads no target, and the fixed bound ends the loop when the count is
  // absurdly large. A skipped section does not end it: Target3 is still read when Target2 is
  // unusable.
  for (int i = 1; i <= count && i <= 100000; ++i) {
    numbers.SetSection("Target" + std::to_string(i));
    if (auto target = ReadSpiderTarget(ini, numbers)) targets.push_back(std::move(target));
  }
  ini.DiscardBatch();
}

}  // namespace vorn::spider
