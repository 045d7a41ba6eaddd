// Shape edits on decks of 10 and 500 slides (the slide-structure decks,
// with slide 1 given three rectangles, a connector glued to the first and
// a group of two more): each edit commits through the write-and-read-back
// of the core, so this shows how a shape edit's cost grows with the deck.
// Rerouting, the owner's references and the trial write stay on one slide.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <zlib.h>

#include "../tests/native/core/deck_fixture.hh"
#include "core/arrange.hh"
#include "core/build.hh"
#include "core/connectors.hh"
#include "core/fill_edit.hh"
#include "core/open.hh"
#include "core/picture_insert.hh"
#include "core/shape_authoring.hh"
#include "core/shape_edit.hh"
#include "core/shape_insert.hh"
#include "core/shape_remove.hh"
#include "core/ungroup.hh"
#include "opc/package_writer.hh"
#include "pml/shape_id.hh"
#include "pml/shape_new.hh"
#include "thread_cpu.hh"

namespace {

// The core's commits run on the calling thread, so its processor time is theirs.
using Clock = quarn::bench::ThreadCpuClock;
using quarn::core::Presentation;
namespace core = quarn::core;
// Setup and edits both work on this one slide, so the two decks get the same work there and differ
// only in how many other slides surround it.
constexpr core::PartOwnerKind kSlide1{core::PartOwnerType::kSlide, 1};

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes any result type that converts to bool and carries an error with a message. It only reports
// and passes the verdict on, so each caller decides whether a failure ends the run.
template <class R>
bool ok(const R& r, const char* what) {
  if (!r) std::fprintf(stderr, "%s: %s\n", what, r.error().message().c_str());
  return bool(r);
}

// A PNG header the decks do not hold yet: signature and IHDR are all the
// sizing needs.
std::string new_png() {
  // PNG stores its integers with the most significant byte first, hence the shifts from 24 down to
  // 0: 16 is appended as 00 00 00 10, whatever the machine's own byte order.
  auto put32 = [](std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((v >> shift) & 0xFF);
  };
  std::string out("\x89PNG\r\n\x1a\n", 8);
  std::string body = "IHDR";
  put32(body, 16);
  put32(body, 16);
  // The explicit length is needed because the literal holds zero bytes: without it the string
  // would stop after two bytes, and the chunk would be shorter than the length written below.
  body += std::string("\x08\x02\x00\x00\x00", 5);
  // The length counts the chunk's data only, 4 + 4 + 5 = 13, without the four letters of its type.
  // The checksum further down does cover the type, which is why body starts with it.
  put32(out, 13);
  out += body;
  put32(out, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), body.size())));
  return out;
}

// The three numbers are child indexes in the top level of slide 1's shape tree, not shape ids. The
// picture index stays 0 until main has added the picture.
struct Deck {
  Presentation p;
  uint64_t first_rect = 0, group = 0, picture = 0;
};

Deck open_deck(int slides) {
  auto bytes = quarn::opc::write_package_zip(core::testing::structure_deck_package(slides));
  if (!bytes) std::exit(1);
  auto opened = core::open_presentation_bytes(*bytes);
  if (!ok(opened, "open")) std::exit(1);
  Deck d{std::move(*opened)};
  Presentation& p = d.p;
  auto rect = [&](int64_t x) { return core::append_imported_shape(p, 1, x, 100000, 400000, 300000); };
  // The order of these calls matters: a, b and c are later addressed as first_rect, first_rect + 1
  // and first_rect + 2, and g1 and g2 must be neighbours to be grouped as a run of two.
  auto a = rect(100000);
  auto b = rect(700000);
  auto c = rect(1300000);
  auto g1 = rect(2000000);
  auto g2 = rect(2600000);
  if (!ok(a, "rect") || !ok(b, "rect") || !ok(c, "rect") || !ok(g1, "rect") || !ok(g2, "rect")) std::exit(1);
  d.first_rect = a->path[0];
  // A connector glued to the first rectangle.
  uint64_t connector = 0;
  {
    // The tree is changed in a staged copy, and p takes it over only through the commit. The
    // session works on that copy, so it has to store its trees before the copy is moved away.
    Presentation staged = p;
    core::ShapeTreeSession session(staged);
    auto tree = session.tree(kSlide1);
    if (!tree) std::exit(1);
    auto id = core::allocate_shape_id(**tree, "bench");
    quarn::dml::Transform2D xfrm;
    xfrm.off = quarn::dml::Point2D{0, 0};
    xfrm.ext = quarn::dml::Size2D{10, 10};
    auto cxn = quarn::pml::new_connector_shape(*id, "Connector", "line", xfrm);
    if (!cxn) std::exit(1);
    // Read before the insertion, because the old child count is the index at which the connector
    // is then expected: with seven children present it becomes child 7.
    connector = (*tree)->children.size();
    core::insert_shape_at_group_path(**tree, {}, quarn::pml::ShapeElement{std::move(*cxn)});
    session.mark_changed(kSlide1);
    if (!ok(session.store(), "store") || !ok(core::commit_staged_edit(p, std::move(staged)), "commit")) std::exit(1);
  }
  // The connector is named by its index but its target by shape id, so the committed tree is read
  // again to get the id of the first rectangle.
  if (!ok(core::connect_connector_core(p, kSlide1, {connector}, core::ConnectorEnd::kEnd,
                                       *quarn::pml::parse_shape_id_attribute(
                                           core::read_owner_shape_tree(p, kSlide1).value()->children[d.first_rect]),
                                       3),
          "connect")) {
    std::exit(1);
  }
  // The last two rectangles grouped.
  {
    Presentation staged = p;
    core::ShapeTreeSession session(staged);
    auto tree = session.tree(kSlide1);
    auto id = core::allocate_shape_id(**tree, "bench");
    // The group takes the place of its first member, so the index of g1 serves both as the start
    // of the run and, after the call, as the index of the group itself.
    d.group = g1->path[0];
    if (!ok(core::group_shapes_in_tree(**tree, d.group, 2, *id, "Group"), "group")) std::exit(1);
    core::fit_group_to_children(*(*tree)->children[d.group].group());
    session.mark_changed(kSlide1);
    if (!session.store() || !core::commit_staged_edit(p, std::move(staged))) std::exit(1);
  }
  return d;
}

double median_ms(const Presentation& deck, int rounds, const std::function<bool(Presentation&)>& edit) {
  std::vector<double> times;
  for (int i = 0; i < rounds; ++i) {
    // Each round edits its own copy, made before the clock starts, so no round sees the changes of
    // an earlier one and the copying is not counted.
    Presentation p = deck;
    auto start = Clock::now();
    if (!edit(p)) std::exit(1);
    times.push_back(ms_since(start));
  }
  std::sort(times.begin(), times.end());
  // With 7 rounds this is index 3, the fourth smallest; with 6 it is also index 3, the upper of
  // the two middle times. At least one round is required.
  return times[times.size() / 2];
}

struct Operation {
  const char* name;
  std::function<bool(Presentation&)> edit;
};

}  // namespace

// Optional argument: rounds per operation (7).
int main(int argc, char** argv) {
  // Text that is not a number becomes 0 and is raised to 1, which keeps the list of times from
  // being empty.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  Deck small = open_deck(10);
  Deck large = open_deck(500);
  const quarn::opc::SharedBytes image = quarn::opc::make_shared_bytes(new_png());
  // Decks holding the picture the removal takes away again.
  auto with_picture = [&](Deck& d) {
    // The picture goes into a copy, because the picture operations below measure media that is new
    // to the deck and therefore need small.p and large.p without it.
    Presentation p = d.p;
    auto path = core::add_picture_core(p, kSlide1, {}, image, "bench.png", 0, 0, std::nullopt, std::nullopt);
    if (!ok(path, "picture")) std::exit(1);
    d.picture = (*path)[0];
    return p;
  };
  const Presentation small_pictured = with_picture(small);
  const Presentation large_pictured = with_picture(large);
  // The indexes of the small deck are used for the large one too, which holds as long as open_deck
  // builds slide 1 alike in both. The picture index is set by with_picture, so this must follow
  // those calls.
  const uint64_t rect = small.first_rect, group = small.group, picture = small.picture;
  const Operation operations[] = {
      {"move a glued shape",
       [&](Presentation& p) {
         return ok(core::edit_shape_on_copy(p, kSlide1, {rect}, core::shape_edits::SetPosition{50000, 60000}), "move");
       }},
      {"add_picture_shape (new media)",
       [&](Presentation& p) {
         return ok(core::add_picture_core(p, kSlide1, {}, image, "bench.png", 0, 0, std::nullopt, std::nullopt),
                   "picture");
       }},
      {"picture fill",
       [&](Presentation& p) {
         return ok(core::set_picture_fill(p, core::fill_owners::SlideShape{1, {rect + 1}}, image, "bench.png"),
                   "fill");
       }},
      {"ungroup", [&](Presentation& p) { return ok(core::ungroup_shapes_core(p, kSlide1, {}, group), "ungroup"); }},
      {"align three shapes",
       [&](Presentation& p) {
         return ok(core::align_shapes(core::GroupTarget{kSlide1, {}, &p}, {rect, rect + 1, rect + 2},
                                      core::AlignKind::kTop, core::Reference::kSelection),
                   "align");
       }},
  };
  int failures = 0;
  auto report = [&](const char* name, double a, double b) {
    const double ratio = b / a;
    // For example, 4 ms against 9 ms gives 2.25 and counts as a failure, while exactly 2.0 still
    // passes.
    if (ratio > 2.0) ++failures;
    std::printf("%-32s  10 slides %8.2f ms  500 slides %8.2f ms  ratio %5.2f%s\n", name, a, b, ratio,
                ratio > 2.0 ? "  (over 2x)" : "");
  };
  for (const Operation& op : operations) {
    report(op.name, median_ms(small.p, rounds, op.edit), median_ms(large.p, rounds, op.edit));
  }
  // Measured apart from the table because it needs the decks that already hold the picture.
  auto remove = [&](Presentation& p) { return ok(core::remove_shape_core(p, kSlide1, picture), "remove"); };
  report("remove the picture (pruned)", median_ms(small_pictured, rounds, remove),
         median_ms(large_pictured, rounds, remove));
  // Status 2 means that some cost grew too much with the deck; a failed setup or edit has already
  // ended the run with 1.
  return failures == 0 ? 0 : 2;
}
