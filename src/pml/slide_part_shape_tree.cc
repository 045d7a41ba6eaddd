#include "pml/slide_part_shape_tree.hh"

#include "pml/shape_tree.hh"

namespace quarn::pml {

Result<GroupShape> read_shape_tree(const CommonSlideData& common) {
  return read_slide_shape_tree(common.shape_tree.xml, common.shape_tree.bindings);
}

Result<void> store_shape_tree(CommonSlideData& common, const GroupShape& tree) {
  if (auto depth = check_shape_tree_depth(tree.children); !depth) {
    return std::unexpected(depth.error());
  }
  std::string bytes;
  xml::Writer out(bytes);
  if (auto written = write_group_shape(out, GroupRootKind::SpTree, tree, true); !written) {
    return written;
  }
  if (!out.ok()) return std::unexpected(xml::invalid_value_error("malformed written shape tree"));
  common.shape_tree.xml = std::move(bytes);
  return {};
}

}  // namespace quarn::pml
