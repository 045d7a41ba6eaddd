#pragma once
// The namespace the "xml" prefix is bound to without a declaration, which
// the relationships and the signature readers both resolve.

#include <string_view>

namespace quarn::opc {

inline constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";

}  // namespace quarn::opc
