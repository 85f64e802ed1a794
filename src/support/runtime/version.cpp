/*
 * Supplies the version text as a constant that callers must not free.
 */
#include "support/runtime/version.h"

namespace vorn {
const char* VersionString() { return "0.1.0"; }
}
