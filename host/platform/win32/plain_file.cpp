// The Windows half of core/plain_file.hpp: handles opened with FILE_FLAG_OPEN_REPARSE_POINT,
// so that a link is looked at itself and never followed.
#include "core/plain_file.hpp"

#include <windows.h>

#include <cerrno>
#include <string>

namespace nimbra {
namespace {

namespace fs = std::filesystem;

// The answer for something that exists but cannot be read as a plain file: a directory, a link, a
// device, or a file over the size limit or one that grew past it while being read.
PlainFile other_file() {
  PlainFile file;
  file.kind = PlainFile::Kind::other;
  return file;
}

// Closes the handle when it leaves scope, so every early return releases it; INVALID_HANDLE_VALUE
// stands for no handle.
struct Handle {
  HANDLE value = INVALID_HANDLE_VALUE;
  ~Handle() {
    if (value != INVALID_HANDLE_VALUE) CloseHandle(value);
  }
};

bool is_absent(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// Errors with a POSIX counterpart share the core's wording for it; any other is reported by its
// number.
std::string windows_reason(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return file_error_reason(EACCES);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return file_error_reason(ENOSPC);
    default:
      return "Windows error " + std::to_string(error);
  }
}

// Volume serial, 64-bit file index, size and last-write time, each 64-bit value joined from its
// high and low halves: a high of 1 and a low of 2 give 0x100000002.
FileIdentity identity_of(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow,
          (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow,
          static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                    info.ftLastWriteTime.dwLowDateTime)};
}

// FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, never what it points at; its
// attributes then say it is one.
bool is_plain(const BY_HANDLE_FILE_INFORMATION& info, HANDLE handle) {
  // GetFileType also leaves out pipes and character devices, which report no disk type.
  return (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) == 0 &&
         GetFileType(handle) == FILE_TYPE_DISK;
}

}  // namespace

Result<PlainFile> read_plain_file(const fs::path& path, std::size_t max_bytes, Links links) {
  // Links::follow opens a link's target; otherwise the link itself, which is_plain then rejects.
  // Sharing read, write and delete lets other processes keep using the file while it is read.
  Handle file{CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, links == Links::follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT, nullptr)};
  if (file.value == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (is_absent(error)) return PlainFile{};
    // A directory cannot be opened without FILE_FLAG_BACKUP_SEMANTICS, so a failed open is checked
    // by attributes: a directory answers as other, not as an error.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return other_file();
    return Error{windows_reason(error)};
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.value, &info)) return Error{windows_reason(GetLastError())};
  if (!is_plain(info, file.value)) return other_file();
  PlainFile plain;
  plain.identity = identity_of(info);
  // A file already too large is refused from its size, before any read.
  if (plain.identity.size > max_bytes) return other_file();
  plain.kind = PlainFile::Kind::plain;
  // The buffer holds one byte more than the limit, so a file that grew after the size check is
  // caught: with max_bytes 100, reading 101 bytes returns other.
  plain.bytes.resize(max_bytes + 1);
  std::size_t got = 0;
  while (got < plain.bytes.size()) {
    DWORD read = 0;
    if (!ReadFile(file.value, plain.bytes.data() + got, static_cast<DWORD>(plain.bytes.size() - got), &read, nullptr)) {
      return Error{windows_reason(GetLastError())};
    }
    if (read == 0) break;
    got += read;
  }
  if (got > max_bytes) return other_file();  // it grew meanwhile
  plain.bytes.resize(got);
  return plain;
}

Result<std::optional<FileIdentity>> plain_file_identity(const fs::path& path) {
  // Attribute access with backup semantics opens directories too, which is_plain then turns into
  // an error rather than other; an absent file is an empty optional.
  Handle file{CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr)};
  if (file.value == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (is_absent(error)) return std::optional<FileIdentity>{};
    return Error{windows_reason(error)};
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(file.value, &info)) return Error{windows_reason(GetLastError())};
  if (!is_plain(info, file.value)) return Error{"it is not a plain file"};
  return std::optional<FileIdentity>{identity_of(info)};
}

Result<bool> rename_file(const fs::path& from, const fs::path& to, bool replace) {
  // MOVEFILE_WRITE_THROUGH makes the call return only once the move has reached the disk.
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0))) {
    return true;
  }
  const DWORD error = GetLastError();
  // Without replace, a target that exists already answers false instead of an error.
  if (!replace && (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)) return false;
  return Error{windows_reason(error)};
}

}  // namespace nimbra
