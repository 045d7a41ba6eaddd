// Labels of distinguished-name attribute types: the shortest name that the
// published attribute type modules (RFC 4519 and RFC 5280, with PKCS #9's
// email address) give each type, upper-cased. Types they do not name, such
// as the organisation identifier 2.5.4.97 or the jurisdiction attributes
// under 1.3.6.1.4.1.311.60.2.1, have no label and are shown as hex.
#include <array>
#include <utility>

#include "opc/certificate.hh"

namespace quarn::opc {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 45> kLabels{{
    {"0.9.2342.19200300.100.1.1", "UID"},
    {"0.9.2342.19200300.100.1.25", "DC"},
    {"1.2.840.113549.1.9.1", "EMAIL"},
    {"2.5.4.3", "CN"},
    {"2.5.4.4", "SN"},
    {"2.5.4.5", "SERIALNUMBER"},
    {"2.5.4.6", "C"},
    {"2.5.4.7", "L"},
    {"2.5.4.8", "ST"},
    {"2.5.4.9", "STREET"},
    {"2.5.4.10", "O"},
    {"2.5.4.11", "OU"},
    {"2.5.4.12", "TITLE"},
    {"2.5.4.13", "DESCRIPTION"},
    {"2.5.4.14", "SEARCHGUIDE"},
    {"2.5.4.15", "BUSINESSCATEGORY"},
    {"2.5.4.16", "POSTALADDRESS"},
    {"2.5.4.17", "POSTALCODE"},
    {"2.5.4.18", "POSTOFFICEBOX"},
    {"2.5.4.19", "PHYSICALDELIVERYOFFICENAME"},
    {"2.5.4.20", "TELEPHONENUMBER"},
    {"2.5.4.21", "TELEXNUMBER"},
    {"2.5.4.22", "TELETEXTERMINALIDENTIFIER"},
    {"2.5.4.23", "FACSIMILETELEPHONENUMBER"},
    {"2.5.4.24", "X121ADDRESS"},
    {"2.5.4.25", "INTERNATIONALISDNNUMBER"},
    {"2.5.4.26", "REGISTEREDADDRESS"},
    {"2.5.4.27", "DESTINATIONINDICATOR"},
    {"2.5.4.28", "PREFERREDDELIVERYMETHOD"},
    {"2.5.4.31", "MEMBER"},
    {"2.5.4.32", "OWNER"},
    {"2.5.4.33", "ROLEOCCUPANT"},
    {"2.5.4.34", "SEEALSO"},
    {"2.5.4.35", "USERPASSWORD"},
    {"2.5.4.41", "NAME"},
    {"2.5.4.42", "GN"},
    {"2.5.4.43", "INITIALS"},
    {"2.5.4.44", "GENERATIONQUALIFIER"},
    {"2.5.4.45", "X500UNIQUEIDENTIFIER"},
    {"2.5.4.46", "DNQUALIFIER"},
    {"2.5.4.47", "ENHANCEDSEARCHGUIDE"},
    {"2.5.4.49", "DISTINGUISHEDNAME"},
    {"2.5.4.50", "UNIQUEMEMBER"},
    {"2.5.4.51", "HOUSEIDENTIFIER"},
    {"2.5.4.65", "PSEUDONYM"},
}};

}  // namespace

std::optional<std::string_view> attribute_type_label(std::string_view dotted) {
  for (const auto& [oid, label] : kLabels) {
    if (oid == dotted) return label;
  }
  return std::nullopt;
}

}  // namespace quarn::opc
