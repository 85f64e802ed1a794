#pragma once
// The server's replies (types 15-24 but DBLS and INFR, which have classes of
// their own: db_list.h, db_definition.h). Each class adds only its fields,
// in wire order.
#include <cstdint>
#include <string>

#include "message/message_types.h"

namespace vorn::message {

// LIOK, LIDN, LIIU (and LOOK, which is never encoded): a login reply with a
// text (the server sends it empty).
class CVornLGINReply : public CVornAbstractTypeTransaction {
 public:
  explicit CVornLGINReply(int32_t type = MSG_LIOK, std::string text = {});
  const std::string& GetText() const { return m_text; }
  void VisitFields(FieldVisitor& visitor) override;

 private:
  std::string m_text;  // RSTR
};

// The numbers of a DBSC.
struct ProjectStatisticsCounts {
  int32_t searches = 0;    // NMQR
  int32_t shown = 0;       // PGVD documents shown
  int32_t updates = 0;     // UPDT finished updates
  int32_t rejected = 0;    // RJQR rejected requests
  int32_t dictionary = 0;  // OPDC dictionary requests
  int32_t hours = 0;       // HOUR hours covered
};

// DBSC: a project's statistics.
class CVornDBSCTransaction : public CVornAbstractTypeTransaction {
 public:
  using Counts = ProjectStatisticsCounts;

  explicit CVornDBSCTransaction(std::string project = {}, Counts counts = {});
  const std::string& GetProjectName() const { return m_project; }
  const Counts& GetCounts() const { return m_counts; }
  void VisitFields(FieldVisitor& visitor) override;

 private:
  std::string m_project;  // DBNM
  Counts m_counts;
};

// OKAY: the request was carried out.
class CVornOKReply : public CVornAbstractTypeTransaction {
 public:
  CVornOKReply() : CVornAbstractTypeTransaction(MSG_OKAY) {}
};

// WRNG: the request failed; the code says why (warning_text.h).
class CVornWRNGReply : public CVornAbstractTypeTransaction {
 public:
  explicit CVornWRNGReply(int32_t code = 0) : CVornAbstractTypeTransaction(MSG_WRNG), m_code(code) {}
  int32_t GetCode() const { return m_code; }
  void VisitFields(FieldVisitor& visitor) override;

 private:
  int32_t m_code;  // CODE
};

// URLR: the URL a GURL asked for.
class CVornGURLReply : public CVornAbstractTypeTransaction {
 public:
  explicit CVornGURLReply(std::string url = {});
  const std::string& GetUrl() const { return m_url; }
  void VisitFields(FieldVisitor& visitor) override;

 private:
  std::string m_url;  // DURL
};

}  // namespace vorn::message
