#pragma once
// The document answer (query type 3): the document at a position of a
// stored result list, written by the highlight parser of its document type
// with the hits of the query marked and anchored, links opening in the
// whole window, and the trailer form that carries the search context back.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "server/pages/answer_context.h"

namespace vorn::tarvind {

// Appends the document at context.position to out. When its type has no
// highlight parser, traces string 255 and appends string 256 ("Cannot
// retrieve a document of this type"); the same text when the document
// cannot be read. Returns true when the document was written.
bool BuildDocumentPage(const AnswerContext& context, std::string& out);
// The same, handing the page to `write` as it is made: the highlighted
// document is not copied again on its way out.
bool BuildDocumentPage(const AnswerContext& context, const std::function<void(std::string_view)>& write);

// What building the document at context.position weighs in the document
// turns (document_turns.h): the size of the document's file, or
// kUnknownDocumentBytes when no file tells it (a stored text whose file has
// gone since, or no such document).
inline constexpr uint64_t kUnknownDocumentBytes = 1u << 20;
uint64_t DocumentBytes(const AnswerContext& context);

}  // namespace vorn::tarvind
