/*
 * Turns an attribute error into text by handing it to xml::to_string.
 */
#include "core/xml_error_text.hh"

namespace quarn::core {

std::string xml_error_text(const xml::AttrError& error) { return xml::to_string(error); }

}  // namespace quarn::core
