#pragma once
// The classes that receive an index parser's calls (the writer sink itself,
// and a parse thread's recording of it) declare the callbacks of
// VORN_INDEXING_CALLBACKS (interfaces/indexing_wrapper.h) as methods under
// the list's names, with VORN_SINK_CALLBACK_METHODS; BindSinkCallbacks fills
// a parser's sink with them.
#include "interfaces/indexing_wrapper.h"

#define VORN_SINK_CALLBACK_METHOD(result, method, member, parameters) result method parameters;
#define VORN_SINK_CALLBACK_METHODS VORN_INDEXING_CALLBACKS(VORN_SINK_CALLBACK_METHOD)

namespace vorn::index {

template <typename Target>
void BindSinkCallbacks(VornIndexingWrapper& wrapper, Target* target) {
  wrapper.m_context = target;
#define VORN_BIND_SINK_CALLBACK(result, method, member, parameters) \
  wrapper.member = [](void* c, auto... arguments) -> result { return static_cast<Target*>(c)->method(arguments...); };
  VORN_INDEXING_CALLBACKS(VORN_BIND_SINK_CALLBACK)
#undef VORN_BIND_SINK_CALLBACK
  wrapper.m_virtualField = VornIndexingWrapper::kVirtualField;
}

}  // namespace vorn::index
