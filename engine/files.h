#pragma once
// Files the user names: read only when they are regular files and only up
// to a bound, so that a directory, a device or a pipe never hangs or ends
// the program; written beside their destination and moved over it once
// complete, so that a failed write never destroys the old file.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class FileRead {
  Read,        // text holds the whole file, or its first `limit` bytes
  NotFound,    // no such file
  NotRegular,  // a directory, a device, a pipe...
  Failed,      // it exists but cannot be opened or read
};

// Reads at most limit bytes of a regular file. truncated tells whether the
// file holds more.
FileRead readRegularFile(const std::string& path, std::size_t limit, std::string& text, bool& truncated);

// Whether the two names are one existing file (the same inode, however
// written: relative, absolute, through links).
bool sameFile(const std::string& a, const std::string& b);

// Whether the user may replace the destination: false for an existing
// regular file that is read-only (no write permission bit, so even a user
// the system would let write it is refused) or that this user cannot write.
bool destinationWritable(const std::string& destination);

// A file being written. A regular (or new) destination is written to a
// temporary file in its directory and takes its place at commit(); until
// then the old file is untouched. A destination that is a character
// device (such as /dev/null) or a pipe is written directly, a block device
// (a disk) never; a pipe
// without a reader is refused instead of waited for, and so is a read-only
// destination. The temporary file is created exclusively under a short
// name of its own (never through a link, never over an existing file) with
// the old file's permissions.
class PendingFile {
 public:
  PendingFile() = default;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile() { discard(); }

  // False when the file cannot be created.
  bool open(const std::string& destination);
  bool isOpen() const { return fd_ >= 0; }
  // False when not every byte was written. A pipe whose reader takes
  // nothing for `stallLimit` milliseconds fails the write, so that a
  // reader that stopped never holds the program (nor a break it defers).
  bool write(std::string_view text);
  void setStallLimit(int milliseconds) { stallLimit_ = milliseconds; }
  // Moves the temporary file over the destination; from then on writes go
  // to the destination itself. False (and the old file kept) on failure.
  bool commit();
  bool committed() const { return committed_; }
  // Cuts the file back to its length at the last mark() (regular files
  // only), so that a failed append leaves what was written before intact.
  void mark();
  bool rollBack();
  // Closes; false when the close failed. An uncommitted temporary file is removed.
  bool close();
  // Closes and removes an uncommitted temporary file.
  void discard();

 private:
  int fd_ = -1;
  bool direct_ = false;
  bool pipe_ = false;
  int stallLimit_ = 10000;
  bool committed_ = false;
  std::int64_t marked_ = 0;
  std::string temporary_, destination_;
};

// Writes the whole text to the destination through a PendingFile.
bool replaceFile(const std::string& destination, std::string_view text);
