#pragma once
// The requests of the administration client (types 0-14 but ADDB and NCFG,
// which have classes of their own: db_definition.h, orvex_config_message.h).
// Each class adds only its fields, in wire order.
#include <cstdint>
#include <string>

#include "message/message_types.h"

namespace vorn::message {

// LGIN: user name and password (plain text).
class CVornLGINTransaction : public CVornAbstractTypeTransaction {
 public:
  CVornLGINTransaction(std::string name = {}, std::string password = {});
  const std::string& GetName() const { return m_name; }
  const std::string& GetPassword() const { return m_password; }
  void VisitFields(FieldVisitor& visitor) override;

 private:
  std::string m_name;      // NAME
  std::string m_password;  // PSWD
};

// LGUT: ends the session; no field (its header still says one) and no reply.
class CVornLGUTTransaction : public CVornAbstractTypeTransaction {
 public:
  CVornLGUTTransaction() : CVornAbstractTypeTransaction(MSG_LGUT) {}
};

// A request without fields. The client builds its EXST, ACTV and GCFG
// requests with this class; the decoder makes EXST ones of it.
class CVornEXSTTransaction : public CVornAbstractTypeTransaction {
 public:
  explicit CVornEXSTTransaction(int32_t type = MSG_EXST) : CVornAbstractTypeTransaction(type) {}
};

// ACTV as the decoder makes it (answered like EXST).
class CVornACTVTransaction : public CVornAbstractTypeTransaction {
 public:
  CVornACTVTransaction() : CVornAbstractTypeTransaction(MSG_ACTV) {}
};

// GCFG as the decoder makes it: asks for the server's configuration.
class CVornGCFGTransaction : public CVornAbstractTypeTransaction {
 public:
  CVornGCFGTransaction() : CVornAbstractTypeTransaction(MSG_GCFG) {}
};

// INFO: asks for a project's definition.
class CVornINFOTransaction : public CVornAbstractTypeTransaction {
 public:
  explicit CVornINFOTransaction(std::string project = {}) : CVornINFOTransaction(MSG_INFO, std::move(project)) {}
  const std::string& GetProjectName() const { return m_project; }
  void VisitFields(FieldVisitor& visitor) override;

 protected:
  CVornINFOTransaction(int32_t type, std::string project);

 private:
  std::string m_project;  // DBNM
};

// INFS: asks for a project's statistics (same field as INFO).
class CVornINFSTransaction : public CVornINFOTransaction {
 public:
  explicit CVornINFSTransaction(std::string project = {}) : CVornINFOTransaction(MSG_INFS, std::move(project)) {}
};

// CHNG operations.
enum CHNG_OPERATION : int32_t {
  CHNG_START = 0,
  CHNG_STOP = 1,
  CHNG_UPDATE = 2,  // update now
  CHNG_REMOVE = 3,
};

// CHNG: one operation on a project.
class CVornCHNGTransaction : public CVornAbstractTypeTransaction {
 public:
  explicit CVornCHNGTransaction(std::string project = {}, int32_t operation = CHNG_START);
  const std::string& GetProjectName() const { return m_project; }
  int32_t GetOperation() const { return m_operation; }
  void VisitFields(FieldVisitor& visitor) override;

 private:
  std::string m_project;  // DBNM
  int32_t m_operation;    // OPER
};

// SCHD: a project name and a date.
class CVornSCHEDTransaction : public CVornAbstractTypeTransaction {
 public:
  explicit CVornSCHEDTransaction(std::string project = {}, int32_t date = 0);
  const std::string& GetProjectName() const { return m_project; }
  int32_t GetDate() const { return m_date; }
  void VisitFields(FieldVisitor& visitor) override;

 private:
  std::string m_project;  // DBNM
  int32_t m_date;         // DATE
};

// RSTR: a refresh period.
class CVornRSTRTransaction : public CVornAbstractTypeTransaction {
 public:
  explicit CVornRSTRTransaction(int32_t period = 0) : CVornAbstractTypeTransaction(MSG_RSTR), m_period(period) {}
  int32_t GetPeriod() const { return m_period; }
  void VisitFields(FieldVisitor& visitor) override;

 private:
  int32_t m_period;  // RPRD
};

// CPRT: a new administration port.
class CVornCPRTTransaction : public CVornAbstractTypeTransaction {
 public:
  explicit CVornCPRTTransaction(int32_t port = 0) : CVornAbstractTypeTransaction(MSG_CPRT), m_port(port) {}
  int32_t GetPort() const { return m_port; }
  void VisitFields(FieldVisitor& visitor) override;

 private:
  int32_t m_port;  // PORT
};

// CHPW: a new password.
class CVornCHPWTransaction : public CVornAbstractTypeTransaction {
 public:
  explicit CVornCHPWTransaction(std::string password = {});
  const std::string& GetPassword() const { return m_password; }
  void VisitFields(FieldVisitor& visitor) override;

 private:
  std::string m_password;  // PSWD
};

// GURL kinds: 1 the project's search page, any other value a log (the
// project's, or the server's when the name is empty).
enum GURL_KIND : int32_t {
  GURL_SEARCH_PAGE = 1,
  GURL_LOG = 2,
};

// GURL: asks for a URL.
class CVornGURLTransaction : public CVornAbstractTypeTransaction {
 public:
  explicit CVornGURLTransaction(std::string project = {}, int32_t kind = GURL_LOG);
  const std::string& GetProjectName() const { return m_project; }
  int32_t GetUrlKind() const { return m_kind; }
  void VisitFields(FieldVisitor& visitor) override;

 private:
  std::string m_project;  // DBNM (may be empty)
  int32_t m_kind;         // TURL
};

}  // namespace vorn::message
