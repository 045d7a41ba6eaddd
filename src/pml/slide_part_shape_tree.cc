#include "pml/slide_part_shape_tree.hh"

#include "pml/shape_tree.hh"

namespace quarn::pml {

Result<std::shared_ptr<const GroupShape>> ShapeTreeSource::tree() const {
  // Held across the parse so that concurrent first readers parse once.
  std::lock_guard lock(mutex_);
  if (parsed_) return parsed_;
  auto parsed = read_slide_shape_tree(xml_, bindings_);
  if (!parsed) return std::unexpected(std::move(parsed.error()));
  parsed_ = std::make_shared<const GroupShape>(std::move(*parsed));
  return parsed_;
}

Result<std::shared_ptr<const GroupShape>> shared_shape_tree(const CommonSlideData& common) {
  return common.shape_tree.tree();
}

Result<GroupShape> read_shape_tree(const CommonSlideData& common) {
  auto tree = common.shape_tree.tree();
  if (!tree) return std::unexpected(std::move(tree.error()));
  return GroupShape(**tree);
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
  common.shape_tree.set_xml(std::move(bytes));
  return {};
}

}  // namespace quarn::pml
