#include "support/project/html_type_options.h"

#include "support/project/ini_worker.h"
#include "support/project/project_cfg.h"

const std::vector<std::string>& ShippedNonBreakingTags() {
  // The elements the HTML handler lets a word run across (the class
  // kInline of src/html/html_elements.cpp; a test keeps the two equal).
  static const std::vector<std::string> tags = {
      "a",    "abbr", "acronym", "b",   "bdi",  "bdo",    "big",    "cite",   "code", "data", "del",
      "dfn",  "em",   "font",    "i",   "ins",  "kbd",    "mark",   "nobr",   "s",    "samp", "small",
      "span", "strike", "strong", "sub", "sup", "time",   "tt",     "u",      "var",  "wbr"};
  return tags;
}

int WriteShippedHtmlOptions(const CVornFileCFG& cfg, int n) {
  INIWorker typeSection;
  typeSection.SetThrowException(0);
  cfg.SetFileTypeSection(n, typeSection);
  int size = 0;
  if (typeSection.GetNum(std::string(kNonBreakingTagsKey) + " Size", size)) return 1;
  return typeSection.PutStringArray(kNonBreakingTagsKey, ShippedNonBreakingTags());
}
