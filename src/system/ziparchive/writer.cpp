/*
 * Writes a zip into a file the caller already holds open, by giving libzip a source whose callback
 * turns its commands into seeks and writes. Open ties the archive to a Sink, AddFile and
 * SetComment only register work, and Finish makes libzip read the inputs and send everything
 * through the Sink. The caller's file must outlive the Writer, and a Writer dropped before Finish
 * discards the archive.
 */
#include <zip.h>

#include <fmt/format.h>

#include "ziparchive/ziparchive.h"

namespace ledgora::ziparchive {

// libzip writes through this source, so every byte of the archive goes into
// the caller's file and nothing is written under a name of libzip's choosing.
struct Writer::Sink {
  files::File* file = nullptr;
  WriteFault fault;
  // The next write goes here; libzip moves it by seeking, and it may lie below size.
  uint64_t position = 0;
  // The furthest byte written so far, not the size of the file on disk.
  uint64_t size = 0;
  zip_error_t error{};

  // Records the failure twice: the code for libzip, which asks for it with ZIP_SOURCE_ERROR, and
  // the text for Finish. The -1 is what the callback must return to signal failure.
  zip_int64_t fail(int code, const Error& cause) {
    zip_error_set(&error, code, 0);
    message = cause.message;
    return -1;
  }
  std::string message;  // the cause libzip's error codes cannot carry

  static zip_int64_t callback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd);
};

zip_int64_t Writer::Sink::callback(void* user, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  auto* sink = static_cast<Sink*>(user);
  switch (cmd) {
    case ZIP_SOURCE_SUPPORTS:
      // The list of supported commands ends at -1.
      return zip_source_make_command_bitmap(
          ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR,
          ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_BEGIN_WRITE,
          ZIP_SOURCE_COMMIT_WRITE, ZIP_SOURCE_ROLLBACK_WRITE, ZIP_SOURCE_WRITE,
          ZIP_SOURCE_SEEK_WRITE, ZIP_SOURCE_TELL_WRITE, ZIP_SOURCE_REMOVE, -1);
    case ZIP_SOURCE_STAT: {
      auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &sink->error);
      if (!st) return -1;
      zip_stat_init(st);
      st->valid |= ZIP_STAT_SIZE;
      st->size = sink->size;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&sink->error, data, len);
    case ZIP_SOURCE_WRITE: {
      // Runs before the file is touched, so an injected failure leaves none of this piece behind.
      if (sink->fault) {
        if (auto injected = sink->fault(); !injected)
          return sink->fail(ZIP_ER_WRITE, injected.error());
      }
      // The position is tracked here and not by the file, so every write seeks first.
      if (auto at = sink->file->Seek(sink->position); !at)
        return sink->fail(ZIP_ER_SEEK, at.error());
      auto written = sink->file->Write({static_cast<const char*>(data), len});
      if (!written) return sink->fail(ZIP_ER_WRITE, written.error());
      // Writing 20 bytes at position 10 of a 100-byte archive moves the position to 30 and leaves
      // the size at 100.
      sink->position += len;
      sink->size = std::max(sink->size, sink->position);
      return static_cast<zip_int64_t>(len);
    }
    case ZIP_SOURCE_SEEK_WRITE: {
      auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &sink->error);
      if (!args) return -1;
      // Any whence other than SEEK_SET and SEEK_CUR counts from the end. From position 30,
      // SEEK_CUR with -4 gives 26; a target below zero is refused.
      zip_int64_t base = args->whence == SEEK_SET   ? 0
                         : args->whence == SEEK_CUR ? static_cast<zip_int64_t>(sink->position)
                                                    : static_cast<zip_int64_t>(sink->size);
      zip_int64_t target = base + args->offset;
      if (target < 0) {
        zip_error_set(&sink->error, ZIP_ER_INVAL, 0);
        return -1;
      }
      sink->position = static_cast<uint64_t>(target);
      return 0;
    }
    case ZIP_SOURCE_TELL_WRITE:
      return static_cast<zip_int64_t>(sink->position);
    case ZIP_SOURCE_BEGIN_WRITE:
      sink->position = sink->size = 0;
      return 0;
    // A new archive is never read back, and the file's fate is the caller's.
    case ZIP_SOURCE_READ:
    case ZIP_SOURCE_TELL:
      return 0;
    default:
      // Commit, rollback, remove and free all land here and do nothing: the file stays with the
      // caller and the Sink with the Writer.
      return 0;
  }
}

Writer::Writer(zip* archive, std::unique_ptr<Sink> sink)
    : archive_(archive), sink_(std::move(sink)) {}

// The Sink lives on the heap, so the pointer libzip holds stays valid when the Writer moves.
Writer::Writer(Writer&& other) noexcept : archive_(other.archive_), sink_(std::move(other.sink_)) {
  other.archive_ = nullptr;
}

Writer::~Writer() {
  // Runs before sink_ is destroyed, which matters because discarding can still call into the Sink.
  if (archive_) zip_discard(archive_);
}

Result<Writer> Writer::Open(files::File& file, WriteFault fault) {
  auto sink = std::make_unique<Sink>();
  sink->file = &file;
  sink->fault = std::move(fault);
  zip_error_init(&sink->error);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_function_create(&Sink::callback, sink.get(), &error);
  if (!source) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return Fail(text);
  }
  zip_t* archive = zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    // libzip takes the source over only when opening succeeds, so it is freed here.
    zip_source_free(source);
    return Fail(text);
  }
  zip_error_fini(&error);
  return Writer(archive, std::move(sink));
}

Status Writer::AddFile(const std::string& entryName, const std::filesystem::path& path, int level) {
  zip_source_t* source = zip_source_file(archive_, path.c_str(), 0, -1);
  if (!source) return Fail(zip_strerror(archive_));
  zip_int64_t index = zip_file_add(archive_, entryName.c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    // The archive owns the source once the add succeeds; only a failed add leaves it to be freed.
    zip_source_free(source);
    return Fail(zip_strerror(archive_));
  }
  if (zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE,
                               static_cast<zip_uint32_t>(level)) != 0) {
    return Fail(zip_strerror(archive_));
  }
  return Ok();
}

Status Writer::SetComment(std::string_view text) {
  // Checked before the cast below, where 65536 would wrap to 0.
  if (text.size() > UINT16_MAX) return Fail("archive comment is longer than a zip can hold");
  if (zip_set_archive_comment(archive_, text.data(), static_cast<zip_uint16_t>(text.size())) != 0) {
    return Fail(zip_strerror(archive_));
  }
  return Ok();
}

Status Writer::Finish() {
  if (zip_close(archive_) == 0) {
    // A successful close has freed the archive, so the destructor must not discard it. After a
    // failure the handle stays and the destructor releases it.
    archive_ = nullptr;
    return Ok();
  }
  std::string text = zip_strerror(archive_);
  // The file's own error says more than libzip's general text, so it wins when there is one.
  if (!sink_->message.empty()) text = sink_->message;
  return Fail(text);
}

}  // namespace ledgora::ziparchive
