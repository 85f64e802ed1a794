/*
 * Gives messages that carry no fields an empty field walk.
 */
#include "message/message_types.h"

namespace vorn::message {

void CVornAbstractTypeTransaction::VisitFields(FieldVisitor&) {}

}  // namespace vorn::message
