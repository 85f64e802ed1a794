#pragma once
// The passes that sort what the input scan gathered: pass 2 turns the
// marker stream into the word text lists, positions and units; pass 3 turns
// the numeric values into one value list per numeric or date field.
#include "index/pass_context.h"

namespace vorn::index {

// Pass 2, "Sorting data from all input files.": false (after "No words in
// textbase.") when the marker stream is missing or empty.
bool SortInputData(PassContext& context);

// Pass 3, "Sorting data from all numeric fields.": always true.
bool SortNumericFields(PassContext& context);

}  // namespace vorn::index
