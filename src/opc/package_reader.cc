#include "opc/package_reader.hh"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <unordered_map>

#include <fcntl.h>

#include "opc/ascii_case.hh"
#include "opc/parallel.hh"
#include "opc/part_name.hh"
#include "opc/relationship_target_index.hh"
#include "opc/writer_form.hh"
#include "opc/xml_chars.hh"
#include "opc/xml_clean_bytes.hh"
#include "opc/zip_reader.hh"
#include "xml/encoding.hh"
#include "xml/error.hh"

namespace quarn::opc {
namespace {

// Code page 437, bytes 0x80 to 0xFF, as Unicode code points.
constexpr std::uint16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

void append_utf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool package_reader_is_rels_name(std::string_view entry_name) { return ascii_iends_with(entry_name, ".rels"); }

// What the scan for characters XML 1.0 cannot carry found in an entry.
enum class Scan : std::uint8_t { kNotScanned, kClean, kRefused };

Scan scan_for_xml_chars(std::string_view bytes) {
  return find_illegal_xml_char(bytes) ? Scan::kRefused : Scan::kClean;
}

// Names that are nearly always XML in a package. Their entries are scanned
// on the inflating thread while the bytes are still in its cache; the rest
// of the XML entries, known only once the content types are read, later.
bool likely_xml_name(std::string_view name) {
  return ascii_iends_with(name, ".xml") || ascii_iends_with(name, ".rels");
}

struct Entry {
  std::string name;  // entry name: normalised, no leading "/"
  std::string data;  // until the shared buffer is made
  Scan scan = Scan::kNotScanned;
  SharedBytes bytes;
  std::size_t zip_index = 0;
};

// A read failure of one entry names it: "Invalid checksum" alone leaves the
// user to guess which of hundreds of entries is damaged.
IoError entry_io_error(IoError e, std::string_view entry_name) {
  if (e.kind == IoError::Kind::kInvalidData) e.message += " in entry " + decode_entry_name(entry_name);
  return e;
}

ZipError entry_zip_error(ZipError e, std::string_view entry_name) {
  if (e.kind == ZipError::Kind::kInvalidArchive) e.detail += " for entry " + decode_entry_name(entry_name);
  return e;
}

const std::string kContentTypesFolded = folded_part_name("/[Content_Types].xml");
const std::string kPackageRelsFolded = folded_part_name("/_rels/.rels");

}  // namespace

// A "\\" is a folder separator: archivers on Windows (among them the
// ZIP classes of .NET Framework 4.5) wrote it where the format asks for
// "/", and no part name can hold one.
std::string decode_entry_name(std::string_view stored) {
  std::string out;
  if (xml::check_utf8(stored)) {
    out.assign(stored);
  } else {
    out.reserve(stored.size() * 2);
    for (char c : stored) {
      const auto b = static_cast<unsigned char>(c);
      append_utf8(out, b < 0x80 ? b : kCp437High[b - 0x80]);
    }
  }
  std::ranges::replace(out, '\\', '/');
  return out;
}

std::vector<std::string> list_part_rels(const std::vector<std::string>& entry_names) {
  std::vector<std::string> out;
  for (const std::string& name : entry_names) {
    if (package_reader_is_rels_name(name) && folded_part_name(name) != kPackageRelsFolded) out.push_back(name);
  }
  return out;
}

std::expected<OpcPackage, OpcError> read_package_with_limits(const ByteSource& source,
                                                             const PackageLimits& limits) {
  if (limits.entry_count != kUnchecked) {
    auto declared = declared_entry_count(source);
    if (!declared) return std::unexpected(OpcError::zip(declared.error()));
    if (*declared > limits.entry_count) {
      return std::unexpected(OpcError::limit_exceeded(kLimitEntryCount, limits.entry_count));
    }
  }
  // Entries named alike are kept apart, so the walk can tell a repeated
  // copy from a second part under one name.
  auto zip = ZipReader::open(source, ZipListing::kKeepDuplicates);
  if (!zip) return std::unexpected(OpcError::zip(zip.error()));
  if (zip->size() > limits.entry_count) {
    return std::unexpected(OpcError::limit_exceeded(kLimitEntryCount, limits.entry_count));
  }

  // The total budget also scales with the archive's size (bomb guard).
  std::uint64_t total_limit = limits.total_uncompressed_size;
  if (total_limit != kUnchecked) {
    const std::uint64_t by_ratio = source.size() > kUnchecked / kMaxInflateRatio
                                       ? kUnchecked
                                       : source.size() * kMaxInflateRatio;
    total_limit = std::min(total_limit, std::max(kInflateFloor, by_ratio));
  }
  const auto part_too_large = [&] {
    return std::unexpected(OpcError::limit_exceeded(kLimitPartSize, limits.part_size));
  };
  const auto total_too_large = [&] {
    return std::unexpected(OpcError::limit_exceeded(kLimitTotalSize, total_limit));
  };
  const auto is_directory = [](const ZipEntry& ze) {
    return !ze.name.empty() && (ze.name.back() == '/' || ze.name.back() == '\\');
  };

  // The declared sizes are all known from the central directory: refuse an
  // archive that declares too much before inflating a single byte, instead
  // of after reading gigabytes of the entries that precede the culprit.
  {
    std::uint64_t declared_total = 0;
    for (std::size_t i = 0; i < zip->size(); ++i) {
      const ZipEntry& ze = zip->entry(i);
      if (is_directory(ze)) continue;
      if (ze.uncompressed_size > limits.part_size) return part_too_large();
      if (ze.uncompressed_size > kUnchecked - declared_total ||
          declared_total + ze.uncompressed_size > total_limit) {
        return total_too_large();
      }
      declared_total += ze.uncompressed_size;
    }
  }

  // Every entry is located, then inflated, ahead of the ordered walk below,
  // the inflating on several threads. The walk meets each result in entry
  // order and makes every check there, so the first failure it reports is
  // the one a walk reading entry by entry would. An ahead read is bounded
  // by no more than any place in the walk allows; a result the walk's own
  // bound could have cut short, and any failure, is read again there.
  const std::size_t count = zip->size();
  std::vector<std::expected<std::uint64_t, ZipError>> located;
  located.reserve(count);
  std::uint64_t declared_total = 0;
  for (std::size_t i = 0; i < count; ++i) {
    located.push_back(zip->locate(i));
    if (!is_directory(zip->entry(i))) declared_total += zip->entry(i).uncompressed_size;
  }
  const std::uint64_t widest = std::min(total_limit, limits.part_size);
  const std::uint64_t ahead_bound = widest == kUnchecked ? kUnchecked : widest + 1;
  // Empty where no read was made ahead: the walk reads such an entry itself.
  std::vector<std::optional<std::expected<std::string, IoError>>> inflated(count);
  std::vector<Scan> scans(count, Scan::kNotScanned);
  const unsigned workers = workers_for(declared_total);
  std::vector<Inflater> inflaters(workers);
  const std::vector<std::size_t> biggest =
      workers > 1 ? largest_first(count, [&](std::size_t i) { return zip->entry(i).compressed_size; })
                  : std::vector<std::size_t>();
  run_indexed_by_worker(count, workers, [&](std::size_t k, unsigned worker) {
    const std::size_t i = biggest.empty() ? k : biggest[k];
    const ZipEntry& ze = zip->entry(i);
    if (!located[i] || is_directory(ze) || ze.uncompressed_size > limits.part_size) return;
    inflated[i].emplace(zip->read(i, *located[i], ahead_bound, inflaters[worker]));
    if (*inflated[i] && likely_xml_name(ze.name)) scans[i] = scan_for_xml_chars(**inflated[i]);
  });

  std::vector<Entry> entries;
  entries.reserve(count);
  std::unordered_map<std::string, std::size_t> seen;  // folded entry name -> its place in entries
  seen.reserve(count);
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const ZipEntry& ze = zip->entry(i);
    if (!located[i]) return std::unexpected(OpcError::zip(entry_zip_error(located[i].error(), ze.name)));
    if (is_directory(ze)) continue;

    const std::uint64_t declared = ze.uncompressed_size;
    if (declared > limits.part_size) return part_too_large();
    if (declared > kUnchecked - total || total + declared > total_limit) return total_too_large();

    std::string name = normalize_part_name(decode_entry_name(ze.name)).substr(1);
    const auto [earlier, fresh] = seen.try_emplace(folded_part_name(name), entries.size());
    // The same stored name again is one part when it carries the same bytes
    // (a writer that listed it twice); with other bytes, reading either copy
    // would lose the other, so it is refused like any second name.
    const Entry* repeated = fresh ? nullptr : &entries[earlier->second];
    if (repeated != nullptr && zip->entry(repeated->zip_index).name != ze.name) {
      return std::unexpected(OpcError::duplicate_part_name(std::move(name)));
    }

    // Stop one byte past the budget, so an entry that lies about its size
    // still costs at most the budget plus one byte.
    const std::uint64_t budget = std::min(total_limit - total, limits.part_size);
    const std::uint64_t bound = budget == kUnchecked ? kUnchecked : budget + 1;
    std::optional<std::expected<std::string, IoError>>& ahead = inflated[i];
    if (!ahead || !*ahead || (*ahead)->size() >= bound) {
      ahead.emplace(zip->read(i, *located[i], bound, inflaters[0]));
      scans[i] = Scan::kNotScanned;
    }
    std::expected<std::string, IoError>& data = *ahead;
    if (!data) return std::unexpected(OpcError::io(entry_io_error(data.error(), ze.name)));
    const std::uint64_t actual = data->size();
    if (actual > limits.part_size) return part_too_large();
    if (actual > kUnchecked - total || total + actual > total_limit) return total_too_large();
    total += actual;
    if (repeated != nullptr) {
      if (repeated->data == *data) continue;
      return std::unexpected(OpcError::duplicate_part_name(std::move(name)));
    }
    entries.push_back({std::move(name), std::move(*data), scans[i], nullptr, i});
  }

  // The duplicate check above leaves at most one entry for each of these.
  const Entry* content_types_entry = nullptr;
  const Entry* package_rels_entry = nullptr;
  for (const Entry& e : entries) {
    const std::string folded = folded_part_name(e.name);
    if (folded == kContentTypesFolded) content_types_entry = &e;
    if (folded == kPackageRelsFolded) package_rels_entry = &e;
  }
  if (content_types_entry == nullptr) {
    return std::unexpected(OpcError::part_not_found("[Content_Types].xml"));
  }

  // The parts read here to open the package must be UTF-8; name one that
  // is not rather than misreading it.
  auto check_encoding = [](const Entry& e) -> std::optional<OpcError> {
    const std::string_view data = e.bytes ? std::string_view(*e.bytes) : std::string_view(e.data);
    if (auto layout = xml::utf16_layout(data)) return OpcError::unsupported_encoding("/" + e.name, xml::utf16_name(*layout));
    return std::nullopt;
  };
  if (auto refused = check_encoding(*content_types_entry)) return std::unexpected(std::move(*refused));

  OpcPackage package;
  // Whether the document is our writer's own is told on the way, for the
  // first commit that splices an entry into it.
  bool types_in_writer_form = false;
  auto types = parse_content_types_part(content_types_entry->data, types_in_writer_form);
  if (!types) return std::unexpected(types.error());
  package.content_types = std::move(*types);

  // Every XML entry is scanned once, here or above, and its buffer carries
  // the verdict: a clean one is not scanned again when it is written back
  // unchanged, a refused one is recorded as let through.
  const ContentTypeLookup lookup(package.content_types);
  std::vector<char> xml(entries.size(), 0);
  std::uint64_t unscanned_bytes = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!is_xml_entry(lookup, entries[i].name)) continue;
    xml[i] = 1;
    if (entries[i].scan == Scan::kNotScanned) unscanned_bytes += entries[i].data.size();
  }
  run_indexed(entries.size(), workers_for(unscanned_bytes), [&](std::size_t i) {
    if (xml[i] && entries[i].scan == Scan::kNotScanned) entries[i].scan = scan_for_xml_chars(entries[i].data);
  });
  for (std::size_t i = 0; i < entries.size(); ++i) {
    Entry& e = entries[i];
    e.bytes = e.scan == Scan::kClean ? make_xml_clean_bytes(std::move(e.data))
                                     : make_shared_bytes(std::move(e.data));
    if (xml[i] && e.scan == Scan::kRefused) package.invalid_xml_sources.insert_or_assign(e.name, e.bytes);
  }

  if (package_rels_entry != nullptr) {
    if (auto refused = check_encoding(*package_rels_entry)) return std::unexpected(std::move(*refused));
    auto rels = parse_relationships_part(package_rels_entry->bytes);
    if (!rels) return std::unexpected(rels.error());
    package.package_relationships = std::move(*rels);
  } else {
    package.package_relationships.next_id = 1;
  }

  // Relationship parts in entry order. Two that map to one source name (a.rels
  // and _rels/a.rels) are refused: keeping either set would drop the other's
  // relationships, and the writer puts the kept one where the other stood.
  // Parsed on several threads, taken in entry order.
  std::vector<const Entry*> rels_entries;
  std::uint64_t rels_bytes = 0;
  for (const Entry& e : entries) {
    if (&e == package_rels_entry || !package_reader_is_rels_name(e.name)) continue;
    rels_entries.push_back(&e);
    rels_bytes += e.bytes->size();
  }
  std::vector<std::optional<std::expected<RelationshipSet, OpcError>>> sets(rels_entries.size());
  run_indexed(rels_entries.size(), workers_for(rels_bytes), [&](std::size_t i) {
    sets[i].emplace(parse_relationships_part(rels_entries[i]->bytes));
  });
  for (std::size_t i = 0; i < rels_entries.size(); ++i) {
    auto& rels = *sets[i];
    if (!rels) {
      if (auto refused = check_encoding(*rels_entries[i])) return std::unexpected(std::move(*refused));
      return std::unexpected(rels.error());
    }
    std::string rels_source = source_part_of_rels_entry(rels_entries[i]->name);
    if (resolve_part_rels_key(package, rels_source) != nullptr) {
      return std::unexpected(OpcError::duplicate_part_name(
          rels_entries[i]->name + " (a second relationship part of " + rels_source + ")"));
    }
    package.part_relationship_sets.insert_or_assign(std::move(rels_source), std::move(*rels));
  }
  // Indexed with the read, which has every set at hand: a first slide
  // removal then carries the index over what changed, as later ones do.
  package.target_index = RelationshipTargetIndex::of(package.part_relationship_sets, nullptr);

  package.parts.reserve(entries.size());
  for (const Entry& e : entries) {
    if (&e == content_types_entry || &e == package_rels_entry || package_reader_is_rels_name(e.name)) continue;
    package.parts.insert_or_assign("/" + e.name, e.bytes);
  }

  // The source holds the very maps the package starts with (shared, so the
  // package's first change copies them) and the log of changes starts here.
  package.source_content_types = std::make_shared<const ContentTypesSource>(
      ContentTypesSource{content_types_entry->bytes, package.content_types.share()});
  if (types_in_writer_form) record_writer_form(package.source_content_types, true);
  package.content_types.restart_log();
  return package;
}

std::expected<OpcPackage, OpcError> read_package_with_limits(std::string_view bytes,
                                                             const PackageLimits& limits) {
  const MemorySource source(bytes);
  return read_package_with_limits(source, limits);
}

std::expected<OpcPackage, OpcError> read_package_from_bytes(std::string_view bytes) {
  return read_package_with_limits(bytes, kUntrustedLimits);
}

std::expected<OpcPackage, OpcError> read_package_from_file(int fd) {
  auto source = FileSource::adopt(fd);
  if (!source) return std::unexpected(OpcError::io(source.error()));
  return read_package_with_limits(*source, kUntrustedLimits);
}

std::expected<OpcPackage, OpcError> read_package_from_path(const std::filesystem::path& path) {
  const auto refused = [&](IoError e) {
    return std::unexpected(OpcError::io(std::move(e).about_path("open", path.native())));
  };
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return refused(IoError::from_errno(errno));
  auto source = FileSource::adopt(fd);
  if (!source) return refused(std::move(source.error()));
  return read_package_with_limits(*source, kUntrustedLimits);
}

std::expected<OpcPackage, OpcError> read_theme_source_package(std::string bytes) {
  return read_package_with_limits(std::string_view(bytes), kUntrustedLimits);
}

}  // namespace quarn::opc
