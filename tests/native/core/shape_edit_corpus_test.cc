// Real decks take every shape edit on their first slide: each succeeds or
// refuses with its message, and a result reopens, validates with no new
// kind of issue and keeps the bytes of every part it had no reason to
// touch.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <functional>
#include <set>

#include "core/arrange.hh"
#include "dml/connection_sites.hh"
#include "core/picture_insert.hh"
#include "core/shape_authoring.hh"
#include "core/shape_edit.hh"
#include "core/shape_remove.hh"
#include "core/ungroup.hh"
#include "corpus_fixture.hh"
#include "shape_edit_fixture.hh"

namespace quarn::core {
namespace {

using namespace testing;  // NOLINT: fixtures

// Builds a PNG signature and an IHDR chunk for a 2 by 2 image, with no pixel data after it. The
// picture step needs no image file on disk this way.
std::string tiny_png() {
  auto put32 = [](std::string& out, uint32_t v) {
    // PNG stores its integers with the highest byte first, whatever the byte order of the machine.
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
  };
  std::string out("\x89PNG\r\n\x1a\n", 8);
  std::string body = "IHDR";
  put32(body, 2);
  put32(body, 2);
  // The length is given because the literal contains zero bytes.
  body += std::string("\x08\x02\x00\x00\x00", 5);
  // The chunk length counts the data only: two sizes of 4 bytes and the 5 bytes above make 13,
  // without the 4 letters of the type.
  put32(out, 13);
  out += body;
  // The checksum covers the type and the data but not the length, which is why body is put
  // together separately.
  put32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
  return out;
}

// The outcome of an edit without its value.
template <class T>
Result<void> shape_edit_corpus_outcome(Result<T> r) {
  // Dropping the value lets edits with different result types share one function signature in the
  // table of steps, while the error passes through whole.
  if (!r) return std::unexpected(std::move(r.error()));
  return {};
}

TEST(ShapeEditCorpus, EveryDeckTakesEveryShapeEdit) {
  std::error_code ec;
  int decks = 0;
  const opc::SharedBytes image = opc::make_shared_bytes(tiny_png());
  // With an error code the iterator does not throw on a missing directory but is at its end at
  // once, so the loop is skipped and the count stays 0.
  for (const auto& entry : std::filesystem::directory_iterator(QUARN_CORPUS_DIR, ec)) {
    const std::string name = entry.path().filename().string();
    if (entry.path().extension() == ".md") continue;
    // A file whose size cannot be read is passed over, like one that is too large.
    if (entry.file_size(ec) > 400'000 || ec) continue;
    auto opened = open_presentation_bytes(read_file(entry.path()));
    if (!opened || opened->slides.empty()) continue;
    SCOPED_TRACE(name);
    // Counted before the tree is read, so a deck whose first slide has no readable tree still
    // keeps the test from being reported as skipped.
    ++decks;
    // The deck is committed once without an edit, so the package and the issues taken below as the
    // baseline come from a committed deck, as the results do.
    Presentation unchanged = *opened;
    ASSERT_TRUE(commit_staged_edit(*opened, std::move(unchanged)));
    const Presentation& original = *opened;
    // Kinds of issue the deck already has are not held against an edit.
    const std::set<std::string> kinds = issue_kinds(original);
    auto old_built = build_saved_package(original);
    ASSERT_TRUE(old_built);
    auto tree = slide_tree(original);
    if (!tree) continue;  // a slide whose tree does not read takes no shape edit
    const uint64_t count = tree->children.size();
    std::optional<uint64_t> first_group;
    // Only the top level is searched, because the ungroup step addresses the group by its index
    // there.
    for (uint64_t i = 0; i < count && !first_group; ++i) {
      if (tree->children[i].group() != nullptr) first_group = i;
    }
    using Edit = std::function<Result<void>(Presentation&)>;
    // A step that lacks the shapes it needs returns success without editing, and its untouched
    // copy is then checked like any other result. The lambdas hold references to locals of this
    // loop pass and must not outlive it.
    const std::pair<std::string, Edit> steps[] = {
        {"text box", [](Presentation& p) -> Result<void> { return shape_edit_corpus_outcome(append_shape_to_slide(p, 0, 0, 0, 914400, 914400)); }},
        {"picture", [&](Presentation& p) -> Result<void> { return shape_edit_corpus_outcome(add_picture_core(p, kSlide0, {}, image, "x.png", 0, 0, std::nullopt, std::nullopt)); }},
        {"table", [](Presentation& p) -> Result<void> { return shape_edit_corpus_outcome(append_imported_table(p, 0, 2, 3, 0, 0, 3000000, 600000)); }},
        {"move first", [&](Presentation& p) -> Result<void> {
           if (count == 0) return {};
           return edit_shape_on_copy(p, kSlide0, {0}, shape_edits::SetPosition{12700, 25400});
         }},
        {"align and distribute", [&](Presentation& p) -> Result<void> {
           if (count < 3) return {};
           if (auto done = align_shapes(GroupTarget{kSlide0, {}, &p}, {0, 1, 2}, AlignKind::kLeft, Reference::kSelection); !done) return done;
           return distribute_shapes(GroupTarget{kSlide0, {}, &p}, {0, 1, 2}, Direction::kVertical, Reference::kSelection);
         }},
        {"ungroup first group", [&](Presentation& p) -> Result<void> {
           if (!first_group) return {};
           return shape_edit_corpus_outcome(ungroup_shapes_core(p, kSlide0, {}, *first_group));
         }},
        {"remove last", [&](Presentation& p) -> Result<void> {
           if (count == 0) return {};
           return remove_shape_core(p, kSlide0, count - 1);
         }},
    };
    for (const auto& [what, edit] : steps) {
      // Each step gets its own copy of the baseline. The indices were taken from the original tree
      // and would no longer fit after an insertion, a removal or an ungrouping.
      Presentation p = original;
      auto done = edit(p);
      if (!done) {
        EXPECT_FALSE(done.error().message().empty()) << what;
        // A refused edit must leave the slides shared with the original, not merely equal to it.
        EXPECT_TRUE(p.slides.shares(original.slides)) << what;
        continue;
      }
      // Only the main part and the first slide are listed as parts the edit may change.
      check_result(*old_built, p, Allowed{{p.main_part_name, original.slides[0].part_name}}, kinds, what);
    }
  }
  if (decks == 0) GTEST_SKIP() << "no corpus at " << QUARN_CORPUS_DIR;
}

// Every shape a connector is glued to moves; the glued ends follow it on
// the page, whatever groups stand above the shape and the connector.
TEST(ShapeEditCorpus, ConnectorsFollowMovedShapes) {
  auto opened = open_corpus("stress021.pptx");
  if (!opened) GTEST_SKIP() << "stress021.pptx is not in the corpus";
  Presentation& p = *opened;
  // Drops the last index of a path, which leaves the path of the group holding the shape. The path
  // must not be empty.
  auto parent = [](const IndexPath& path) { return IndexPath(path.begin(), path.end() - 1); };
  int followed = 0;
  for (uint64_t slide = 0; slide < p.slides.size(); ++slide) {
    const PartOwnerKind owner{PartOwnerType::kSlide, slide};
    auto tree = slide_tree(p, slide);
    if (!tree) continue;
    // A set, so a shape with several connector ends glued to it is moved once per slide.
    std::set<uint32_t> targets;
    for (const ConnectionEnd& end : collect_connection_ends(tree->children)) targets.insert(end.target_id);
    for (uint32_t id : targets) {
      // Read again for each target, because the previous pass moved a shape and its connectors in
      // p.
      auto now = slide_tree(p, slide);
      auto path = find_shape_path_by_id(now->children, id);
      const dml::Transform2D* t = xfrm_of(*now, id);
      auto target_map = path ? group_path_transforms(now->children, parent(*path)) : std::nullopt;
      // Targets that are missing, have no offset of their own or sit under a group that gives no
      // map are passed over. The count at the end makes sure that not everything was.
      if (!path || t == nullptr || !t->off || !target_map) continue;
      // An end is stored in the coordinates of the connector's own group. Mapping it to the page
      // allows a comparison with a shape that sits in a different group.
      auto page_point = [&](const pml::GroupShape& in, const ConnectionEnd& end) -> std::optional<PointF> {
        auto map = group_path_transforms(in.children, parent(end.connector));
        auto point = connector_endpoint_point(*shape_at_path(in.children, end.connector), end.end);
        if (!map || !point) return std::nullopt;
        return map->apply({static_cast<double>(point->x), static_cast<double>(point->y)});
      };
      std::vector<std::pair<ConnectionEnd, PointF>> before;
      for (const ConnectionEnd& end : collect_connection_ends(now->children)) {
        if (end.target_id != id) continue;
        // An end with no page point before the move is left out, so its absence afterwards is not
        // taken for a failure.
        if (auto at = page_point(*now, end)) before.push_back({end, *at});
      }
      // The offsets are in the coordinates of the shape's own group, so on the page the shape may
      // move by another distance.
      auto moved = edit_shape_on_copy(p, owner, *path, shape_edits::SetPosition{t->off->x + 1000, t->off->y + 500});
      ASSERT_TRUE(moved) << moved.error().message();
      auto after = slide_tree(p, slide);
      const pml::ShapeElement& target = *by_id(*after, id);
      const dml::Transform2D& placed = *shape_xfrm(target);
      // The sites depend on the size of the shape as well as on its preset, so they are computed
      // from the extent read back after the move.
      auto sites = dml::preset_connection_sites(
          std::get<dml::PresetGeometry>(*target.sp()->shape_properties.geometry),
          static_cast<double>(placed.ext->cx), static_cast<double>(placed.ext->cy));
      ASSERT_TRUE(sites && *sites);
      // Takes a point in the shape's own box to the page: the shape's placement first, then the
      // groups above it. The group map from before the move is used again.
      const Affine2D site_map = target_map->compose(*shape_transform(placed));
      for (const auto& [end, point] : before) {
        auto at = page_point(*after, end);
        ASSERT_TRUE(at);
        // The end sits on its site of the moved shape, within rounding
        // through the group maps.
        const dml::ScenePoint local = (**sites)[end.site];
        const PointF site = site_map.apply({local.x, local.y});
        // An end that sat on its site and stayed behind would, outside scaled groups, be off by
        // 1000 and 500, far more than the tolerance.
        EXPECT_NEAR(at->x, site.x, 4.0) << "shape " << id;
        EXPECT_NEAR(at->y, site.y, 4.0) << "shape " << id;
        ++followed;
      }
    }
  }
  // Without this the test would pass on a deck in which every target was passed over.
  EXPECT_GT(followed, 0);
}

}  // namespace
}  // namespace quarn::core
