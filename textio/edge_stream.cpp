// edge_stream.cpp - opening, block refills and the messages of the edge-list
// stream (the scan loop is inline in edge_stream.h).
#include "edge_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace gspec::textio {

namespace {

// 4 MiB, the first buffer capacity; refill also uses half of it as the least free room before a
// read.
constexpr std::size_t block_size = std::size_t(4) << 20;
// Slack after the data: a line end after a last unterminated line, and the
// bytes that the word-at-a-time digit scan may look at past the data.
constexpr std::size_t slack = 16;

}  // namespace

edge_stream::edge_stream(std::string path) : name_(std::move(path)) {
  // The destructor does not run when a constructor throws, so the descriptor has to be closed
  // here. The error code comes in as an argument, taken before close can change errno.
  auto fail_open = [&](int err) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    throw input_error(name_, 0, "edge-list file",
                      std::string("cannot open the edge-list file: ") + std::strerror(err));
  };
  fd_ = ::open(name_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) fail_open(errno);
  struct stat st {};
  if (::fstat(fd_, &st) == 0) {
    // Opening a directory read-only succeeds, so it is refused here instead of at the first read.
    if (S_ISDIR(st.st_mode)) fail_open(EISDIR);
    // For a pipe or device the size stays -1, and bytes_left then reports it as unknown.
    if (S_ISREG(st.st_mode)) file_size_ = static_cast<std::int64_t>(st.st_size);
  }
#ifdef POSIX_FADV_SEQUENTIAL
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  cap_ = block_size;
  // The slack is allocated beyond cap_, so reads never fill it, and the trailing parentheses zero
  // the buffer.
  buf_.reset(new char[cap_ + slack]());
  // Equal pointers mean an empty buffer at a line start, so the first call of value goes straight
  // to refill.
  p_ = lim_ = end_ = line_begin_ = buf_.get();
}

edge_stream::~edge_stream() {
  if (fd_ >= 0) ::close(fd_);
}

void edge_stream::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buf_.reset();
  // These point into the buffer just released. Being equal, they send a later read to refill,
  // which reports end of file because buf_ is null.
  p_ = lim_ = end_ = line_begin_ = nullptr;
  eof_ = true;
}

std::int64_t edge_stream::bytes_left() const {
  if (file_size_ < 0 || !buf_) return -1;
  // The scan position in the file is the bytes before the buffer plus the offset of p_ within it;
  // data already read but not scanned counts as left.
  return file_size_ - (consumed_ + (p_ - buf_.get()));
}

void edge_stream::set_numbering(int index_base, std::int64_t check_nodes) {
  base_ = index_base;
  // Index base 0 gives shift 1, so node 0 becomes 1; index base 1 gives shift 0.
  shift_ = 1 - static_cast<std::int64_t>(index_base);
  check_nodes_ = check_nodes;
}

edge_stream::header edge_stream::read_header(bool with_edge_count) {
  header h;
  begin_record();
  // fail_header does not return, so the code below runs only with a valid node count.
  if (bad b = value(h.nodes); b != bad::none) fail_header(b, 0, with_edge_count);
  if (with_edge_count) {
    if (bad b = value(h.edges); b != bad::none) fail_header(b, 1, with_edge_count);
  }
  // end_record only marks the rest of the line for skipping, so line_ still names the line that
  // completed the header.
  h.line = line_;
  expected_ = h.edges;
  end_record();
  return h;
}

// Makes [p_, lim_) a non-empty run of whole lines; false at end of file.
// Called only at a line start (p_ == lim_).
bool edge_stream::refill() {
  if (!buf_) return false;  // closed
  char* b = buf_.get();
  // The partial line after the last line end; it moves to the front so that the next read
  // completes it.
  const std::size_t keep = static_cast<std::size_t>(end_ - lim_);
  // Must come before lim_ is reset, since it counts the whole lines that are now dropped.
  consumed_ += lim_ - b;
  if (keep > 0) std::memmove(b, lim_, keep);
  p_ = lim_ = line_begin_ = b;
  end_ = b + keep;
  for (;;) {
    if (eof_) {
      // No partial line was left over, so the file is really finished.
      if (end_ == b) return false;
      *end_++ = '\n';  // the last line has no line end of its own
      lim_ = end_;
      return true;
    }
    // Leaves room for at least half a block in every read. With 4 MiB of capacity, the buffer
    // grows once the unfinished line passes 2 MiB.
    if (static_cast<std::size_t>(end_ - b) + block_size / 2 > cap_) grow();
    // grow may have replaced the buffer, so the local pointer is taken again.
    b = buf_.get();
    const std::size_t room = cap_ - static_cast<std::size_t>(end_ - b);
    const ssize_t r = ::read(fd_, end_, room);
    if (r < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      throw input_error(name_, line_, "edge-list file",
                        std::string("read error: ") + std::strerror(err));
    }
    if (r == 0) {
      // Not yet a failure: the next pass hands out a last line without a line end, if there is
      // one.
      eof_ = true;
      continue;
    }
    char* fresh = end_;
    end_ += r;
    // Searching only the fresh bytes is enough, because the bytes before them hold no line end.
    // Without a match the loop reads on.
    char* nl = static_cast<char*>(::memrchr(fresh, '\n', static_cast<std::size_t>(r)));
    if (nl != nullptr) {
      lim_ = nl + 1;
      return true;
    }
  }
}

// A line longer than the buffer: double it, keeping what it holds.
void edge_stream::grow() {
  char* b = buf_.get();
  const std::size_t used = static_cast<std::size_t>(end_ - b);
  const std::size_t ncap = std::max(cap_ * 2, used + block_size);
  std::unique_ptr<char[]> nb(new char[ncap + slack]());
  std::memcpy(nb.get(), b, used);
  // The pointers are carried over as offsets, which must happen while the old buffer still exists;
  // the move into buf_ below frees it.
  p_ = nb.get() + (p_ - b);
  lim_ = nb.get() + (lim_ - b);
  line_begin_ = nb.get() + (line_begin_ - b);
  end_ = nb.get() + used;
  buf_ = std::move(nb);
  cap_ = ncap;
}

// The line the scanner stands in, quoted as messages show file text.
std::string edge_stream::current_line() const {
  if (!buf_) return "\"\"";
  // The scan stops at end_, so it also works when the line has no line end in the buffer.
  const char* e = line_begin_;
  while (e < end_ && *e != '\n') ++e;
  return quoted(std::string_view(line_begin_, static_cast<std::size_t>(e - line_begin_)), "\r");
}

const char* edge_stream::reason(bad b) {
  switch (b) {
    case bad::out_of_range:
      return " (value outside the 32-bit integer range)";
    case bad::empty_value:
      return " (empty value)";
    case bad::slash:
      return " (record ended by a slash)";
    default:
      return "";
  }
}

void edge_stream::fail_header(bad b, int got, bool with_edge_count) const {
  if (b == bad::eof)
    throw input_error(
        name_, 0, "header",
        got == 0 ? (with_edge_count ? "end of file before the header (node count and edge count)"
                                    : "end of file before the header (node count)")
                 : "end of file in the header: the edge count is missing");
  throw input_error(
      name_, line_, "header",
      (with_edge_count ? std::string("expected the header \"n e\" (integer node count and edge "
                                     "count), found ")
                       : std::string("expected the header \"n\" (integer node count), found ")) +
          current_line() + reason(b));
}

void edge_stream::fail_edge(bad b) const {
  // scan_edges sets records_ to the number of completed records before calling, so the failing one
  // is the next.
  const std::string rec = "edge record " + std::to_string(records_ + 1);
  if (b == bad::eof)
    throw input_error(name_, 0, rec,
                      "end of file after line " + std::to_string(line_ - 1) + ": " +
                          std::to_string(records_) + " of " + std::to_string(expected_) +
                          " edge records read");
  throw input_error(name_, line_, rec,
                    "expected two integer node numbers for " + rec + " of " +
                        std::to_string(expected_) + ", found " + current_line() + reason(b));
}

void edge_stream::fail_range(std::int32_t i, std::int32_t j, std::int64_t r) const {
  const std::int64_t n = check_nodes_;
  // Only i is tested, through its shifted value r. As unsigned, r - 1 is huge for r below 1, so
  // one comparison covers both ends. With n = 3 and base 0, i = 3 gives r = 4, and 3 >= 3 names i;
  // otherwise j must be the bad one.
  const std::int32_t v = static_cast<std::uint64_t>(r - 1) >= static_cast<std::uint64_t>(n) ? i : j;
  // The range is given in the file's own numbering: n = 3 with index base 0 reads 0 to 2.
  const std::string range =
      n == 0 ? std::string("no node numbers are valid (n = 0)")
             : "the valid range is " + std::to_string(static_cast<std::int64_t>(base_)) + " to " +
                   std::to_string(static_cast<std::int64_t>(base_) + n - 1) +
                   " (n = " + std::to_string(n) + ", index base " + std::to_string(base_) + ")";
  throw input_error(name_, line_, "edge record " + std::to_string(records_ + 1),
                    "node number " + std::to_string(v) + " in edge record " +
                        std::to_string(records_ + 1) + " of " + std::to_string(expected_) +
                        " is out of range; " + range);
}

}  // namespace gspec::textio
