/*
 * Carries the traffic between a document viewer and its host. Requests go through the host
 * callback with a code and the info pointer stored beside it, while messages for the parent frame
 * go through a separate notifier. Either may be unset, and a request is then answered with 0 or
 * dropped. The notice that the view is going is sent at most once, whether PostNcDestroy or the
 * destructor gets there first.
 */
#include "support/handler/result_view.h"

CVornResultView::~CVornResultView() {
  // A host must learn that the view went, however it went.
  if (!m_destroyedTold && m_callback != nullptr) {
    m_destroyedTold = true;
    m_callback(kDestroyed, m_info, nullptr);
  }
}

void CVornResultView::GetZoomRange(int* low, int* high) {
  if (low != nullptr) *low = 0;
  if (high != nullptr) *high = 0;
}

void CVornResultView::SetHighlightNumber(int n) {
  m_highlights = n;
  // With n = 3, a current highlight of 5 becomes 0, while 3 stays.
  if (m_currentHighlight > n) m_currentHighlight = 0;
}

void CVornResultView::SetCallback(Callback callback, void* info) {
  m_callback = callback;
  m_info = info;
}

std::string CVornResultView::GetTitle() {
  if (m_titleChanged && m_callback != nullptr) {
    // The host writes straight into m_title. After a zero answer the flag stays set, so the next
    // call asks again.
    if (m_callback(kGiveTitle, m_info, &m_title) != 0) m_titleChanged = 0;
  }
  return m_title;
}

int CVornResultView::LinkPressed(const std::string& link) {
  if (m_callback == nullptr) return 0;
  std::string copy = link;
  return m_callback(kLinkPressed, m_info, &copy);
}

int CVornResultView::AskHostToNavigate(const std::string& location) {
  if (m_callback == nullptr) return 0;
  std::string copy = location;
  return m_callback(kNavigate, m_info, &copy);
}

int CVornResultView::AskHost(CallbackCode code, ViewCommand& command) {
  if (m_callback == nullptr) return 0;
  return m_callback(code, m_info, &command);
}

void CVornResultView::PostToParent(unsigned int message, void* first, std::intptr_t second) {
  if (m_notify != nullptr) m_notify(m_parent, message, first, second);
}

void CVornResultView::SetParentNotifier(ParentNotifier notify, void* parent) {
  m_notify = notify;
  m_parent = parent;
}

void CVornResultView::OnUpdate(CVornResultView* /*sender*/, std::intptr_t hint, void* hintObject) {
  if (m_notify != nullptr) m_notify(m_parent, kUpdateMessage, hintObject, hint);
}

void CVornResultView::PostNcDestroy() {
  if (m_destroyedTold) return;
  // Set before the call, so a callback that re-enters here is not told twice.
  m_destroyedTold = true;
  if (m_callback != nullptr) m_callback(kDestroyed, m_info, nullptr);
}
