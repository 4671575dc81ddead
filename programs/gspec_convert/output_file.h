// output_file.h - an output file that is replaced whole or not at all.
//
// The new contents go to a temporary file in the directory of the output
// (".<name>.XXXXXX"), which commit() renames over the output once every byte
// has been written and the file closed without error.  Until then an
// existing output keeps its contents; on any failure, and when the object is
// destroyed without a commit, the temporary file is removed.
//
// The name is taken as open(2) would take it for writing:
//  * a symbolic link is followed (a dangling one too): the file it leads to
//    is replaced and the link itself stays;
//  * an existing output must be writable by the caller; its permission bits
//    (and, where allowed, its owner) carry over to the new file, and a new
//    output gets 0666 less the umask;
//  * an existing output that is not a regular file (a terminal, a pipe,
//    /dev/null) cannot be replaced: it is written directly, and a failure
//    leaves whatever was written there;
//  * a directory is refused.
//
// Writes go through a large buffer that the caller fills.  Every write(2) and the close(2) are
// checked; a failure throws output_error naming the file and the cause.
// SIGINT, SIGTERM and SIGHUP remove the temporary file before the program
// ends; SIGPIPE and SIGXFSZ are ignored, so that a closed pipe or the file
// size limit surfaces as a failed write.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>

namespace gspec::convert {

class output_error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class output_file {
 public:
  // Capacity of the write buffer up to full(), and the bytes after it that
  // the line that crosses full() may use.
  static constexpr std::size_t buffer_size = std::size_t(4) << 20;
  static constexpr std::size_t slack = 256;

  // Prepares the output: checks the name and creates the temporary file (or
  // opens a non-regular output).  Throws output_error.
  explicit output_file(std::string name);
  ~output_file();
  output_file(const output_file&) = delete;
  output_file& operator=(const output_file&) = delete;

  const std::string& name() const { return name_; }

  // Device and inode of the file that would be replaced, when it exists
  // (to refuse an output that is the input file).
  bool target_exists() const { return target_exists_; }
  dev_t target_dev() const { return target_dev_; }
  ino_t target_ino() const { return target_ino_; }

  // The write buffer: the caller fills it from begin() and hands the end of
  // what it wrote to flush() once it reaches full(); `slack` bytes past
  // full() may be used by the last line.  `lines` is the number of complete
  // lines handed over so far, for messages.
  char* begin() { return buf_.get(); }
  char* full() { return full_; }
  void flush(const char* end, std::int64_t lines);

  // Reserves room for `bytes` of output in the new file (a hint: nothing
  // is reserved for a direct output, or where the file system cannot).
  void reserve(std::int64_t bytes);
  // Flushes [begin(), end), closes and puts the new file in place of the
  // output.
  void commit(const char* end, std::int64_t lines);
  // Removes the temporary file (no effect after commit or when direct).
  void discard() noexcept;
  // True when a failure leaves the output as it was (not a direct write).
  bool replaces() const { return !direct_; }

 private:
  [[noreturn]] void fail(const std::string& what, int err);
  void write_all(const char* p, std::size_t n);

  std::string name_;    // as given
  std::string target_;  // the file that is replaced (links followed)
  std::string temp_;    // the temporary file, empty once gone
  int fd_ = -1;
  bool via_link_ = false;
  bool direct_ = false;
  bool committed_ = false;
  bool target_exists_ = false;
  dev_t target_dev_ = 0;
  ino_t target_ino_ = 0;
  std::int64_t lines_ = 0;
  std::unique_ptr<char[]> buf_;
  char* full_ = nullptr;
};

}  // namespace gspec::convert
