#pragma once
// The direct road of read_timing: the whole `p:timing` read by one event
// reader in one pass, each element met once. It answers only when it is
// sure to give what the stepwise readers give; anything else (an error of
// any kind, markup it does not know to be harmless) sends read_timing down
// the stepwise road, which alone words the errors.

#include <optional>

#include "pml/shared_bytes.hh"
#include "pml/timing.hh"
#include "pml/xml_support.hh"
#include "xml/thread_switch.hh"

namespace quarn::pml {

// The timing as the stepwise readers would read it, or none when this road
// is not sure of that.
[[nodiscard]] std::optional<Timing> read_timing_in_one_pass(const SharedBytes& text,
                                                            const NamespaceScope& parent);

// While one lives, read_timing on this thread takes the stepwise road only:
// kept so tests can hold both roads to the same models and faults.
class ReadTimingStepwiseWhileAlive : xml::ThreadSwitch {
 public:
  ReadTimingStepwiseWhileAlive();
};

// True while a ReadTimingStepwiseWhileAlive lives on this thread.
[[nodiscard]] bool timing_read_stepwise();

}  // namespace quarn::pml
