#pragma once
// Pass 1, "Scanning input texts.": every input file of every document type
// of the index request goes through its document handler into the writers
// of the textbase (see IndexingSink), and its line into the file list. A
// file reached under several names (links) is indexed once, under the first
// name the folder walk meets.
#include <string>

#include "index/pass_context.h"

class VornHandlerLibrary;

namespace vorn::index {

// Loads the handler library of a document format; false after its message
// ("Error finding talking head ...", "Cannot load ...", "Error in ...").
bool LoadTalkingHead(PassContext& context, const std::string& format, VornHandlerLibrary& library);

// The threads that parse documents in pass 1: the settings store's
// "Orvex Server" value "MaxIndexingThreads", or, when it is 0 or missing,
// every processor the process may use; at most kMostIndexingThreads. With
// one, the run's own thread parses every document.
inline constexpr int kMostIndexingThreads = 64;
int IndexingThreads();

// True when at least one input file was met; false after "No input files.".
bool ScanInputTexts(PassContext& context);

// The file-list line of an input file: the path (in double quotes when it
// holds a comma), a comma, and its modification time as local
// "%m/%d/%Y,%H:%M" (empty when the file cannot be stat'ed).
std::string FileListLine(const std::string& path);

}  // namespace vorn::index
