#pragma once
// A parser of the handler tests' own, used in-process: the text is cut at
// '|' into text runs; a run that starts with '^' starts a new sentence and
// paragraph (SetNewParagraph). Each section is recorded, then highlighted
// (print or not) or deleted.
#include <atomic>
#include <string>
#include <vector>

#include "support/handler/parse_file.h"
#include "support/text/sections.h"

namespace doc_handler_test {

// Sections may be made and freed on several threads of one test.
inline std::atomic<int> g_liveSections{0};

// Counts its instances, so tests can see that every section was freed.
class CountedSection : public VornSection {
 public:
  CountedSection(VornOutput* output, const std::string& text, VornLangPackPtr pack)
      : VornSection(output, text, std::move(pack)) {
    ++g_liveSections;
  }
  ~CountedSection() override { --g_liveSections; }
};

class PiecesParser : public VornParseFile {
 public:
  enum Mode { kDelete, kHighlightPrint, kHighlightNoPrint };
  struct Seen {
    std::string text;
    int word, sentence, paragraph, wordInSentence, words;
  };

  explicit PiecesParser(VornTHWrapper* handler = nullptr, Mode mode = kDelete) : VornParseFile(handler), mode_(mode) {}

  int ParseInput(VornInput* input) override {
    OnStart();
    ++starts_;
    std::string text = input->GetUpTo('\0', 1);
    std::size_t begin = 0;
    while (begin <= text.size() && !DoStopParsing()) {
      std::size_t end = text.find('|', begin);
      if (end == std::string::npos) end = text.size();
      std::string piece = text.substr(begin, end - begin);
      if (!piece.empty() && piece[0] == '^') {
        SetNewParagraph(1);
        piece.erase(0, 1);
      }
      OnContents(piece);
      begin = end + 1;
    }
    return OnEnd();
  }

  void OnSection(VornSection* section) override {
    VornWord* first = section->GetFirstWord();
    seen_.push_back({section->GetRawContents(), section->GetWordPosition(), section->GetSentencePosition(),
                     section->GetParagraphPosition(), first != nullptr ? section->GetWordInSentence(first) : -1,
                     section->GetWordCount()});
    if (mode_ == kDelete) {
      delete section;
    } else {
      HighlightSection(section, mode_ == kHighlightPrint ? 1 : 0);
    }
  }

  VornSection* CreateSection(std::string text) override {
    return new CountedSection(GetOutput(), std::move(text), GetLangPack());
  }

  std::vector<Seen> seen_;
  int starts_ = 0;

 private:
  Mode mode_;
};

}  // namespace doc_handler_test
