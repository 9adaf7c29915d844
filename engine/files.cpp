/*
 * Reads files up to a bound and writes output so that an existing regular file is replaced in one
 * step. A PendingFile goes from open() through write() to commit() and close(): fd_ tells whether
 * it is open, and a non-empty temporary_ names a file still to be renamed or removed. Devices and
 * pipes have no temporary file and count as committed from the start. mark() and rollBack()
 * protect earlier text when a later append fails.
 */
#include "engine/files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

FileRead readRegularFile(const std::string& path, std::size_t limit, std::string& text, bool& truncated) {
  text.clear();
  truncated = false;
  // Non-blocking, so that opening a pipe without a writer does not wait.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG ? FileRead::NotFound : FileRead::Failed;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    return FileRead::Failed;
  }
  // The type comes from the open descriptor, so a path replaced in the meantime does not change
  // what is read.
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return FileRead::NotRegular;
  }
  char buffer[65536];
  FileRead result = FileRead::Read;
  while (true) {
    // One byte beyond the limit tells whether there is more.
    const std::size_t wanted = std::min(sizeof buffer, limit + 1 - text.size());
    const ssize_t got = ::read(fd, buffer, wanted);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      result = FileRead::Failed;
      break;
    }
    if (got == 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
    // With limit 10, a longer file brings text to 11 bytes at most; the extra byte sets truncated
    // and is cut off again.
    if (text.size() > limit) {
      text.resize(limit);
      truncated = true;
      break;
    }
  }
  ::close(fd);
  // Drops the part gathered before an error, so half a file is not taken for a whole one.
  if (result != FileRead::Read) text.clear();
  return result;
}

bool sameFile(const std::string& a, const std::string& b) {
  struct stat first {}, second {};
  if (::stat(a.c_str(), &first) != 0 || ::stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool destinationWritable(const std::string& destination) {
  struct stat info {};
  // A missing or non-regular destination passes here; PendingFile::open() deals with those itself.
  if (::stat(destination.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return true;
  return (info.st_mode & 0222) != 0 && ::access(destination.c_str(), W_OK) == 0;
}

bool PendingFile::open(const std::string& destination) {
  discard();
  if (!destinationWritable(destination)) return false;
  destination_ = destination;
  committed_ = false;
  marked_ = 0;
  struct stat info {};
  if (::stat(destination.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    // A character device (a terminal, /dev/null) or a pipe has no old
    // content to keep; a disk (a block device) is never written.
    auto streamed = [](mode_t mode) { return S_ISCHR(mode) || S_ISFIFO(mode) || S_ISSOCK(mode); };
    if (!streamed(info.st_mode)) return false;
    fd_ = ::open(destination.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return false;
    // What was opened is what was looked at, not a file put there since.
    if (::fstat(fd_, &info) != 0 || !streamed(info.st_mode)) {
      ::close(fd_);
      fd_ = -1;
      return false;
    }
    // A pipe stays non-blocking: write() waits for its reader with a limit.
    pipe_ = S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode);
    // Devices go back to blocking, because write() waits out EAGAIN for pipes only.
    if (!pipe_) ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    direct_ = true;
    // Keeps commit() from renaming anything over the device or pipe.
    committed_ = true;
    return true;
  }
  direct_ = false;
  pipe_ = false;
  const std::size_t slash = destination.find_last_of('/');
  // rename() works only within one file system, hence the destination's own directory: "out/a.txt"
  // gives "out/.kolp_XXXXXX".
  temporary_ = (slash == std::string::npos ? std::string() : destination.substr(0, slash + 1)) + ".kolp_XXXXXX";
  fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    temporary_.clear();
    return false;
  }
  // The permissions a newly created file would get, or the old file's (and
  // its owner, where the user may give it, as an editor keeps them).
  mode_t mode = 0;
  if (::stat(destination.c_str(), &info) == 0) {
    mode = info.st_mode & 07777;
    if (info.st_uid != ::geteuid() || info.st_gid != ::getegid()) {
      // Comes before fchmod(), because changing the owner can clear the set-user-ID and
      // set-group-ID bits. A refusal is accepted.
      const int ignored = ::fchown(fd_, info.st_uid, info.st_gid);
      (void)ignored;
    }
  } else {
    // The mask can be read only by setting it, so it is put back at once. A mask of 022 gives mode
    // 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd_, mode);
  return true;
}

bool PendingFile::write(std::string_view text) {
  if (fd_ < 0) return false;
  while (!text.empty()) {
    const ssize_t done = ::write(fd_, text.data(), text.size());
    if (done < 0 && errno == EINTR) continue;
    if (done < 0 && pipe_ && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd_, POLLOUT, 0};
      // The limit covers one wait, not the whole text: a slow reader that keeps taking bytes
      // starts it afresh.
      const int polled = ::poll(&ready, 1, stallLimit_);
      if (polled < 0 && errno == EINTR) continue;
      if (polled <= 0) return false;
      continue;
    }
    if (done <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(done));
  }
  return true;
}

bool PendingFile::commit() {
  if (fd_ < 0) return false;
  if (committed_) return true;
  // The data is flushed before the name moves, so that a crash does not leave the destination
  // naming an incomplete file.
  if (::fsync(fd_) != 0 || ::rename(temporary_.c_str(), destination_.c_str()) != 0) return false;
  // fd_ still refers to the renamed file, so later writes extend it; the empty name keeps close()
  // from unlinking.
  temporary_.clear();
  committed_ = true;
  return true;
}

void PendingFile::mark() {
  if (fd_ < 0 || direct_) return;
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  if (at >= 0) marked_ = at;
}

bool PendingFile::rollBack() {
  if (fd_ < 0 || direct_) return false;
  // ftruncate() does not move the write position; without the seek the next write would leave a
  // gap of zero bytes.
  return ::ftruncate(fd_, static_cast<off_t>(marked_)) == 0 && ::lseek(fd_, static_cast<off_t>(marked_), SEEK_SET) >= 0;
}

bool PendingFile::close() {
  if (fd_ < 0) return true;
  const bool ok = ::close(fd_) == 0;
  fd_ = -1;
  if (!temporary_.empty()) {
    ::unlink(temporary_.c_str());
    temporary_.clear();
  }
  return ok;
}

void PendingFile::discard() { close(); }

bool replaceFile(const std::string& destination, std::string_view text) {
  PendingFile file;
  if (!file.open(destination)) return false;
  const bool written = file.write(text) && file.commit();
  // close() runs after a failed write too, and its own error also makes the result false.
  return file.close() && written;
}
