// Fuzz target of the HTML handler: the input is a page. It is parsed for
// indexing (every call to the indexer's sink recorded) and for each kind of
// display: the whole document, its first words and the passage around its
// first hit, with the hits of a query on the compatibility textbase marked
// (words, a phrase and a proximity chain in every field, wildcard terms
// near each other in the title). Beyond "no
// crash": the work each parse counts, the stored text and the highlighted
// page stay in proportion to the page, and extracts hold no more words than
// asked for.
#include <cstdint>
#include <memory>
#include <string>

#include "common/recording_sink.h"
#include "fuzz_world.h"
#include "html/html_parse.h"
#include "html/html_wrapper.h"
#include "search/query/query_parser.h"
#include "support/handler/highlight_wrapper.h"

using vorn::html::VornHTMLWrapper;
using vorn::html::VornParseTaggedFile;
using vorn::search::CVornParseSearch;
using vorn::search::CVornSearch;

using vorn_fuzz::Require;

namespace {

struct Handler {
  vorn_fuzz::CompatWorld world;
  std::unique_ptr<VornHTMLWrapper> wrapper;
  std::unique_ptr<CVornSearch> query;

  Handler() {
    Require(world.Open() != nullptr, "the compatibility textbase opens");
    wrapper = std::make_unique<VornHTMLWrapper>(world.Cfg(), 0);
    wrapper->Initialize();
    CVornParseSearch parser;
    std::unique_ptr<CVornSearch> all = parser.Parse("river OR \"the thames\" OR (tower /w3 bridge /w5 london)", 0,
                                                    vorn_fuzz::CompatWorld::kSlot);
    std::unique_ptr<CVornSearch> title = parser.Parse("bri* /s1 lon*", 1, vorn_fuzz::CompatWorld::kSlot);
    Require(all != nullptr && title != nullptr, "the marking query parses");
    query = all->Or(*title);
    query->PrepareTerms();
  }
};

uint64_t WorkOf(VornParseFile* parser) {
  const auto* tagged = dynamic_cast<const VornParseTaggedFile*>(parser);
  return tagged != nullptr ? tagged->GetWork() : 0;
}

// Steps per byte that no page may need (the hostile-page tests hold every
// known page to 20).
constexpr uint64_t kStepsPerByte = 64;

// Indexes the page and shows it each way, checking the bounds.
void Parse(Handler& handler, const std::string& page) {
  const size_t size = page.size();
  const uint64_t bound = kStepsPerByte * size + 4096;

  {
    VornParseFile* parser = handler.wrapper->GetIndexingParser();
    vorn_test::RecordingSink sink;
    parser->SetIndexingWrapper(sink.Sink());
    parser->Parse(page.c_str());
    Require(WorkOf(parser) <= bound, "indexing work in proportion to the page");
    Require(sink.Bytes().size() <= 2 * size + 64, "stored text in proportion to the page");
    parser->SetIndexingWrapper(nullptr);
    handler.wrapper->FreeIndexingParser(parser);
  }

  const struct {
    VornHighlightWrapper::HighlightType type;
    int words;
  } kinds[] = {{VornHighlightWrapper::kWholeDocument, 0},
               {VornHighlightWrapper::kFirstWords, 200},
               {VornHighlightWrapper::kFirstHitPassage, 45}};
  for (const auto& kind : kinds) {
    VornParseFile* parser = handler.wrapper->GetHighlightParser();
    VornHighlightWrapper request;
    request.SetURL("http://host/page.html");
    request.SetSearch(handler.query.get());
    request.SetType(kind.type);
    request.SetWordsNumber(kind.words);
    parser->SetHighlightWrapper(&request);
    parser->Parse(page.c_str());
    handler.query->ResetMarking();
    Require(WorkOf(parser) <= bound, "display work in proportion to the page");
    Require(request.GetWork() <= bound, "extract work in proportion to the page");
    parser->GetOutput()->GetOutputBuffer();  // prints what is pending
    Require(parser->GetOutput()->GetTextLength() <= 16 * size + 65536,
            "highlighted page in proportion to the page");
    if (kind.words > 0) Require(request.GetSection().GetWordCount() <= kind.words, "extract within its words");
    parser->SetHighlightWrapper(nullptr);
    handler.wrapper->FreeHighlightParser(parser);
  }
}

Handler& TheHandler() {
  static Handler handler;
  // What a first page loads once (the plug-in's options, the wildcard
  // term's expansions) is not counted against the first input.
  static const bool warm = (Parse(handler, "<p>river bridge</p>"), true);
  (void)warm;
  return handler;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Handler& handler = TheHandler();
  vorn_fuzz::SlownessCheck slowness(size);
  Parse(handler, std::string(reinterpret_cast<const char*>(data), size));
  return 0;
}
