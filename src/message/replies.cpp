/*
 * Walks the fields of the replies that carry any, in the order in which they travel, for writers
 * and readers alike.
 */
#include "message/replies.h"

namespace vorn::message {

// The type comes from the caller because several login answers share this class.
CVornLGINReply::CVornLGINReply(int32_t type, std::string text)
    : CVornAbstractTypeTransaction(type), m_text(std::move(text)) {}

void CVornLGINReply::VisitFields(FieldVisitor& visitor) { visitor.Text("RSTR", m_text); }

CVornDBSCTransaction::CVornDBSCTransaction(std::string project, Counts counts)
    : CVornAbstractTypeTransaction(MSG_DBSC), m_project(std::move(project)), m_counts(counts) {}

// One name and six numbers make the seven fields that the DBSC header announces; another field
// needs that count raised too.
void CVornDBSCTransaction::VisitFields(FieldVisitor& visitor) {
  visitor.Text("DBNM", m_project);
  visitor.Number("NMQR", m_counts.searches);
  visitor.Number("PGVD", m_counts.shown);
  visitor.Number("UPDT", m_counts.updates);
  visitor.Number("RJQR", m_counts.rejected);
  visitor.Number("OPDC", m_counts.dictionary);
  visitor.Number("HOUR", m_counts.hours);
}

void CVornWRNGReply::VisitFields(FieldVisitor& visitor) { visitor.Number("CODE", m_code); }

CVornGURLReply::CVornGURLReply(std::string url) : CVornAbstractTypeTransaction(MSG_URLR), m_url(std::move(url)) {}

void CVornGURLReply::VisitFields(FieldVisitor& visitor) { visitor.Text("DURL", m_url); }

}  // namespace vorn::message
