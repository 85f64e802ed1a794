/*
 * Keeps a table of statuses as three parallel lists of name, string and picture, whose common
 * index is the status number. Two maps give the number for a name or a string; they are derived
 * from the lists, so an edit that touches a name or string, or moves a number, ends in
 * RebuildStatusMaps. LoadStatuses and SaveStatuses carry the lists from and to numbered sections
 * of an INIWorker. The lists must stay equally long, since an index is checked once and then used
 * on all three.
 */
#include <algorithm>

#include "support/project/field_defs.h"
#include "support/project/field_internal.h"
#include "support/project/ini_worker.h"

using vorn::fields::NumberedSpaced;

namespace {

// A bad index reads as an empty string, which a caller cannot tell from a status whose text is
// empty.
std::string At(const std::vector<std::string>& list, int i) {
  return i >= 0 && static_cast<size_t>(i) < list.size() ? list[static_cast<size_t>(i)] : std::string();
}

int Find(const std::unordered_map<std::string, int>& map, const std::string& key) {
  auto found = map.find(key);
  return found == map.end() ? -1 : found->second;
}

}  // namespace

void CVornFileINI::RebuildStatusMaps() {
  // Rebuilt whole after every change: removing or swapping statuses moves
  // the numbers of others, which the maps must follow.
  m_statusByName.clear();
  m_statusByString.clear();
  // Empty texts get no entry, so looking one up gives -1. Of statuses with the same text the
  // highest number wins: the names "New", "Old", "New" map "New" to 2.
  for (size_t i = 0; i < m_statusNames.size(); ++i) {
    if (!m_statusNames[i].empty()) m_statusByName[m_statusNames[i]] = static_cast<int>(i);
    if (!m_statusStrings[i].empty()) m_statusByString[m_statusStrings[i]] = static_cast<int>(i);
  }
}

void CVornFileINI::LoadStatuses(INIWorker& worker) {
  worker.SetSection("Status");
  int number = 0;
  if (!worker.GetNum("Number", number) || number < 0) number = 0;
  // Each status has a section of its own, so the section count caps a damaged Number before the
  // loop fills the lists.
  number = std::min(number, static_cast<int>(worker.GetSectionNames().size()));
  for (int i = 0; i < number; ++i) {
    worker.SetSection(NumberedSpaced("Status", i));
    std::string name, string, picture;
    worker.GetString("Name", name);
    worker.GetString("String", string);
    worker.GetString("Picture", picture);
    m_statusNames.push_back(std::move(name));
    m_statusStrings.push_back(std::move(string));
    m_statusPictures.push_back(std::move(picture));
  }
  RebuildStatusMaps();
}

void CVornFileINI::SaveStatuses(INIWorker& worker) const {
  worker.SetSection("Status");
  // Number decides how many sections LoadStatuses reads back; the sections count from 0.
  worker.PutNum("Number", GetStatusesNumber());
  for (int i = 0; i < GetStatusesNumber(); ++i) {
    worker.SetSection(NumberedSpaced("Status", i));
    const size_t k = static_cast<size_t>(i);
    worker.PutString("Name", m_statusNames[k]);
    worker.PutString("String", m_statusStrings[k]);
    worker.PutString("Picture", m_statusPictures[k]);
  }
}

std::string CVornFileINI::GetStatusName(int i) const { return At(m_statusNames, i); }
std::string CVornFileINI::GetStatusString(int i) const { return At(m_statusStrings, i); }
std::string CVornFileINI::GetStatusPicture(int i) const { return At(m_statusPictures, i); }
int CVornFileINI::GetStatusByString(const std::string& text) const { return Find(m_statusByString, text); }
int CVornFileINI::GetStatusByName(const std::string& name) const { return Find(m_statusByName, name); }

// The new status goes last, so no existing number changes.
int CVornFileINI::AddStatus(std::string name, std::string string, std::string picture) {
  m_statusNames.push_back(std::move(name));
  m_statusStrings.push_back(std::move(string));
  m_statusPictures.push_back(std::move(picture));
  RebuildStatusMaps();
  return GetStatusesNumber() - 1;
}

int CVornFileINI::SetStatusName(int i, std::string name) {
  if (i < 0 || i >= GetStatusesNumber()) return 0;
  m_statusNames[static_cast<size_t>(i)] = std::move(name);
  RebuildStatusMaps();
  return 1;
}

int CVornFileINI::SetStatusString(int i, std::string string) {
  if (i < 0 || i >= GetStatusesNumber()) return 0;
  m_statusStrings[static_cast<size_t>(i)] = std::move(string);
  RebuildStatusMaps();
  return 1;
}

// Pictures are not a lookup key, so the maps stay valid without a rebuild.
int CVornFileINI::SetStatusPicture(int i, std::string picture) {
  if (i < 0 || i >= GetStatusesNumber()) return 0;
  m_statusPictures[static_cast<size_t>(i)] = std::move(picture);
  return 1;
}

int CVornFileINI::SetStatus(int i, std::string name, std::string string, std::string picture) {
  if (i < 0 || i >= GetStatusesNumber()) return 0;
  const size_t k = static_cast<size_t>(i);
  m_statusNames[k] = std::move(name);
  m_statusStrings[k] = std::move(string);
  m_statusPictures[k] = std::move(picture);
  RebuildStatusMaps();
  return 1;
}

// Later statuses move down by one: with four statuses, removing 1 turns 2 into 1 and 3 into 2.
// Numbers held by callers are not adjusted here.
int CVornFileINI::RemoveStatus(int i) {
  if (i < 0 || i >= GetStatusesNumber()) return 0;
  m_statusNames.erase(m_statusNames.begin() + i);
  m_statusStrings.erase(m_statusStrings.begin() + i);
  m_statusPictures.erase(m_statusPictures.begin() + i);
  RebuildStatusMaps();
  return 1;
}

// Swaps two statuses whole, so each then answers to the other's number.
int CVornFileINI::ReplaceStatuses(int i, int j) {
  if (i < 0 || j < 0 || i >= GetStatusesNumber() || j >= GetStatusesNumber()) return 0;
  const size_t a = static_cast<size_t>(i);
  const size_t b = static_cast<size_t>(j);
  std::swap(m_statusNames[a], m_statusNames[b]);
  std::swap(m_statusStrings[a], m_statusStrings[b]);
  std::swap(m_statusPictures[a], m_statusPictures[b]);
  RebuildStatusMaps();
  return 1;
}
