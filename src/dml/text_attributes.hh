// Attribute lookups shared by the text-property readers.
#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dml/namespaces.hh"
#include "dml/text_error.hh"
#include "xml/thread_switch.hh"
#include "xml/tokenizer.hh"

namespace quarn::dml {

// Every attribute not named (exactly, prefix included) in `modelled`, in
// document order, values decoded; namespace declarations included.
[[nodiscard]] TextResult<AttributePairs> read_element_attributes(
    const xml::StartTag& tag, std::initializer_list<std::string_view> modelled);
// The decoded value of the attribute named exactly `name`; absent or empty
// is MissingAttribute {local element name, name}.
[[nodiscard]] TextResult<std::string> required_attribute_value(const xml::StartTag& tag,
                                                               std::string_view name);
// The decoded value of the first attribute named exactly `name`, or none.
[[nodiscard]] TextResult<std::optional<std::string>> text_attribute_value(
    const xml::StartTag& tag, std::string_view name);
// "1"/"true" and "0"/"false"; anything else InvalidAttribute {element, name, value}.
[[nodiscard]] TextResult<std::optional<bool>> parse_boolean_attribute(const xml::StartTag& tag,
                                                                      std::string_view element,
                                                                      std::string_view name);
// Removes every pair named exactly `name`.
void remove_attribute_pairs(AttributePairs& pairs, std::string_view name);

// The tag's attributes walked once, for a reader that asks several of the
// questions above in turn: each answer, value or fault, is the one its own
// walk of the tag gives. Views the tag's text, which must outlive it.
class AttributeWalk {
 public:
  explicit AttributeWalk(const xml::StartTag& tag);
  AttributeWalk(const AttributeWalk&) = delete;
  AttributeWalk& operator=(const AttributeWalk&) = delete;

  // As text_attribute_value, parse_boolean_attribute and
  // read_element_attributes of the tag.
  [[nodiscard]] TextResult<std::optional<std::string>> value(std::string_view name) const;
  [[nodiscard]] TextResult<std::optional<bool>> boolean(std::string_view element,
                                                        std::string_view name) const;
  [[nodiscard]] TextResult<AttributePairs> unmodelled(
      std::initializer_list<std::string_view> modelled) const;

 private:
  std::size_t size() const { return count_ + more_.size(); }
  const xml::Attribute& at(std::size_t i) const {
    return i < count_ ? first_[i] : more_[i - count_];
  }

  // Most tags carry a few attributes: those stay here, without an allocation.
  static constexpr std::size_t kInline = 12;
  std::array<xml::Attribute, kInline> first_;
  std::size_t count_ = 0;
  std::vector<xml::Attribute> more_;
  std::optional<xml::AttrError> failure_;  // what ended the walk early
};

// Whether readers that can answer their questions of a tag from one walk of
// its attributes (an AttributeWalk, or the tag's remembered facts) do: false
// while an AskEachAttributeWhileAlive lives on this thread.
[[nodiscard]] bool walking_attributes_once();
// While one lives, those readers ask each question of the tag with a walk of
// its own, the way they did before: kept so tests can hold both ways to the
// same records and faults.
class AskEachAttributeWhileAlive : xml::ThreadSwitch {
 public:
  AskEachAttributeWhileAlive();
};

}  // namespace quarn::dml
