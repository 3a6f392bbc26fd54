// The POSIX half of core/plain_file.hpp and the plain words for errno; the Windows half
// is platform/win32/plain_file.cpp.
#include "core/plain_file.hpp"

#include <cerrno>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace nimbra {
namespace {

namespace fs = std::filesystem;

#ifndef _WIN32

// Anything that is there but is not read: kind other, no bytes and an all-zero identity.
PlainFile other_file() {
  PlainFile file;
  file.kind = PlainFile::Kind::other;
  return file;
}

// ENOTDIR means a folder in the path is a file, so the name can name nothing.
bool is_absent(int error) { return error == ENOENT || error == ENOTDIR; }

// Device and inode name the file; size and modification time in nanoseconds since the epoch change
// when it is rewritten in place.
FileIdentity identity_of(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino),
          static_cast<std::uint64_t>(status.st_size),
          static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

struct Descriptor {
  int value = -1;
  ~Descriptor() {
    if (value >= 0) ::close(value);
  }
};

#endif

}  // namespace

std::string file_error_reason(int error) {
  switch (error) {
    case EACCES:
    case EPERM:
      return "permission denied";
    case EROFS:
      return "the disk is read-only";
    case ENOSPC:
    case EFBIG:
#ifdef EDQUOT
    case EDQUOT:
#endif
      return "the disk is full";
    default: {
      std::string text = std::generic_category().message(error);
      // Lowers the first letter of the system's description unless the second is also a capital:
      // "Input/output error" becomes "input/output error", while a text opening with an acronym
      // keeps it.
      if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && (text.size() < 2 || text[1] < 'A' || text[1] > 'Z')) {
        text[0] = static_cast<char>(text[0] + 32);
      }
      return text;
    }
  }
}

#ifndef _WIN32

Result<PlainFile> read_plain_file(const fs::path& path, std::size_t max_bytes, Links links) {
  const bool follow = links == Links::follow;
  // A look first, so that a FIFO or device is never even opened.
  struct stat status {};
  // lstat looks at a link itself, so with Links::refuse a link is not S_ISREG and comes back as
  // other.
  if ((follow ? ::stat(path.c_str(), &status) : ::lstat(path.c_str(), &status)) != 0) {
    if (is_absent(errno)) return PlainFile{};
    return Error{file_error_reason(errno)};
  }
  if (!S_ISREG(status.st_mode)) return other_file();
  // Something swapped in since the look is neither followed nor waited on.
  Descriptor file{::open(path.c_str(), O_RDONLY | (follow ? 0 : O_NOFOLLOW) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (file.value < 0) {
    if (is_absent(errno)) return PlainFile{};
    // O_NOFOLLOW fails with ELOOP when the last component is a link, such as one put there after
    // the look.
    if (errno == ELOOP) return other_file();
    return Error{file_error_reason(errno)};
  }
  // The opened file is looked at again, since what was opened may not be what was looked at.
  if (::fstat(file.value, &status) != 0) return Error{file_error_reason(errno)};
  if (!S_ISREG(status.st_mode)) return other_file();
  PlainFile plain;
  plain.identity = identity_of(status);
  if (plain.identity.size > max_bytes) return other_file();
  plain.kind = PlainFile::Kind::plain;
  // One byte more than the bound is asked for, so a file grown past it since fstat shows: with a
  // bound of 4096, a file now 5000 bytes long fills all 4097 and is refused.
  plain.bytes.resize(max_bytes + 1);
  std::size_t got = 0;
  while (got < plain.bytes.size()) {
    const auto read = ::read(file.value, plain.bytes.data() + got, plain.bytes.size() - got);
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) return Error{file_error_reason(errno)};
    if (read == 0) break;
    got += static_cast<std::size_t>(read);
  }
  if (got > max_bytes) return other_file();  // it grew meanwhile
  plain.bytes.resize(got);
  return plain;
}

Result<std::optional<FileIdentity>> plain_file_identity(const fs::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) {
    if (is_absent(errno)) return std::optional<FileIdentity>{};
    return Error{file_error_reason(errno)};
  }
  if (!S_ISREG(status.st_mode)) return Error{"it is not a plain file"};
  return std::optional<FileIdentity>{identity_of(status)};
}

Result<bool> rename_file(const fs::path& from, const fs::path& to, bool replace) {
  if (replace) {
    if (::rename(from.c_str(), to.c_str()) == 0) return true;
    return Error{file_error_reason(errno)};
  }
  // RENAME_NOREPLACE makes the rename and the check for a taken name one step; false, not an
  // error, tells the caller the name was taken.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  // EINVAL and ENOSYS mean the kernel or file system lacks the flag; any other failure is final.
  if (errno != EINVAL && errno != ENOSYS) return Error{file_error_reason(errno)};
  // A file system without RENAME_NOREPLACE: a second name fails when the name is taken.
  if (::link(from.c_str(), to.c_str()) != 0) {
    if (errno == EEXIST) return false;
    return Error{file_error_reason(errno)};
  }
  ::unlink(from.c_str());
  return true;
}

#endif

}  // namespace nimbra
