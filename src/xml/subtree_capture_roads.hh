// The two roads of capture_subtree (opaque.hh), for tests that hold the
// byte scan to the event-by-event read it replaces.
#pragma once

#include <cstddef>

#include "xml/thread_switch.hh"

namespace quarn::xml {

// While one lives, capture_subtree on this thread reads every element event
// by event instead of by the byte scan.
class CaptureSubtreesStepwiseWhileAlive : ThreadSwitch {
 public:
  CaptureSubtreesStepwiseWhileAlive();
};

namespace detail {
// How many elements capture_subtree has found the end of on this thread by
// scanning their bytes, stepping the reader over them.
[[nodiscard]] std::size_t subtrees_stepped_on_thread();
}  // namespace detail

}  // namespace quarn::xml
