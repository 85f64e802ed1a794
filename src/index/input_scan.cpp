/*
 * Takes the document types of the index request one after another and feeds their files to a
 * single IndexingSink that lives through the whole pass. For each type it loads the handler
 * library, takes parsers from it and fills an OrderedScan with turns, which run on this thread in
 * walk order while helpers may parse ahead. Messages and file-list lines are put into those turns
 * instead of being written at once, so they keep the same order. A type whose handler is unusable
 * is skipped with messages. The file list and the sink are closed once, after the last type.
 */
#include "index/input_scan.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "format/file_table.h"
#include "index/indexing_sink.h"
#include "index/ordered_scan.h"
#include "index/textbase/messages.h"
#include "platform/error_text.h"
#include "support/handler/doc_handler_library.h"
#include "support/project/index_request.h"
#include "support/handler/parse_file.h"
#include "support/project/project_cfg.h"
#include "platform/file_system.h"
#include "platform/processors.h"
#include "support/util/registry.h"

namespace vorn::index {

using format::FileCode;
using textbase::Format;
using textbase::kLevelError;
using textbase::kLevelFatal;
using textbase::kLevelInformation;
using textbase::kLevelNotice;

namespace {

// The parsers, the handler object and the library of one document type,
// given back in that order however the type's scan ends.
class HandlerInUse {
 public:
  HandlerInUse() = default;
  HandlerInUse(const HandlerInUse&) = delete;
  HandlerInUse& operator=(const HandlerInUse&) = delete;
  // Parsers are given back through the wrapper, so it must still exist then, and the library goes
  // last because parsers and wrapper run its code. This also holds after a failed load: there are
  // no helpers and both pointers are null, so just Unload is called.
  ~HandlerInUse() {
    for (VornParseFile* helper : helpers) GiveBack(helper);
    GiveBack(parser);
    if (wrapper) library.ReleaseWrapper(wrapper);
    library.Unload();
  }

  // The parse threads' parsers: as many as the handler gives, up to `count`.
  void MakeHelpers(int count) {
    // Getting fewer parsers than asked for is no error: with none, the scan makes no pool and the
    // writer parses every document. Helpers get no indexing wrapper here, because ParsePool::Run
    // attaches one of its own to each.
    for (int i = 0; i < count; ++i) {
      VornParseFile* helper = wrapper->GetIndexingParser();
      if (!helper) break;
      helper->SetOutput(helper->CreateOutput());
      helpers.push_back(helper);
    }
  }

  VornHandlerLibrary library;
  VornTHWrapper* wrapper = nullptr;
  VornParseFile* parser = nullptr;
  std::vector<VornParseFile*> helpers;

 private:
  void GiveBack(VornParseFile* given) {
    if (!given) return;
    // Detached before it is freed, so the handler gets back a parser that no longer points to the
    // scan's wrapper.
    given->SetIndexingWrapper(nullptr);
    given->DeleteOutput();
    if (wrapper) wrapper->FreeIndexingParser(given);
  }
};

// The file list (FIN): one line per input file met.
class FileList {
 public:
  FileList(PassContext& context, const std::string& path) : m_path(path) {
    // With an empty path, or after a failed open, the file stays closed and Add does nothing; the
    // scan runs on without a list.
    if (path.empty()) return;
    if (!m_file.Open(path)) {
      context.session.WriteMessage(kLevelNotice, Format("Cannot write the file list '%s': %s\n", path.c_str(),
                                                        vorn::platform::LastErrorText().c_str()));
    }
  }
  ~FileList() { Close(); }
  FileList(const FileList&) = delete;
  FileList& operator=(const FileList&) = delete;
  void Add(const std::string& input) {
    if (!m_file.IsOpen()) return;
    m_file.Write(FileListLine(input) + "\n");
  }
  void Close() {
    m_file.Close();
  }

 private:
  std::string m_path;
  vorn::platform::FileWriter m_file;
};

// Files already met, by device and inode: a page reached through several
// names (symbolic links, hard links, a file matched by two document types)
// is indexed once, under the first name the walk meets.
class FilesMet {
 public:
  // False when `path` names a file met before. A file that cannot be
  // stat'ed counts as new; its parse then reports the error.
  // `status` is the file's (all zero when it cannot be stat'ed).
  bool FirstTime(const std::string& path, platform::FileStatus& status) {
    if (platform::Files().Stat(path, status) != 0) {
      status = {};
      return true;
    }
    // The insert itself gives the answer: when two names lead to one inode, the first call adds
    // the pair and returns true, the second finds it there and returns false.
    return m_seen.emplace(status.device, status.inode).second;
  }

 private:
  std::set<std::pair<uint64_t, uint64_t>> m_seen;
};

constexpr format::FileRow kWorkFiles[] = {format::kRowFullList, format::kRowNumField, format::kRowWordList,
                                          format::kRowSortList, format::kRowPartList};

}  // namespace

int IndexingThreads() {
  uint32_t configured = 0;
  if (GetVornValue(CVornRegistry::ORVEX_SERVER, CVornRegistry::MAX_INDEXING_THREADS, configured) && configured > 0) {
    // The bound is applied while the value is still unsigned: 200 gives 64, and 4294967295 also
    // gives 64 instead of turning negative in the cast.
    return static_cast<int>(std::min<uint32_t>(configured, kMostIndexingThreads));
  }
  return std::min(platform::UsableProcessors(), kMostIndexingThreads);
}

std::string FileListLine(const std::string& path) {
  // The quotes keep a comma in the path apart from the commas between fields: a,b.htm is written
  // as "a,b.htm" and then the separating comma.
  std::string line = path.find(',') != std::string::npos ? "\"" + path + "\"" : path;
  line += ',';
  vorn::platform::FileStatus info;
  if (vorn::platform::Files().Stat(path, info) == 0) {
    std::tm local{};
    const std::time_t when = static_cast<std::time_t>(info.modified);
    char stamp[32];
    // A four-digit year makes 16 characters, well within the buffer. If either call fails, the
    // line ends after its comma, as for a file that cannot be stat'ed.
    if (localtime_r(&when, &local) && std::strftime(stamp, sizeof stamp, "%m/%d/%Y,%H:%M", &local) > 0) {
      line += stamp;
    }
  }
  return line;
}

bool LoadTalkingHead(PassContext& context, const std::string& format, VornHandlerLibrary& library) {
  if (library.Load(format)) return true;
  // The failed Load leaves its reason in the library object. A status without a case of its own
  // falls to the general message, so no failure passes silently.
  switch (library.GetStatus()) {
    case VornHandlerLibrary::kNoPath:
      context.session.WriteMessage(kLevelError, Format("Error finding talking head of type %s\n", format.c_str()));
      break;
    case VornHandlerLibrary::kMissingExport:
      context.session.WriteMessage(kLevelError, Format("Error in %s talking head '%s':\n%s\n", format.c_str(),
                                                       library.GetPath().c_str(), library.GetError().c_str()));
      break;
    default:
      context.session.WriteMessage(kLevelError, Format("Cannot load %s talking head '%s':\n%s\n", format.c_str(),
                                                       library.GetPath().c_str(), library.GetError().c_str()));
      break;
  }
  return false;
}

// A request that cannot be loaded does not end the pass early: the type count becomes 0, the loop
// is passed over, the sink is still finished and the result is false. A fatal error thrown in a
// turn leaves this function before sink.Finish, and the destructors give back the handler in use.
bool ScanInputTexts(PassContext& context) {
  IndexingSession& session = context.session;
  CVornFileCFG& cfg = context.cfg;
  CVornFileIDX* request = cfg.GetIDX();
  const std::string request_path = cfg.GetFileIDX();
  bool have_types = request != nullptr && request->Load(request_path);
  if (!have_types) {
    session.WriteMessage(kLevelError, Format("Cannot open IDX file '%s': %s\n", request_path.c_str(),
                                             vorn::platform::LastErrorText().c_str()));
  } else {
    for (const std::string& warning : request->GetLoadWarnings()) session.WriteMessage(kLevelNotice, warning + "\n");
  }

  // Work files of an earlier run never mix with this one's.
  for (format::FileRow row : kWorkFiles) context.files.Delete(FileCode(row));
  // The marker items go straight to the sorting pass's builder.
  context.occurrences = std::make_unique<textbase::WordIndexBuilder>(context.files, context.fieldFlags,
                                                                      /*keep_wordtext_backup=*/true, kVirtualField);

  // Made after the old work files are deleted, since its constructor opens the writers in the
  // build folder. Sink and wrapper stay outside the loop, so text numbers run on from one type to
  // the next.
  IndexingSink sink(context);
  VornIndexingWrapper wrapper;
  sink.Attach(wrapper);
  FileList file_list(context, cfg.GetFileFIN());
  FilesMet files_met;
  long count = 0;

  const int types = have_types ? request->GetNumOfFileTypes() : 0;
  for (int t = 0; t < types; ++t) {
    const CVornFileType& type = *request->GetFileType(t);
    HandlerInUse handler;
    if (!LoadTalkingHead(context, type.GetFormat(), handler.library)) {
      session.WriteMessage(kLevelError, Format("Skipping files of type '%s'...\n", type.GetName().c_str()));
      continue;
    }
    handler.wrapper = handler.library.GetWrapper(cfg.GetFileName(), t);
    // A missing wrapper leaves the parser null too, so one test below covers both cases.
    if (handler.wrapper) handler.parser = handler.wrapper->GetIndexingParser();
    if (!handler.parser) {
      session.WriteMessage(kLevelError, Format("The %s talking head has no indexing parser for type '%s'.\n",
                                               type.GetFormat().c_str(), type.GetName().c_str()));
      session.WriteMessage(kLevelError, Format("Skipping files of type '%s'...\n", type.GetName().c_str()));
      continue;
    }

    // A type without a language of its own takes the project's.
    const std::string language = cfg.GetLanguageOf(type);
    VornLangPackPtr pack = VornLangPack::Get(language);
    if (!pack) {
      session.WriteMessage(kLevelError,
                           Format("Language '%s' cannot be loaded. English settings will be used.\n", language.c_str()));
      pack = VornLangPack::GetDefault();
    }
    handler.wrapper->SetLangPack(pack);
    handler.parser->SetIndexingWrapper(&wrapper);
    handler.parser->SetOutput(handler.parser->CreateOutput());
    const int threads = IndexingThreads();
    // The helpers come on top of the writer's own parser. With 8 helpers up to 15 turns wait while
    // more are added; with none, each turn is taken as soon as it is added.
    if (threads > 1) handler.MakeHelpers(threads);

    // Must be declared after the handler: it is then destroyed first, also on an exception, and
    // its pool joins the parse threads before their parsers are given back.
    OrderedScan scan(session, sink, handler.parser, pack, handler.helpers);
    std::string path;
    for (auto position = type.GetStartPosition(); type.GetNextFilePath(position, path);) {
      platform::FileStatus status;
      if (!files_met.FirstTime(path, status)) {
        // Queued as a turn so that the message comes in its place among the files. The path is
        // captured by value, because the loop overwrites it before the turn may run.
        scan.AddStep([&session, path] {
          session.WriteMessage(kLevelInformation,
                               Format("       File %s skipped: indexed already under another name\n", path.c_str()));
        });
        continue;
      }
      // Files met under a second name are not counted, but one skipped below for its path length
      // is, so it uses up a number and keeps the result true.
      ++count;
      // The number is copied now, since count may already be well ahead when this turn comes.
      auto announce = [&session, &file_list, path, number = count] {
        session.WriteMessage(kLevelInformation, Format("%5ld: File %s\n", number, path.c_str()));
        file_list.Add(path);
      };
      if (!CVornFileDict::IsPathStorable(path)) {
        // Its dictionary record could not be written, and every later text
        // would be named by the wrong record.
        scan.AddStep([&session, path, announce] {
          announce();
          session.WriteMessage(kLevelError, Format("Path longer than %d characters, file skipped: %s\n",
                                                   CVornFileDict::kMaxPathLength, path.c_str()));
        });
        continue;
      }
      // A file that could not be stat'ed has size 0 here, so the scan expects it to take no text
      // number; if it takes one after all, the later jobs are given again.
      scan.AddDocument(path, status.size, announce);
    }
    // Needed before the handler goes out of scope: the scan's destructor cancels waiting turns, it
    // does not take them.
    scan.Finish();
  }

  file_list.Close();
  sink.Finish();
  // Tested after the sink is finished, so the writers are ended even when there was nothing to
  // index.
  if (count == 0) {
    session.WriteMessage(kLevelNotice, "No input files.\n");
    return false;
  }
  return true;
}

}  // namespace vorn::index
