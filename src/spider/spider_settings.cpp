#include "spider/spider_settings.h"

#include <algorithm>

#include "support/project/ini_worker.h"

namespace vorn::spider {

std::unique_ptr<CSpiderTarget> CSpiderTarget::ForServer(const CSpiderTarget& from, const VornURL& url) {
  auto target = std::make_unique<CSpiderTarget>(from);
  target->rootUrl = url;
  target->subtreePath.clear();
  return target;
}

int32_t EffectiveThreads(uint32_t serverValue, int32_t fileValue) {
  int64_t threads = serverValue != 0 ? static_cast<int64_t>(serverValue) : fileValue;
  if (threads <= 0) threads = kDefaultThreads;
  return static_cast<int32_t>(std::min<int64_t>(threads, kMaxThreadsCap));
}

std::vector<std::string> SplitPatterns(const std::string& text) {
  std::vector<std::string> patterns;
  size_t begin = 0;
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

std::string Text(INIWorker& ini, const char* key) {
  std::string text;
  if (!ini.GetString(key, text)) text.clear();
  return text;
}

std::unique_ptr<CSpiderTarget> ReadSpiderTarget(INIWorker& ini) {
  const std::string root = Text(ini, "Root URL");
  auto target = std::make_unique<CSpiderTarget>();
  if (root.empty() || !target->rootUrl.ParseAbsolute(root)) return nullptr;
  std::string text;
  if (ini.GetString("Username", text)) target->rootUrl.SetUsername(text);
  if (ini.GetString("Password", text)) target->rootUrl.SetPassword(text);
  target->depth = std::max(0, Number(ini, "Depth", 0));
  target->excludeDomains = SplitPatterns(Text(ini, "Exclude Domains"));
  target->include = SplitPatterns(Text(ini, "Include"));
  target->exclude = SplitPatterns(Text(ini, "Exclude"));
  target->followExternalLinks = Boolean(ini, "Follow External Links", 0);
  target->subtreeOnly = Boolean(ini, "Subtree Only", 0);
  if (target->subtreeOnly) {
    const std::string& path = target->rootUrl.GetPath();
    target->subtreePath = path.substr(0, path.rfind('/') + 1);
  }
  return target;
}

}  // namespace

void ReadSpiderDefinition(const std::string& path, uint32_t serverTimeout, uint32_t serverThreads,
                          SpiderOptions& options, std::vector<std::unique_ptr<CSpiderTarget>>& targets) {
  INIWorker ini(path, 0);
  ini.BeginBatch();  // one read of the file for every key below
  ini.SetSection("Global");
  options.baseDirectory = Text(ini, "Base Directory");
  options.images = Boolean(ini, "Images", 0);
  options.textOnly = Boolean(ini, "Text Only", 0);
  if (options.textOnly) options.images = 0;
  options.quitOnError = Boolean(ini, "Quit On Error", 1);
  const int count = Number(ini, "Targets", 0);

  ini.SetSection("Netiquette");
  options.robotsTxt = Boolean(ini, "Robots.txt", 0);
  options.robotsMeta = Boolean(ini, "Robots META tag", 0);

  ini.SetSection("Internet Options");
  options.timeoutMinutes =
      serverTimeout != 0 ? static_cast<int32_t>(std::min<uint32_t>(serverTimeout, 1u << 20))
                         : std::max(0, Number(ini, "Timeout (minutes)", 5));
  options.retries = std::max(0, Number(ini, "Retries", 1));

  ini.SetSection("Limitations");
  options.maxDiskMb = std::max(0, Number(ini, "Max Disk (Mb)", 0));
  options.maxTimeMinutes = std::max(0, Number(ini, "Max Time (minutes)", 0));
  options.maxThreads = EffectiveThreads(serverThreads, Number(ini, "Max Threads", kDefaultThreads));
  options.maxFiles = std::max(0, Number(ini, "Max Files", 0));
  options.minDiskLeftMb = std::max(0, Number(ini, "Min Disk Left (Mb)", 0));
  options.maxDocumentKb = std::max(0, Number(ini, "Max Document Size (Kb)", 4096));
  options.maxRedirects = std::max(0, Number(ini, "Max Redirects", 10));

  for (int i = 1; i <= count && i <= 100000; ++i) {
    ini.SetSection("Target" + std::to_string(i));
    if (auto target = ReadSpiderTarget(ini)) targets.push_back(std::move(target));
  }
  ini.DiscardBatch();
}

}  // namespace vorn::spider
