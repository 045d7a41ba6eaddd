// A deck's slides ready for page resolution: each slide's part with its
// layout, master and theme, parsed once per deck and shared between the
// slides that use them, and the slide's relationship index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dml/table_style.hh"
#include "dml/theme.hh"
#include "opc/package.hh"
#include "pml/presentation_part.hh"
#include "pml/slide_part.hh"
#include "scene/layout_context.hh"
#include "scene/relationship_index.hh"

namespace quarn::scene {

// Why a deck or one of its slides could not be prepared. Structural faults
// name the part (and relationship) concerned so the caller can tell which
// slide, layout, master or theme is broken; `message` always reads alone.
struct DeckError {
  enum class Kind : std::uint8_t {
    Other,                  // message only
    MissingMainDocument,    //
    MissingPart,            // part
    MalformedPart,          // part, detail
    MissingRelationship,    // part (source), relationship_id
    WrongRelationshipType,  // part (source), relationship_id, actual, expected
    ExternalRelationship,   // part (source), relationship_id
  };
  DeckError() = default;
  DeckError(std::string text) : message(std::move(text)) {}  // NOLINT: a plain message

  std::string message;
  Kind kind = Kind::Other;
  std::string part;
  std::string relationship_id;
  std::string detail;  // the reader's text of a malformed part
  std::string actual, expected;
};

// One slide and the parts it inherits from; the context borrows them.
struct PageSource {
  std::string part_name;
  std::string layout_part, master_part;
  std::shared_ptr<const pml::SlidePart> page;
  std::shared_ptr<const pml::SlidePart> layout;
  std::shared_ptr<const pml::MasterPart> master;
  std::shared_ptr<const dml::ThemeData> theme;
  RelationshipIndex relationships;
};

// A part model a caller already read and the very buffer it read it from,
// whole, with the reader a page would use for the part (slide, layout or
// master reader).
template <class T>
struct ReadPart {
  std::shared_ptr<const T> model;
  opc::SharedBytes source;
};

// Models already read, by part name (ASCII case folded). A page takes one
// instead of reading the part only while the package holds that same buffer
// (the same shared object) for the part; any other bytes are read as usual.
class ReadParts {
 public:
  void add_slide(std::string_view name, std::shared_ptr<const pml::SlidePart> model,
                 opc::SharedBytes source);
  void add_layout(std::string_view name, std::shared_ptr<const pml::SlidePart> model,
                  opc::SharedBytes source);
  void add_master(std::string_view name, std::shared_ptr<const pml::MasterPart> model,
                  opc::SharedBytes source);

  // The model read from `bytes`, or nothing.
  [[nodiscard]] std::shared_ptr<const pml::SlidePart> slide(std::string_view name,
                                                            const opc::SharedBytes& bytes) const;
  [[nodiscard]] std::shared_ptr<const pml::SlidePart> layout(std::string_view name,
                                                             const opc::SharedBytes& bytes) const;
  [[nodiscard]] std::shared_ptr<const pml::MasterPart> master(std::string_view name,
                                                              const opc::SharedBytes& bytes) const;
  [[nodiscard]] bool empty() const { return slides_.empty() && layouts_.empty() && masters_.empty(); }

 private:
  std::unordered_map<std::string, ReadPart<pml::SlidePart>> slides_, layouts_;
  std::unordered_map<std::string, ReadPart<pml::MasterPart>> masters_;
};

class DeckPages {
 public:
  // The package must outlive the object. `read` offers models of its parts
  // already read (see ReadParts).
  [[nodiscard]] static std::expected<DeckPages, DeckError> open(const opc::OpcPackage& package,
                                                                ReadParts read = {});

  [[nodiscard]] std::size_t slide_count() const { return slide_parts_.size(); }
  // Empty when the slide's relationship is at fault (`page` says why).
  [[nodiscard]] const std::string& slide_part(std::size_t index) const { return slide_parts_[index]; }
  [[nodiscard]] const std::string& main_part() const { return main_part_; }
  [[nodiscard]] const pml::PresentationPart& presentation() const { return *presentation_; }
  [[nodiscard]] const dml::TableStyleList* table_styles() const {
    return table_styles_ ? &*table_styles_ : nullptr;
  }
  // Page size in points (the presentation's slide size; 720 by 540 without one).
  [[nodiscard]] double width() const { return width_; }
  [[nodiscard]] double height() const { return height_; }

  [[nodiscard]] std::expected<PageSource, DeckError> page(std::size_t index);

  // The page's context, with the deck's table styles and the page's
  // relationship index set; it borrows from `source` and this object.
  [[nodiscard]] LayoutContext context(const PageSource& source) const;

 private:
  const opc::OpcPackage* package_ = nullptr;
  ReadParts read_;
  std::shared_ptr<const pml::PresentationPart> presentation_;
  std::optional<dml::TableStyleList> table_styles_;
  std::string main_part_;
  std::vector<std::string> slide_parts_;
  // Per slide, the fault of its presentation relationship, reported when
  // the slide's turn comes so that earlier slides fail first.
  std::vector<std::optional<DeckError>> slide_faults_;
  double width_ = 720, height_ = 540;
  std::unordered_map<std::string, std::shared_ptr<const pml::SlidePart>> layouts_;
  std::unordered_map<std::string, std::shared_ptr<const pml::MasterPart>> masters_;
  std::unordered_map<std::string, std::shared_ptr<const dml::ThemeData>> themes_;
  MediaKeyCache media_keys_;
};

}  // namespace quarn::scene
