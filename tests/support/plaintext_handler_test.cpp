// The plain-text test handler, loaded through the settings store like any
// document handler: binding, handler lifetime, parser requests, and what an
// index parser sends to the indexing sink for small documents.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "doc_handler_test_util.h"
#include "platform/dynamic_library.h"
#include "support/project/doc_dictionary.h"
#include "support/handler/doc_handler.h"
#include "support/handler/doc_handler_library.h"
#include "support/handler/highlight_wrapper.h"
#include "support/handler/parse_file.h"
#include "support/util/registry.h"
#include "support/text/sections.h"

namespace {

using doc_handler_test::ProjectTest;
using doc_handler_test::RecordingSink;
using doc_handler_test::WriteFile;
using Calls = std::vector<std::string>;

constexpr const char* kPlugin = "libvorn_plaintext_handler.so";

class PlainTextHandlerTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    ASSERT_TRUE(SetVornValue("Divezov Uzoro\\PlainText", "Path", kPlugin));
    ASSERT_TRUE(library_.Load("PlainText")) << library_.GetError();
    handler_ = library_.GetWrapper(Cfg(), 0);
    ASSERT_NE(handler_, nullptr);
  }
  void TearDown() override {
    if (parser_ != nullptr) handler_->FreeIndexingParser(parser_);
    if (handler_ != nullptr) library_.ReleaseWrapper(handler_);
    ProjectTest::TearDown();
  }

  int LiveHandlers() {
    auto live = LibrarySymbol<int()>("VornTestLiveHandlers");
    return live != nullptr ? live() : -1;
  }
  template <typename Signature>
  Signature* LibrarySymbol(const char* name) {
    // A second handle on the same file: dlopen counts it, the symbols are
    // the loaded library's.
    if (!probe_.IsOpen()) probe_.Open(library_.GetPath());
    return probe_.Function<Signature>(name);
  }

  // An index parser of the handler with the recording sink and an output.
  VornParseFile* IndexParser() {
    if (parser_ == nullptr) {
      parser_ = handler_->GetIndexingParser();
      parser_->SetIndexingWrapper(sink_.Sink());
      parser_->SetOutput(parser_->CreateOutput());
    }
    return parser_;
  }
  // The calls for one document given as text.
  Calls Index(const std::string& text) {
    sink_.Clear();
    EXPECT_NE(IndexParser()->Parse(text.c_str()), 0);
    return sink_.Calls();
  }
  // Only the words and breaks of one document.
  Calls WordsAndBreaks(const std::string& text) {
    Calls all = Index(text);
    Calls kept;
    for (const std::string& call : all) {
      if (call.rfind("word ", 0) == 0 || call == "para" || call == "sent") kept.push_back(call);
    }
    return kept;
  }

  VornHandlerLibrary library_;
  vorn::platform::DynamicLibrary probe_;
  VornTHWrapper* handler_ = nullptr;
  VornParseFile* parser_ = nullptr;
  RecordingSink sink_;
};

// ---- Binding and lifetime --------------------------------------------------

TEST_F(PlainTextHandlerTest, OneObjectPerPathAndTypeCountedPerGetWrapper) {
  EXPECT_EQ(library_.GetWrapper(Cfg(), 0), handler_);
  EXPECT_EQ(LiveHandlers(), 1);
  // The same path with another spelling is another key.
  VornTHWrapper* other = library_.GetWrapper(folder_ + "/./proj.cfg", 0);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, handler_);
  EXPECT_EQ(LiveHandlers(), 2);
  library_.ReleaseWrapper(other);
  EXPECT_EQ(LiveHandlers(), 1);

  library_.ReleaseWrapper(handler_);  // the second Get is given back
  EXPECT_EQ(LiveHandlers(), 1);
  library_.ReleaseWrapper(handler_);
  EXPECT_EQ(LiveHandlers(), 0);
  handler_ = nullptr;
}

TEST_F(PlainTextHandlerTest, AnIndexParserOutKeepsTheHandlerUntilItIsGivenBack) {
  VornParseFile* parser = handler_->GetIndexingParser();
  ASSERT_NE(parser, nullptr);
  EXPECT_EQ(handler_->NoMoreOwners(), 0);
  library_.ReleaseWrapper(handler_);
  EXPECT_EQ(LiveHandlers(), 1);
  EXPECT_EQ(handler_->FreeIndexingParser(parser), 1);
  library_.ReleaseWrapper(handler_);
  EXPECT_EQ(LiveHandlers(), 0);
  handler_ = nullptr;
}

TEST_F(PlainTextHandlerTest, AFieldsParserOutDoesNotKeepTheHandler) {
  VornParseFile* parser = handler_->GetFieldsParser();
  ASSERT_NE(parser, nullptr);
  EXPECT_EQ(handler_->NoMoreOwners(), 1);
  library_.ReleaseWrapper(handler_);
  EXPECT_EQ(LiveHandlers(), 0);
  handler_ = nullptr;
  delete parser;  // the handler is gone; nobody else will
}

TEST_F(PlainTextHandlerTest, AParserOfAnotherHandlerIsNotFreed) {
  VornTHWrapper* other = library_.GetWrapper(Cfg(), 0);
  ASSERT_EQ(other, handler_);
  library_.ReleaseWrapper(other);
  VornTHWrapper* second = library_.GetWrapper(folder_ + "//proj.cfg", 0);
  ASSERT_NE(second, nullptr);
  VornParseFile* parser = second->GetHighlightParser();
  EXPECT_EQ(handler_->FreeHighlightParser(parser), 0);
  EXPECT_EQ(handler_->FreeIndexingParser(parser), 0);
  EXPECT_EQ(second->FreeHighlightParser(parser), 1);
  library_.ReleaseWrapper(second);
}

TEST_F(PlainTextHandlerTest, ADocumentTypeWithoutFtdGivesNoHandler) {
  EXPECT_EQ(library_.GetWrapper(Cfg(), 1), nullptr);   // no "FTD"
  EXPECT_EQ(library_.GetWrapper(Cfg(), 2), nullptr);   // empty "FTD"
  EXPECT_EQ(library_.GetWrapper(Cfg(), 9), nullptr);   // no such section
  EXPECT_EQ(library_.GetWrapper(Path("missing.cfg"), 0), nullptr);
  EXPECT_EQ(LiveHandlers(), 1);
}

TEST_F(PlainTextHandlerTest, BindingFailuresSayWhatWentWrong) {
  VornHandlerLibrary library;
  EXPECT_FALSE(library.Load("NoSuchFormat"));
  EXPECT_EQ(library.GetStatus(), VornHandlerLibrary::kNoPath);
  EXPECT_EQ(library.GetWrapper(Cfg(), 0), nullptr);

  ASSERT_TRUE(SetVornValue("Divezov Uzoro\\Broken", "Path", Path("nowhere.so")));
  EXPECT_FALSE(library.Load("Broken"));
  EXPECT_EQ(library.GetStatus(), VornHandlerLibrary::kCannotLoad);
  EXPECT_NE(library.GetError().find("nowhere.so"), std::string::npos);

  // The shared library itself exports neither function.
  EXPECT_FALSE(library.LoadFile("libvornsupport.so"));
  EXPECT_EQ(library.GetStatus(), VornHandlerLibrary::kMissingExport);
  EXPECT_FALSE(library.IsLoaded());

  // A handler built against another version of the interface is refused.
  EXPECT_FALSE(library.LoadFile("libvorn_future_handler.so"));
  EXPECT_EQ(library.GetStatus(), VornHandlerLibrary::kWrongVersion);
  EXPECT_NE(library.GetError().find("interface version"), std::string::npos);
  EXPECT_FALSE(library.IsLoaded());
}

TEST_F(PlainTextHandlerTest, OptionsComeFromTheDocumentTypeSection) {
  VornProperty* option = handler_->GetProperties().GetByNumber(0u);
  ASSERT_NE(option, nullptr);
  EXPECT_EQ(option->GetName(), "Newline Breaks");
  EXPECT_EQ(option->GetIntValue(), 0);
  EXPECT_EQ(handler_->OnPropertyChange(VornProperty("Newline Breaks", 1, 0u, 0u, 0)), HOLDER_ACCEPTED);
  EXPECT_EQ(handler_->OnPropertyChange(VornProperty("Other", 1, 5u, 0u, 0)), HOLDER_REFUSED);
  handler_->SaveProperties();
  EXPECT_NE(doc_handler_test::ReadFile(Cfg()).find("Newline Breaks=YES"), std::string::npos);
}

// ---- What an index parser sends -------------------------------------------

TEST_F(PlainTextHandlerTest, ADocumentSendsItsCallsInOrder) {
  const std::string document =
      "[title]\nHello, world.\n\n"
      "[body]\nThe e-mail costs 3.14 in the U.S.A. today\n\n"
      "[]\nplain words here\n";
  const Calls calls = Index(document);
  const Calls expected = {
      "text 1", "store 1", "start 1",
      // Title: its words, then its expression.
      "word hello|1|100|1|0", "word world|1|100|1|0", "word hello,_world.|1|80000100|1|1",
      // Body: a new paragraph; compound words with their parts (BREAKWORDS);
      // "U.S.A." ends a sentence.
      "para", "word the|2|140|1|0", "word e-mail|2|140|1|0", "word e|2|140|1|1", "word mail|2|140|1|1",
      "word costs|2|140|1|0", "word 3.14|2|140|1|0", "word 3|2|140|1|1", "word 14|2|140|1|1",
      "word in|2|140|1|0", "word the|2|140|1|0", "word u.s.a|2|140|1|0", "word u|2|140|1|1",
      "word s|2|140|1|1", "word a|2|140|1|1", "sent", "word today|2|140|1|0",
      "word the_e-mail_costs_3.14_in_the_u.s.a._today|2|80000140|1|1",
      // No indexed field: the virtual field, flags 4, no expression.
      "para", "word plain|125|4|1|0", "word words|125|4|1|0", "word here|125|4|1|0",
      "title Hello, world.", "bytes"};
  EXPECT_EQ(calls, expected);
  // The stored text is the document again.
  EXPECT_EQ(sink_.Bytes(), document);
}

TEST_F(PlainTextHandlerTest, WordCuttingAsTheSinkSeesIt) {
  struct Case {
    const char* text;
    Calls calls;
  };
  const Case cases[] = {
      {"Hello, world.", {"word hello|125|4|1|0", "word world|125|4|1|0"}},
      {"e-mail", {"word e-mail|125|4|2|0"}},
      {"3.14", {"word 3.14|125|4|3|0"}},
      {"U.S.A.", {"word u.s.a|125|4|4|0"}},
      {"(word).", {"word word|125|4|5|0"}},
      {"One. Two! Three? four", {"word one|125|4|6|0", "sent", "word two|125|4|6|0", "sent",
                                 "word three|125|4|6|0", "sent", "word four|125|4|6|0"}},
      // Newlines end nothing unless the handler asks for it.
      {"a\nb", {"word a|125|4|7|0", "word b|125|4|7|0"}},
      {"One\n\nTwo\n\n\nThree.", {"word one|125|4|8|0", "para", "word two|125|4|8|0", "para",
                                  "word three|125|4|8|0"}},
  };
  for (const Case& c : cases) EXPECT_EQ(WordsAndBreaks(c.text), c.calls) << c.text;
}

class NewlineBreaksTest : public PlainTextHandlerTest {
 protected:
  std::string TypeOptions() const override { return "Newline Breaks=YES\n"; }
};

TEST_F(NewlineBreaksTest, NewlinesEndSentencesAndParagraphs) {
  EXPECT_EQ(WordsAndBreaks("a\nb c.\nd"),
            (Calls{"word a|125|4|1|0", "para", "word b|125|4|1|0", "word c|125|4|1|0", "para",
                   "word d|125|4|1|0"}));
}

TEST_F(PlainTextHandlerTest, AWordInTwoFieldsIsSentOncePerField) {
  EXPECT_EQ(WordsAndBreaks("[both]\nshared e-mail\n"),
            (Calls{"word shared|1|100|1|0", "word shared|2|140|1|1", "word e-mail|1|100|1|0",
                   "word e-mail|2|140|1|1", "word e|2|140|1|1", "word mail|2|140|1|1",
                   "word shared_e-mail|1|80000100|1|1", "word shared_e-mail|2|80000140|1|1"}));
}

TEST_F(PlainTextHandlerTest, ANoIndexFieldGetsOnlyTheExpression) {
  EXPECT_EQ(WordsAndBreaks("[code]\nX Y\n"), (Calls{"word x_y|6|80000120|1|1"}));
  // A one-word expression ends with one 0xA0.
  EXPECT_EQ(WordsAndBreaks("[code]\nsingle\n"), (Calls{"word single_|6|80000120|2|1"}));
}

TEST_F(PlainTextHandlerTest, SortKeysAndEntriesAtTheDocumentEnd) {
  const Calls calls = Index("[year]\n42\n\n[author]\nSmith, John\n\n[keywords]\nAlpha|Beta@\n\n[]\nrest\n");
  const Calls expected = {
      "text 1", "store 1", "start 1",
      // A numeric sort field that is not indexed: its words go to the
      // virtual field.
      "word 42|125|4|1|0",
      "para", "word smith|4|100100|1|0", "word john|4|100100|1|0", "word smith,_john|4|80100100|1|1",
      // The entry paragraph sends no words of its own; its break does go.
      "para",
      "para", "word rest|125|4|1|0",
      // Slots 0 to 4, each ended by 0x13: 8 digits, 8 characters.
      "sort ^^^00000042^Smith, J^",
      "entry Alpha|Beta@", "start 1000", "word alpha|5|800000|1000|0", "word beta|5|800000|1000|0",
      "word entry#here#|5|800000|1000|0",
      "title ", "bytes"};
  EXPECT_EQ(calls, expected);

  // A later document without sort values still sends its row of slots;
  // the values of the last document are gone.
  EXPECT_EQ(Index("nothing\n"),
            (Calls{"text 2", "store 2", "start 2", "word nothing|125|4|2|0", "sort ^^^^^", "title ", "bytes"}));
}

TEST_F(PlainTextHandlerTest, OnlyTheFirstNumberOfADocumentCounts) {
  Index("[year]\n7\n\n[year]\n9\n");
  EXPECT_EQ(sink_.Calls("sort"), (Calls{"sort ^^^00000007^"}));
}

TEST_F(PlainTextHandlerTest, BadSortNumbersAndEntriesAreReportedAndSkipped) {
  Index("[year]\n123456789\n\n[keywords]\nno at sign\n\n[keywords]\nx@Nofield:1\n");
  EXPECT_EQ(sink_.Calls("msg"),
            (Calls{"msg 3: SORT: number 123456789 is out of range (textno 1, field Year)\n",
                   "msg 3: Entry error - '@' not found: field=5 - string=<no at sign>\n",
                   // The tail's own error text, then the entry as received.
                   "msg 3: Nofield:1\n   fieldname Nofield is invalid\n  see x@Nofield:1\n"}));
  EXPECT_EQ(sink_.Calls("sort"), (Calls{"sort ^^^^"}));
  EXPECT_TRUE(sink_.Calls("entry").empty());

  // A refused number leaves the slot empty, so the next one is read.
  Index("[year]\n-5\n\n[year]\n99999999999999\n\n[year]\n12\n");
  EXPECT_EQ(sink_.Calls("msg"),
            (Calls{"msg 3: SORT: number -5 is out of range (textno 2, field Year)\n",
                   "msg 3: SORT: number 999999999999... is out of range (textno 2, field Year)\n"}));
  EXPECT_EQ(sink_.Calls("sort"), (Calls{"sort ^^^00000012^"}));
}

TEST_F(PlainTextHandlerTest, EntryTailsNameFieldsByNumber) {
  Index("[keywords]\nIndex|Words@ Title:x ; Body:y\n");
  EXPECT_EQ(sink_.Calls("entry"), (Calls{"entry Index|Words@1:x;2:y;"}));
}

TEST_F(PlainTextHandlerTest, TextOfNoTextFieldsIsNotStored) {
  Index("before\n\n[secret]\nhidden words\n\n[]\nafter\n");
  EXPECT_EQ(sink_.Bytes(), "before\n\n[secret]\nafter\n");
  // Its words are indexed all the same (to the virtual field here).
  EXPECT_EQ(sink_.Calls("word").size(), 4u);
}

TEST_F(PlainTextHandlerTest, DocumentsAreRecordedInTheDictionary) {
  CVornFileDict dictionary;
  dictionary.Open(Path("DICT.TBX"));
  sink_.Sink()->m_dictionary = &dictionary;
  WriteFile(Path("a.txt"), "first\n");
  WriteFile(Path("b.txt"), "second\n");
  WriteFile(Path("empty.txt"), "");
  VornParseFile* parser = IndexParser();
  EXPECT_EQ(parser->ParseFile(Path("a.txt")), 1);
  EXPECT_EQ(parser->ParseFile(Path("empty.txt")), 1);  // nothing to index
  EXPECT_EQ(parser->ParseFile(Path("b.txt")), 1);
  EXPECT_EQ(parser->ParseFile(Path("missing.txt")), 0);
  dictionary.Close();

  std::string path;
  short numInText = -1;
  ASSERT_EQ(dictionary.GetRecordCount(), 2);
  ASSERT_TRUE(dictionary.GetFileName(1, path, &numInText));
  EXPECT_EQ(path, Path("a.txt"));
  EXPECT_EQ(numInText, 0);
  EXPECT_EQ(dictionary.GetFileType(2), 0);
  ASSERT_TRUE(dictionary.GetFileName(2, path));
  EXPECT_EQ(path, Path("b.txt"));
}

TEST_F(PlainTextHandlerTest, ATooLongPathIsReportedNotRecorded) {
  CVornFileDict dictionary;
  dictionary.Open(Path("DICT.TBX"));
  sink_.Sink()->m_dictionary = &dictionary;
  const std::string name = Path(std::string(250, 'x') + ".txt");
  WriteFile(name, "words\n");
  IndexParser()->ParseFile(name);
  ASSERT_EQ(sink_.Calls("msg").size(), 1u);
  EXPECT_NE(sink_.Calls("msg")[0].find("document dictionary"), std::string::npos);
}

class DynamicIndexTest : public PlainTextHandlerTest {
 protected:
  bool DynamicIndex() const override { return true; }
};

TEST_F(DynamicIndexTest, TextsOfADynamicIndexAreNotStored) {
  EXPECT_EQ(Index("one\n"), (Calls{"text 1", "start 1", "word one|125|4|1|0", "title "}));
}

// ---- Highlighting through the handler -----------------------------------------

// Marks every word equal to its word and counts its calls.
class WordMarker : public VornHitMarker {
 public:
  explicit WordMarker(std::string word) : word_(std::move(word)) {}
  void MarkSection(VornSection* section, const CVornFieldList& fields) override {
    fields_.push_back(fields);
    for (VornWord* word = section->GetFirstWord(); word != nullptr; word = section->GetNextWord(word)) {
      if (word->GetStriptWord() == word_) word->Mark();
    }
  }
  void ResetMarking() override { ++resets_; }
  std::vector<CVornFieldList> fields_;
  int resets_ = 0;

 private:
  std::string word_;
};

TEST_F(PlainTextHandlerTest, AHighlightParserWritesTheWholeDocument) {
  VornParseFile* parser = handler_->GetHighlightParser();
  ASSERT_NE(parser, nullptr);
  parser->SetOutput(parser->CreateOutput());
  WordMarker marker("world");
  VornHighlightWrapper request;
  request.SetSearch(&marker);
  parser->SetHighlightWrapper(&request);
  const std::string document = "[title]\nHello world\n\n[]\nmore world\n";
  EXPECT_EQ(parser->Parse(document.c_str()), 1);
  EXPECT_STREQ(parser->GetOutput()->GetOutputBuffer(), document.c_str());
  ASSERT_EQ(marker.fields_.size(), 2u);
  EXPECT_EQ(marker.fields_[0].IsSet(1), 1);
  EXPECT_EQ(marker.fields_[1].IsEmpty(), 1);
  EXPECT_EQ(marker.resets_, 1);
  EXPECT_EQ(handler_->FreeHighlightParser(parser), 1);
}

TEST_F(PlainTextHandlerTest, AFirstWordsExtractStopsTheParse) {
  VornParseFile* parser = handler_->GetHighlightParser();
  parser->SetOutput(parser->CreateOutput());
  parser->SetIndexingWrapper(sink_.Sink());  // to see the stop message
  VornHighlightWrapper request;
  request.SetType(VornHighlightWrapper::kFirstWords);
  request.SetWordsNumber(3);
  parser->SetHighlightWrapper(&request);
  EXPECT_EQ(parser->Parse("one two\n\nthree four\n\nfive six\n"), 1);
  // The collection stops at the section that reached N words and is cut to
  // N; the blank between sections is not needed after the newline.
  EXPECT_EQ(request.GetContents(), "one two\nthree");
  EXPECT_EQ(sink_.Calls("msg"), (Calls{"msg 1: Stopping parsing because: Put in enough words\n"}));
  EXPECT_STREQ(parser->GetOutput()->GetOutputBuffer(), "");
  handler_->FreeHighlightParser(parser);
}

}  // namespace
