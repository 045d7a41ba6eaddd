// Content types of a package: the Default entries by extension and the
// Override entries by part name that `[Content_Types].xml` declares, their
// lookup and edits, and the reader and writer of that part.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "opc/content_type_map.hh"
#include "opc/copy_on_write.hh"
#include "opc/error.hh"
#include "opc/shared_text.hh"

namespace quarn::opc {

// Keys and values as written (references resolved) or as passed by the
// caller. A written part holds no two keys of one map that are equal
// ignoring ASCII case, but a map being edited may; lookups compare ignoring
// case and, where several keys match, the smallest key as a byte string
// wins, so no result depends on the map's iteration order.
struct ContentTypes {
  ContentTypeMap defaults;   // extension (no leading ".") -> content type
  ContentTypeMap overrides;  // part name, not normalised -> content type

  bool operator==(const ContentTypes&) const = default;
};

// What the reader saw: the bytes of `[Content_Types].xml` and the maps they
// gave. While a package's maps still equal these, the writer gives the bytes
// back unchanged. Immutable once built and shared between copies of a
// package, so cloning a package does not copy the bytes; the maps are the
// very value the package held when the bytes were read or written (never
// null), so a package that has not changed them since tells so by sharing it.
struct ContentTypesSource {
  SharedText xml;
  std::shared_ptr<const ContentTypes> types;
};

inline constexpr std::string_view kContentTypesNamespace =
    "http://schemas.openxmlformats.org/package/2006/content-types";
// The type of every relationship part, declared by the Default of "rels".
inline constexpr std::string_view kRelationshipsContentType =
    "application/vnd.openxmlformats-package.relationships+xml";
inline constexpr std::string_view kRelationshipsExtension = "rels";

// The content type of a part: its Override, else the Default of the text
// after the last "." of the name; nothing when neither exists.
[[nodiscard]] std::optional<std::string_view> content_type_of(
    const ContentTypes& types, std::string_view part_name);

// content_type_of over one borrowed ContentTypes, for callers that look up
// many names: `types` must outlive it. Each lookup already costs only the
// name's own case variants, so this holds nothing but the reference.
class ContentTypeLookup {
 public:
  explicit ContentTypeLookup(const ContentTypes& types) : types_(&types) {}
  [[nodiscard]] std::optional<std::string_view> content_type_of(
      std::string_view part_name) const {
    return opc::content_type_of(*types_, part_name);
  }

 private:
  const ContentTypes* types_;
};

// Content types shared by copies of a package. The value changes only
// through the edit functions below, which unshare only when they change
// something (a commit that sets an Override to its current type copies
// nothing) and log the keys they changed, so a writer comparing with the
// maps some bytes were made from looks at those keys instead of every entry.
class SharedContentTypes {
 public:
  SharedContentTypes() = default;
  // Implicit, so a plain value is stored wherever one is given. Starts with
  // no log.
  SharedContentTypes(ContentTypes value)  // NOLINT(google-explicit-constructor)
      : value_(std::move(value)) {}

  const ContentTypes& operator*() const { return *value_; }
  const ContentTypes* operator->() const { return &*value_; }
  operator const ContentTypes&() const { return *value_; }  // NOLINT(google-explicit-constructor)
  bool operator==(const SharedContentTypes& other) const { return value_ == other.value_; }

  // A reference that keeps the current value alive and shared: while it is
  // held, a change on any holder copies first.
  [[nodiscard]] std::shared_ptr<const ContentTypes> share() const { return value_.share(); }
  [[nodiscard]] bool shares(const std::shared_ptr<const ContentTypes>& kept) const {
    return value_.shares(kept);
  }
  [[nodiscard]] bool shares(const SharedContentTypes& other) const {
    return value_.shares(other.value_);
  }

  // Makes the current value the base of the log, with no key touched: the
  // caller has made (or read) bytes from exactly this value and keeps it
  // shared, e.g. in a ContentTypesSource.
  void restart_log();
  // The keys, as the edits passed them, outside of which the value equals
  // `base`: set when `base` is the value the log started from and every
  // change since went through the edits; nothing when that is not known.
  // Entries equal to a listed key ignoring ASCII case may differ too.
  struct Touched {
    const std::vector<std::string>* defaults;
    const std::vector<std::string>* overrides;
  };
  [[nodiscard]] std::optional<Touched> touched_since(
      const std::shared_ptr<const ContentTypes>& base) const;

 private:
  friend void add_default_content_type(SharedContentTypes&, std::string_view, std::string_view);
  friend void set_default_content_type(SharedContentTypes&, std::string_view, std::string_view);
  friend std::optional<std::string> remove_default_content_type(SharedContentTypes&,
                                                                std::string_view);
  friend void set_override_content_type(SharedContentTypes&, std::string_view, std::string_view);
  friend std::optional<std::string> remove_override_content_type(SharedContentTypes&,
                                                                 std::string_view);
  // The value, this holder's own, about to change under `key` of the
  // Defaults (false) or the Overrides (true).
  ContentTypes& change(bool override_key, std::string_view key);

  CopyOnWrite<ContentTypes> value_;
  std::shared_ptr<const ContentTypes> base_;  // null: no log
  std::vector<std::string> touched_defaults_;
  std::vector<std::string> touched_overrides_;
};

// Adds a Default unless one exists for the extension ignoring ASCII case
// (even with another content type).
void add_default_content_type(ContentTypes& types, std::string_view extension,
                              std::string_view content_type);

// Gives an extension its Default: of the Defaults that match it ignoring
// ASCII case the smallest key stays and takes the type, the others go; with
// none the extension is stored as passed.
void set_default_content_type(ContentTypes& types, std::string_view extension,
                              std::string_view content_type);

// Removes every Default matching the extension ignoring ASCII case; returns
// the type stored under the smallest of them, nothing when none matched.
std::optional<std::string> remove_default_content_type(ContentTypes& types,
                                                       std::string_view extension);

// Gives a part its own content type. Of the Overrides that match the name
// ignoring ASCII case the smallest key stays and takes the type, the others
// go; with none the name is stored as passed.
void set_override_content_type(ContentTypes& types, std::string_view part_name,
                               std::string_view content_type);

// Removes every Override matching the name ignoring ASCII case; returns the
// type stored under the smallest of them, nothing when none matched.
std::optional<std::string> remove_override_content_type(
    ContentTypes& types, std::string_view part_name);

// Reads `[Content_Types].xml`. Default and Override elements of the
// content-types namespace count wherever they stand; everything else is
// passed over.
[[nodiscard]] std::expected<ContentTypes, OpcError> parse_content_types_part(
    std::string_view xml);

// Builds the source record the writer compares against: shares `xml` and
// holds a parse of it.
[[nodiscard]] std::expected<ContentTypesSource, OpcError>
read_content_types_source(std::shared_ptr<const std::string> xml);

// Bytes of `[Content_Types].xml`: the source bytes while the maps are (or
// equal) the source's maps, else a fresh document with sorted entries.
[[nodiscard]] std::expected<std::string, OpcError> write_content_types(
    const ContentTypes& types,
    const std::optional<ContentTypesSource>& source);
// The same with the source as a package holds it; null for none.
[[nodiscard]] std::expected<std::string, OpcError> write_content_types(
    const ContentTypes& types, const ContentTypesSource* source);

// The edits above on shared content types, unsharing only on a change.
void add_default_content_type(SharedContentTypes& types, std::string_view extension,
                              std::string_view content_type);
void set_default_content_type(SharedContentTypes& types, std::string_view extension,
                              std::string_view content_type);
std::optional<std::string> remove_default_content_type(SharedContentTypes& types,
                                                       std::string_view extension);
void set_override_content_type(SharedContentTypes& types, std::string_view part_name,
                               std::string_view content_type);
std::optional<std::string> remove_override_content_type(SharedContentTypes& types,
                                                        std::string_view part_name);

}  // namespace quarn::opc
