// The start tag of a text container (a:txBody, a:lstStyle, p:titleStyle ...)
// rebuilt from its preserved start-tag tokens for writing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dml/text_error.hh"

namespace quarn::dml {

struct ContainerStartTag {
  std::string name;     // the qualified name written
  std::string content;  // name and attributes, without "<" and ">"
};

// `default_name` is the name to write, `read_name` the one the element was
// read under ("" for one made in memory), `tokens` its preserved tokens.
[[nodiscard]] TextResult<ContainerStartTag> text_body_start_tag(
    std::string_view default_name, std::string_view read_name,
    const std::vector<std::string>& tokens);

}  // namespace quarn::dml
