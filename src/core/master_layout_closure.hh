#pragma once
// The destination layout a slide imported with its source formatting uses:
// an equivalent destination layout when there is one, else a copy of the
// source layout under an equivalent destination master, else under a copy
// of the source master too. A layout map shared by the whole import makes
// each source layout and master resolve once.

#include <optional>
#include <string>
#include <string_view>

#include "core/baked_master_memo.hh"
#include "core/error.hh"
#include "core/presentation.hh"
#include "core/related_part_copy.hh"
#include "core/slide_import_context.hh"
#include "opc/package.hh"

namespace quarn::core {

// Source layout or master -> the destination layout or master it matched
// or was copied to.
using LayoutMap = PartNameMap;

class BakedDestinationMasters;

// What a source layout or master is compared with. Source masters carry
// their presentation's default text style; destination masters sit under
// theirs. `baked` gives the destination as its masters would read with
// their own default carried the same way (absent when the import keeps no
// source formatting); a part matching there is reused as it stands in
// `destination`.
struct ClosureComparison {
  BakedDestinationMasters* baked = nullptr;
};

[[nodiscard]] Result<std::string> copy_master_layout_closure(Presentation& destination,
                                                             const opc::OpcPackage& source,
                                                             const std::string& layout, LayoutMap& map,
                                                             const ClosureComparison& comparison,
                                                             PartNamer& namer);

// The relationship set of `copy`, the destination copy of source layout or
// master `part`: images stored once by content, themes, tags and drawings
// copied, a layout's master link pointed at `master`, a master's layout
// links dropped; every Id kept.
[[nodiscard]] Result<opc::RelationshipSet> copy_layout_relationships(
    Presentation& destination, const opc::OpcPackage& source, const std::string& part, std::string_view copy,
    const std::optional<std::string>& master, PartNamer& namer);

// The destination package with each master given the destination's own
// default text style, as source masters receive theirs; nothing when the
// destination has none. A master that cannot take it stays as stored. Made
// from the destination as the import found it, and only when a comparison
// first needs it: a layout that matches as stored never does. `memo`, when
// given, keeps the bakes for later imports into the same presentation.
class BakedDestinationMasters {
 public:
  BakedDestinationMasters(const Presentation& destination, BakedMasterMemo* memo);
  [[nodiscard]] const opc::OpcPackage* package();

 private:
  void bake();

  BakedMasterMemo* memo_;
  std::optional<dml::TextListStyle> style_;
  opc::OpcPackage found_;
  std::string main_part_;
  std::vector<std::string> masters_;
  bool made_ = false;
};

}  // namespace quarn::core
