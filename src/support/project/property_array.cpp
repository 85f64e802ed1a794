/*
 * Keeps one object's properties in two parallel orders and answers look-ups by binary search over
 * whichever order suits. The number-ordered vector owns the objects and the group-ordered one
 * holds plain pointers to them, so each insertion or removal has to update both. Two flags and a
 * group filter select the view that index look-ups, the size and the look-up by number alone go
 * through; insertion, replacement and removal ignore it. The searches rely on a held property
 * keeping its group and number, since nothing re-sorts after a change made in place.
 */
#include <algorithm>

#include "support/project/properties.h"

namespace {

// The argument order is fixed by the algorithms: upper_bound passes the sought value first,
// lower_bound passes it second, hence the mirrored pairs of helpers.
bool LessByNumber(uint32_t number, const std::unique_ptr<VornProperty>& p) {
  return number < p->GetNumber();
}

bool NumberBelow(const std::unique_ptr<VornProperty>& p, uint32_t number) {
  return p->GetNumber() < number;
}

bool GroupBelow(const VornProperty* p, uint32_t group) { return p->GetGroup() < group; }

bool GroupAbove(uint32_t group, const VornProperty* p) { return group < p->GetGroup(); }

bool InRange(int index, std::size_t size) {
  return index >= 0 && static_cast<std::size_t>(index) < size;
}

}  // namespace

VornPropertyArray::VornPropertyArray() = default;

VornPropertyArray::VornPropertyArray(const VornPropertyArray& other) { Copy(other); }

// The current view of this array stays as it was; only the contents are replaced.
VornPropertyArray& VornPropertyArray::operator=(const VornPropertyArray& other) {
  Copy(other);
  return *this;
}

VornPropertyArray::~VornPropertyArray() = default;

// ---- ownership ----

int VornPropertyArray::Add(VornProperty* p) {
  // The duplicate test searches the group order directly, so an active one-group view cannot hide
  // a clash.
  if (p == nullptr || GetAt(p->GetGroup(), p->GetNumber()) != nullptr) return 0;
  // After every property with an equal number, so that properties of one
  // number keep the order in which they came.
  const auto at =
      std::upper_bound(m_byNumber.begin(), m_byNumber.end(), p->GetNumber(), LessByNumber);
  m_byNumber.insert(at, std::unique_ptr<VornProperty>(p));
  InsertByGroup(p);
  return 1;
}

int VornPropertyArray::Add(std::unique_ptr<VornProperty>&& p) {
  if (!Add(p.get())) return 0;
  // Without the release, both the caller's pointer and the array would delete the object.
  p.release();  // now owned by m_byNumber
  return 1;
}

int VornPropertyArray::Replace(VornProperty* p) {
  if (p == nullptr) return -1;
  if (p->GetType() == VornProperty::PT_ID) {
    SetID(p);
    return -2;
  }
  // Finds the first of equal numbers, whatever its group: with numbers 3, 5, 5, 8, a newcomer
  // numbered 5 replaces index 1.
  const auto at =
      std::lower_bound(m_byNumber.begin(), m_byNumber.end(), p->GetNumber(), NumberBelow);
  if (at == m_byNumber.end() || (*at)->GetNumber() != p->GetNumber()) return -1;
  const int index = static_cast<int>(at - m_byNumber.begin());
  // Resetting the slot to the pointer it already holds would delete the object and keep a dangling
  // pointer.
  if (at->get() == p) return index;
  // Must come before the reset, which deletes the old property that the group order still points
  // to.
  EraseByGroup(at->get());
  at->reset(p);
  // The newcomer may carry another group, so it takes its sorted place in
  // group order rather than the old one's slot.
  InsertByGroup(p);
  return index;
}

void VornPropertyArray::Remove(uint32_t number) {
  const auto at = std::lower_bound(m_byNumber.begin(), m_byNumber.end(), number, NumberBelow);
  if (at == m_byNumber.end() || (*at)->GetNumber() != number) return;
  EraseByGroup(at->get());
  m_byNumber.erase(at);
}

void VornPropertyArray::RemoveAll() {
  m_byGroup.clear();
  m_byNumber.clear();
  m_id.reset();
}

void VornPropertyArray::SetID(VornProperty* p) {
  // The same pointer is left alone, because reset would delete the property being kept.
  if (p != m_id.get()) m_id.reset(p);
}

void VornPropertyArray::SetID(std::unique_ptr<VornProperty> p) {
  if (p.get() == m_id.get()) {
    p.release();  // already ours
    return;
  }
  m_id = std::move(p);
}

// ---- look-ups ----

VornProperty* VornPropertyArray::GetAt(uint32_t number) const {
  if (InGroupView()) return GetAt(m_groupFilter, number);
  const auto at = std::lower_bound(m_byNumber.begin(), m_byNumber.end(), number, NumberBelow);
  if (at == m_byNumber.end() || (*at)->GetNumber() != number) return nullptr;
  return at->get();
}

// Works in any view: inside one group's range the pointers are sorted by number, so a second
// binary search is enough.
VornProperty* VornPropertyArray::GetAt(uint32_t group, uint32_t number) const {
  const auto [first, last] = GroupRange(group);
  const auto begin = m_byGroup.begin() + static_cast<std::ptrdiff_t>(first);
  const auto end = m_byGroup.begin() + static_cast<std::ptrdiff_t>(last);
  const auto at = std::lower_bound(begin, end, number, [](const VornProperty* p, uint32_t n) {
    return p->GetNumber() < n;
  });
  if (at == end || (*at)->GetNumber() != number) return nullptr;
  return *at;
}

VornProperty* VornPropertyArray::GetAt(int index) const {
  if (InGroupView()) return GetAt(m_groupFilter, index);
  if (m_all) return InRange(index, m_byNumber.size()) ? m_byNumber[index].get() : nullptr;
  return InRange(index, m_byGroup.size()) ? m_byGroup[index] : nullptr;
}

VornProperty* VornPropertyArray::GetAt(uint32_t group, int index) const {
  // With groups 1, 1, 4, 4, 4, group 4 spans 2 to 5, so index 1 gives slot 3 and index 3 is
  // refused.
  const auto [first, last] = GroupRange(group);
  if (!InRange(index, last - first)) return nullptr;
  return m_byGroup[first + static_cast<std::size_t>(index)];
}

int VornPropertyArray::GetSize() const {
  if (InGroupView()) {
    const auto [first, last] = GroupRange(m_groupFilter);
    return static_cast<int>(last - first);
  }
  // Both vectors hold the same objects, so one size serves the two views over all properties.
  return static_cast<int>(m_byNumber.size());
}

void VornPropertyArray::SetBroadType(uint32_t group) {
  m_all = 0;
  m_useGroup = 1;
  m_groupFilter = group;
}

void VornPropertyArray::SetAllView() {
  m_all = 1;
  m_useGroup = 0;
}

void VornPropertyArray::SetGroupOrderView() {
  m_all = 0;
  m_useGroup = 0;
}

VornProperty* VornPropertyArray::GetByName(const std::string& name) const {
  for (const auto& p : m_byNumber) {
    if (p->GetName() == name) return p.get();
  }
  return nullptr;
}

// Compares numbers only, so the index may belong to a property of another group. It matches
// GetAt(int) only in the initial view.
int VornPropertyArray::Find(const VornProperty* p) const {
  if (p == nullptr) return -1;
  const auto at =
      std::lower_bound(m_byNumber.begin(), m_byNumber.end(), p->GetNumber(), NumberBelow);
  if (at == m_byNumber.end() || (*at)->GetNumber() != p->GetNumber()) return -1;
  return static_cast<int>(at - m_byNumber.begin());
}

void VornPropertyArray::Copy(const VornPropertyArray& other) {
  // Copying onto itself would otherwise empty the source before it is read.
  if (&other == this) return;
  RemoveAll();
  for (const auto& p : other.m_byNumber) Add(std::make_unique<VornProperty>(*p));
}

// ---- group order ----

std::pair<std::size_t, std::size_t> VornPropertyArray::GroupRange(uint32_t group) const {
  // An absent group yields an empty range, with both ends at the place where it would be inserted.
  const auto first = std::lower_bound(m_byGroup.begin(), m_byGroup.end(), group, GroupBelow);
  const auto last = std::upper_bound(first, m_byGroup.end(), group, GroupAbove);
  return {static_cast<std::size_t>(first - m_byGroup.begin()),
          static_cast<std::size_t>(last - m_byGroup.begin())};
}

void VornPropertyArray::InsertByGroup(VornProperty* p) {
  const auto at = std::upper_bound(
      m_byGroup.begin(), m_byGroup.end(), p,
      [](const VornProperty* a, const VornProperty* b) { return *a < *b; });
  m_byGroup.insert(at, p);
}

// Searches by address rather than by order, so exactly this object's entry goes.
void VornPropertyArray::EraseByGroup(const VornProperty* p) {
  const auto at = std::find(m_byGroup.begin(), m_byGroup.end(), p);
  if (at != m_byGroup.end()) m_byGroup.erase(at);
}
