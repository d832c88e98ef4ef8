/*
 * Reads zip archives through libzip without trusting what they declare. Open lists every entry
 * once, and the other methods work from that list and the one archive handle the Reader owns.
 * Extract, Stream and Check share a single loop that reads in chunks and compares the real byte
 * count with the declared size.
 */
#include <sys/stat.h>
#include <zip.h>

#include <array>

#include <fmt/format.h>

#include "base/text.h"
#include "ziparchive/ziparchive.h"

namespace ledgora::ziparchive {
namespace {

constexpr size_t kChunk = 64 * 1024;

std::string libzipError(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

// For entries made on Unix the file mode sits in the upper 16 bits: 0xA1FF0000 shifts to 0xA1FF,
// and masking leaves 0xA000, a symbolic link. Entries whose attributes cannot be read count as
// ordinary.
bool isSymlink(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0) return false;
  return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// Closes the entry on every way out.
struct OpenEntry {
  zip_file_t* file;
  ~OpenEntry() {
    if (file) zip_fclose(file);
  }
};

}  // namespace

Reader::Reader(zip* archive, uint64_t fileSize, std::vector<Entry> entries)
    : archive_(archive), fileSize_(fileSize), entries_(std::move(entries)) {}

Reader::Reader(Reader&& other) noexcept
    : archive_(other.archive_), fileSize_(other.fileSize_), entries_(std::move(other.entries_)) {
  // Leaves the source without a handle, so that only one destructor discards the archive.
  other.archive_ = nullptr;
}

Reader::~Reader() {
  if (archive_) zip_discard(archive_);
}

tl::expected<Reader, std::pair<OpenFailure, Error>> Reader::Open(
    const std::filesystem::path& path) {
  auto failed = [](OpenFailure kind, std::string text) {
    return tl::unexpected(std::make_pair(kind, Error{std::move(text)}));
  };
  std::error_code ec;
  // Kept for CheckStructure, which compares it with the sizes the entries claim.
  auto fileSize = std::filesystem::file_size(path, ec);
  if (ec) return failed(OpenFailure::Other, ec.message());
  int code = 0;
  // ZIP_CHECKCONS makes libzip compare the central directory with the local headers and refuse the
  // archive if they disagree.
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!archive) {
    if (code == ZIP_ER_INCONS) {
      return failed(OpenFailure::Other,
                    "the zip's entries contradict their own headers — the backup looks corrupt or "
                    "tampered with");
    }
    if (code == ZIP_ER_EXISTS) {
      return failed(OpenFailure::Other,
                    "the zip holds the same name more than once — the backup looks tampered with");
    }
    return failed(code == ZIP_ER_NOZIP ? OpenFailure::NotZip : OpenFailure::Other,
                  libzipError(code));
  }
  std::vector<Entry> entries;
  zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    auto index = static_cast<zip_uint64_t>(i);
    if (zip_stat_index(archive, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME)) {
      // The text belongs to the archive, so it is copied before the discard.
      std::string text = zip_strerror(archive);
      zip_discard(archive);
      return failed(OpenFailure::Other, fmt::format("entry {}: {}", i, text));
    }
    entries.push_back({index, st.name, st.size, st.comp_size, isSymlink(archive, index)});
  }
  return Reader(archive, fileSize, std::move(entries));
}

// Compares names byte for byte and answers null when none matches. The pointer leads into this
// Reader's own list, so it must not outlive it.
const Entry* Reader::Find(std::string_view name) const {
  for (const auto& e : entries_)
    if (e.name == name) return &e;
  return nullptr;
}

Status Reader::CheckStructure() const {
  uint64_t compressed = 0;
  // In a file of 1000 bytes, two entries claiming 600 each add up to 1200 and are refused.
  for (const auto& e : entries_) compressed += e.compressedSize;
  // Entries that together claim more bytes than the file holds must be
  // reading the same bytes over again: the shape of a zip bomb.
  if (compressed > fileSize_) {
    return Fail("entries of this zip overlap one another — the backup looks tampered with");
  }
  return Ok();
}

namespace {

// Reads until the entry ends or limit bytes have come through. Reaching the limit ends the loop
// without an error, and the answer is then exactly limit. With a limit of 100000 the first read
// asks for 65536 bytes and the second for at most 34464.
template <class Sink>
Result<uint64_t> stream(zip_t* archive, const Entry& entry, uint64_t limit, Sink&& sink) {
  OpenEntry open{zip_fopen_index(archive, entry.index, 0)};
  if (!open.file) return Fail(zip_strerror(archive));
  std::array<char, kChunk> buffer;
  uint64_t total = 0;
  while (total < limit) {
    auto want = static_cast<zip_uint64_t>(std::min<uint64_t>(buffer.size(), limit - total));
    zip_int64_t n = zip_fread(open.file, buffer.data(), want);
    if (n < 0) return Fail(zip_file_strerror(open.file));
    if (n == 0) break;
    total += static_cast<uint64_t>(n);
    // Checked before the sink is called, so the piece that exceeds the declared size is never
    // passed on.
    if (total > entry.size) {
      return Fail(
          fmt::format("{} holds more data than its header declares — the backup looks corrupt",
                      text::Quote(entry.name)));
    }
    TRY(sink(std::string_view(buffer.data(), static_cast<size_t>(n))));
  }
  return total;
}

}  // namespace

Result<uint64_t> Reader::Extract(const Entry& entry, files::File& out, uint64_t limit) const {
  return stream(archive_, entry, limit, [&](std::string_view bytes) { return out.Write(bytes); });
}

Result<uint64_t> Reader::Stream(const Entry& entry, uint64_t limit,
                                const std::function<Status(std::string_view)>& sink) const {
  return stream(archive_, entry, limit, sink);
}

Status Reader::Check(const Entry& entry) const {
  // libzip compares the checksum when a read reaches the end of the entry, so the limit is set
  // high enough never to stop the loop first.
  TRY(stream(archive_, entry, UINT64_MAX, [](std::string_view) { return Ok(); }));
  return Ok();
}

Result<std::string> Reader::Head(const Entry& entry, size_t count) const {
  std::string head;
  OpenEntry open{zip_fopen_index(archive_, entry.index, 0)};
  if (!open.file) return Fail(zip_strerror(archive_));
  // The whole count is allocated before reading, so it should stay small; the string is then cut
  // to what arrived.
  head.resize(count);
  zip_int64_t n = zip_fread(open.file, head.data(), count);
  if (n < 0) return Fail(zip_file_strerror(open.file));
  head.resize(static_cast<size_t>(n));
  return head;
}

std::string Reader::Comment() const {
  int length = 0;
  const char* text = zip_get_archive_comment(archive_, &length, ZIP_FL_ENC_RAW);
  // Built from the length, since a raw comment may contain zero bytes.
  return text && length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string();
}

}  // namespace ledgora::ziparchive
