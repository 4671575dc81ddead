// psb_textfile.h - what the Matrix Market and Harwell-Boeing readers share:
// a text file read in large blocks and handed out line by line, file text
// quoted for messages, the one-line messages on standard error
//   ROUTINE: FILE, line N: expected ..., found ...
// and the info values that go with them.  Not part of the library interface.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "textio.h"

namespace psb::detail {

// info values of both readers.
constexpr int kInfoIo = 1;      // cannot open or read the file
constexpr int kInfoFormat = 2;  // content not understood or not supported
constexpr int kInfoMemory = 3;  // too large, or out of memory

// Lines of a file, read in large blocks.  A line is handed out without its
// terminator (LF or CR LF) and stays valid until the next call.
class LineReader {
 public:
  // Takes the open file and closes it.
  explicit LineReader(std::FILE* f);
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // false at the end of the file or on a read error (see error()).
  bool next(std::string_view& line) {
    for (;;) {
      if (beg_ < end_) {
        const char* s = buf_.data() + beg_;
        const void* nl = std::memchr(s, '\n', end_ - beg_);
        if (nl != nullptr) {
          std::size_t len = static_cast<std::size_t>(static_cast<const char*>(nl) - s);
          beg_ += len + 1;
          return hand_out(s, len, line);
        }
      }
      if (eof_) {
        if (beg_ >= end_) return false;
        const char* s = buf_.data() + beg_;
        std::size_t len = end_ - beg_;
        beg_ = end_;
        return hand_out(s, len, line);
      }
      fill();
    }
  }
  long line_no() const { return line_; }  // number of the last line handed out
  int error() const { return err_; }      // errno of a failed read, 0 if none
  // Bytes of the file after the last line handed out, or -1 when the file is
  // not a regular one (a pipe): what bounds the room a reader may set aside
  // for the entries a header announces.
  std::int64_t bytes_left() const {
    if (size_ < 0) return -1;
    const std::int64_t seen = read_ - static_cast<std::int64_t>(end_ - beg_);
    return size_ > seen ? size_ - seen : 0;
  }

 private:
  bool hand_out(const char* s, std::size_t len, std::string_view& line) {
    if (len > 0 && s[len - 1] == '\r') --len;
    line = std::string_view(s, len);
    ++line_;
    return true;
  }
  void fill();  // the next block after what is left of the buffer

  std::unique_ptr<std::FILE, int (*)(std::FILE*)> f_;
  std::vector<char> buf_;
  std::size_t beg_ = 0, end_ = 0;
  bool eof_ = false;
  int err_ = 0;
  long line_ = 0;
  std::int64_t size_ = -1;  // file size in bytes (-1: not a regular file)
  std::int64_t read_ = 0;   // bytes read from the file so far
};

// Room to set aside at first for `count` items announced by a header, when
// every item takes at least `min_bytes` bytes of the file: no more than the
// rest of the file can hold (a header may promise more than the file has),
// and no more than `fallback` when the size is unknown.  A reader that finds
// more items grows its room as it goes.
inline std::int64_t initial_room(std::int64_t count, const LineReader& rd, std::int64_t min_bytes,
                                 std::int64_t fallback = std::int64_t{1} << 16) {
  const std::int64_t left = rd.bytes_left();
  const std::int64_t fit = left >= 0 ? left / (min_bytes > 0 ? min_bytes : 1) + 1 : fallback;
  return count < fit ? count : fit;
}

// s without the characters of `dropped` at its end.
std::string_view drop_trailing(std::string_view s, std::string_view dropped);

// Text of a file as it is shown in a message (one rule for every reader).
using gspec::textio::quoted;

// Messages of one reader routine about one file, on standard error.
struct Reporter {
  const char* routine;
  std::string file;

  // "ROUTINE: FILE, line N: what"
  void at(long line, const std::string& what) const;
  // "ROUTINE: FILE: what"
  void plain(const std::string& what) const;
  // The file ended (or could not be read) where `expected` was due: says so
  // and returns kInfoIo for a read error, kInfoFormat for the end of the file.
  int end_of_file(const LineReader& rd, const std::string& expected) const;
};

// Opens rep.file and returns read(LineReader&).  A file that does not open
// gives kInfoIo, running out of memory kInfoMemory, each with its message.
template <class Read>
int read_text_file(const Reporter& rep, Read&& read) {
  std::FILE* f = std::fopen(rep.file.c_str(), "rb");
  if (f == nullptr) {
    rep.plain(std::string("cannot open: ") + std::strerror(errno));
    return kInfoIo;
  }
  try {
    LineReader rd(f);
    return read(rd);
  } catch (const std::bad_alloc&) {
    rep.plain("out of memory");
    return kInfoMemory;
  }
}

}  // namespace psb::detail
