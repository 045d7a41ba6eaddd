#pragma once
// Destination masters as an import keeping the source formatting compares
// them: each with the destination's default text style carried into it.
// Kept by the caller across the imports into one presentation, so that a
// script importing slide after slide bakes each master once, not once per
// call and master. An entry serves again only for the same master bytes and
// the same style; a style that names relationships is not kept, since its
// bake also reads and changes relationship parts.

#include <map>
#include <mutex>
#include <string>

#include "opc/package.hh"

namespace quarn::core {

struct BakedMaster {
  opc::SharedBytes master;  // as the bake read it
  std::string style;        // the default text style as written
  // Null for a master that could not take the style: it is compared as
  // stored.
  opc::SharedBytes baked;
};

struct BakedMasterMemo {
  std::mutex lock;
  std::map<std::string, BakedMaster, std::less<>> masters;  // by part name
};

}  // namespace quarn::core
