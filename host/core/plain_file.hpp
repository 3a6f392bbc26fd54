// Files looked at without following a link or blocking on what is not a plain file,
// and renames that replace nothing by surprise: what saving a preset into a folder
// that others write in too relies on, the same on Linux and Windows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/result.hpp"

namespace nimbra {

// Which file a path named when it was looked at: a file replaced, or rewritten, since
// then has another identity.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  std::uint64_t size = 0;
  std::int64_t modified = 0;  // in the platform's own ticks
  bool operator==(const FileIdentity&) const = default;
};

struct PlainFile {
  enum class Kind {
    absent,  // nothing has the name
    plain,   // a plain file of at most the bound: `bytes` holds it
    other,   // a link, folder, FIFO, device, or a plain file over the bound: not opened or not read
  };
  Kind kind = Kind::absent;
  std::string bytes;
  FileIdentity identity;
};

enum class Links { follow, refuse };

// Reads `path` when it is a plain file of at most `max_bytes`. With Links::refuse a link
// (a reparse point on Windows) is `other`, never followed. Opening never waits on a
// FIFO or device. An error is a file that is there but could not be looked at or read:
// a plain reason, without the path.
Result<PlainFile> read_plain_file(const std::filesystem::path& path, std::size_t max_bytes, Links links);

// What has the name `path` now, without following a link: nothing, or the identity of
// a plain file; a link or anything else is an error.
Result<std::optional<FileIdentity>> plain_file_identity(const std::filesystem::path& path);

// Gives `from` the name `to` in one step. `replace`: whatever has that name goes;
// otherwise the rename fails when the name is taken (nothing is replaced).
// The error is a plain reason ("a file of that name appeared meanwhile", ...).
Result<bool> rename_file(const std::filesystem::path& from, const std::filesystem::path& to, bool replace);

// The plain words for a failed file operation's errno: "permission denied", "the disk
// is full", or the system's own description.
std::string file_error_reason(int error);

}  // namespace nimbra
