// Whether owner transactions in which every owner stays in place may keep
// the registry when the clone's inventory is the registry, instead of
// taking the whole inventory (on by default; the tests compare both roads).
#pragma once

namespace quarn::py {

void keep_unchanged_registry(bool allowed);
[[nodiscard]] bool unchanged_registry_kept();

}  // namespace quarn::py
