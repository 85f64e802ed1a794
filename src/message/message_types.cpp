#include "message/message_types.h"

void CVornAbstractTypeTransaction::VisitFields(FieldVisitor&) {}
