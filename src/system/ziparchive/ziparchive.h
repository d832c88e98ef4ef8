#pragma once
// Zip archives over libzip, streamed in fixed-size pieces so that neither a
// large backup nor a hostile one is ever held in memory.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "files/files.h"

struct zip;

namespace ledgora::ziparchive {

// Lets tests fail a write part-way; answers an error to fail it.
using WriteFault = std::function<Status()>;

// Builds an archive inside a file the caller opened, so the caller decides
// where it lives, when it is synced and what it is finally called.
class Writer {
 public:
  static Result<Writer> Open(files::File& file, WriteFault fault = nullptr);
  Writer(Writer&&) noexcept;
  Writer& operator=(Writer&&) = delete;
  ~Writer();

  // Deflated at `level` (zlib's 1–9), time taken from the file; the file is
  // read when the archive is finished.
  Status AddFile(const std::string& entryName, const std::filesystem::path& path, int level);
  // The archive's comment: at most 65535 bytes, outside every entry.
  Status SetComment(std::string_view text);
  // Compresses the entries and writes the central directory.
  Status Finish();

 private:
  struct Sink;
  Writer(zip* archive, std::unique_ptr<Sink> sink);
  zip* archive_;
  std::unique_ptr<Sink> sink_;
};

struct Entry {
  uint64_t index = 0;
  std::string name;
  uint64_t size = 0;            // as declared by the archive
  uint64_t compressedSize = 0;  // as declared by the archive
  bool symlink = false;
};

enum class OpenFailure { NotZip, Other };

class Reader {
 public:
  // The failure's kind tells "not a zip at all" from other trouble.
  static tl::expected<Reader, std::pair<OpenFailure, Error>> Open(
      const std::filesystem::path& path);
  Reader(Reader&&) noexcept;
  Reader& operator=(Reader&&) = delete;
  ~Reader();

  const std::vector<Entry>& Entries() const { return entries_; }
  // The entry of exactly that name.
  const Entry* Find(std::string_view name) const;

  // Refuses entries sharing compressed bytes, which no writer of ours
  // produces and a zip bomb needs. (A name held twice is refused at open.)
  Status CheckStructure() const;

  // Streams the entry into `out`, stopping with an error once more than
  // `limit` bytes came through or more than the entry declared.
  // Answers the byte count.
  Result<uint64_t> Extract(const Entry& entry, files::File& out, uint64_t limit) const;
  // Hands the entry's bytes to `sink` piece by piece, with the same limits
  // as Extract.
  Result<uint64_t> Stream(const Entry& entry, uint64_t limit,
                          const std::function<Status(std::string_view)>& sink) const;
  // Reads the entry through, so its checksum is checked.
  Status Check(const Entry& entry) const;
  // The first bytes of the entry (fewer when it is shorter).
  Result<std::string> Head(const Entry& entry, size_t count) const;
  // The archive's comment as stored, empty when it has none.
  std::string Comment() const;

 private:
  Reader(zip* archive, uint64_t fileSize, std::vector<Entry> entries);
  zip* archive_;
  uint64_t fileSize_;
  std::vector<Entry> entries_;
};

}  // namespace ledgora::ziparchive
