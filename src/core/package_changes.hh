// What a staged package changed since the package last committed, keys
// added and removed included, and the build that looks at those alone.
#pragma once

#include "core/presentation.hh"
#include "core/read_back.hh"
#include "opc/package.hh"

namespace quarn::core {

// The keys of `package` whose entries differ from `baseline`'s, as
// `package_changes` gives them, and also those present in one package only;
// `names_changed` says whether there are any of those.
[[nodiscard]] PackageChanges package_changes_by_key(const opc::OpcPackage& package,
                                                    const opc::OpcPackage& baseline);

// The package `build_package(p, true)` gives, looking at what changed
// since the record's last commit only, when it has one.
[[nodiscard]] Result<opc::OpcPackage> build_package_since_commit(const Presentation& p);

// After a commit that replaced `before` with `after` as the baseline: the
// field ids known for `before` become those of `after`, through the parts
// that changed (field_ids.cc). Nothing when none are known.
void carry_field_ids(const opc::OpcPackage& before, const std::shared_ptr<const opc::OpcPackage>& after);
// The same through the keys of the parts that changed: every part whose
// entry differs between the two is among them.
void carry_field_ids(const opc::OpcPackage& before, const std::shared_ptr<const opc::OpcPackage>& after,
                     const std::vector<std::string>& changed_parts);

}  // namespace quarn::core
