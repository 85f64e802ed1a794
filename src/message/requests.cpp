/*
 * Constructs the requests and walks their fields in wire order; the same walk serves writing and
 * reading, so moving a line changes what both sides expect. No value is checked here: an
 * operation, port or period outside its range passes through as given.
 */
#include "message/requests.h"

namespace vorn::message {

CVornLGINTransaction::CVornLGINTransaction(std::string name, std::string password)
    : CVornAbstractTypeTransaction(MSG_LGIN), m_name(std::move(name)), m_password(std::move(password)) {}

// Two fields, as the LGIN header announces; another one would also need a new count in
// message_codes.cpp.
void CVornLGINTransaction::VisitFields(FieldVisitor& visitor) {
  visitor.Text("NAME", m_name);
  visitor.Text("PSWD", m_password);
}

// INFS comes through here too: it changes the type and inherits the DBNM walk below.
CVornINFOTransaction::CVornINFOTransaction(int32_t type, std::string project)
    : CVornAbstractTypeTransaction(type), m_project(std::move(project)) {}

void CVornINFOTransaction::VisitFields(FieldVisitor& visitor) { visitor.Text("DBNM", m_project); }

CVornCHNGTransaction::CVornCHNGTransaction(std::string project, int32_t operation)
    : CVornAbstractTypeTransaction(MSG_CHNG), m_project(std::move(project)), m_operation(operation) {}

void CVornCHNGTransaction::VisitFields(FieldVisitor& visitor) {
  visitor.Text("DBNM", m_project);
  visitor.Number("OPER", m_operation);
}

CVornSCHEDTransaction::CVornSCHEDTransaction(std::string project, int32_t date)
    : CVornAbstractTypeTransaction(MSG_SCHD), m_project(std::move(project)), m_date(date) {}

void CVornSCHEDTransaction::VisitFields(FieldVisitor& visitor) {
  visitor.Text("DBNM", m_project);
  visitor.Number("DATE", m_date);
}

void CVornRSTRTransaction::VisitFields(FieldVisitor& visitor) { visitor.Number("RPRD", m_period); }

void CVornCPRTTransaction::VisitFields(FieldVisitor& visitor) { visitor.Number("PORT", m_port); }

CVornCHPWTransaction::CVornCHPWTransaction(std::string password)
    : CVornAbstractTypeTransaction(MSG_CHPW), m_password(std::move(password)) {}

void CVornCHPWTransaction::VisitFields(FieldVisitor& visitor) { visitor.Text("PSWD", m_password); }

CVornGURLTransaction::CVornGURLTransaction(std::string project, int32_t kind)
    : CVornAbstractTypeTransaction(MSG_GURL), m_project(std::move(project)), m_kind(kind) {}

// The project is visited even when it is empty, so the walk keeps the two fields that the header
// announces.
void CVornGURLTransaction::VisitFields(FieldVisitor& visitor) {
  visitor.Text("DBNM", m_project);
  visitor.Number("TURL", m_kind);
}

}  // namespace vorn::message
