// psb_textfile.cpp - the block line reader and the messages shared by the
// Matrix Market and Harwell-Boeing readers (see psb_textfile.h).
#include "psb_textfile.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace psb::detail {

LineReader::LineReader(std::FILE* f) : f_(f, &std::fclose), buf_(std::size_t{1} << 20) {
  struct stat st;
  if (::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode))
    size_ = static_cast<std::int64_t>(st.st_size);
}

void LineReader::fill() {
  if (beg_ > 0) {
    std::memmove(buf_.data(), buf_.data() + beg_, end_ - beg_);
    end_ -= beg_;
    beg_ = 0;
  }
  if (end_ == buf_.size()) buf_.resize(buf_.size() * 2);  // a line longer than the block
  std::size_t got = std::fread(buf_.data() + end_, 1, buf_.size() - end_, f_.get());
  end_ += got;
  read_ += static_cast<std::int64_t>(got);
  if (got == 0) {
    if (std::ferror(f_.get())) err_ = errno != 0 ? errno : EIO;
    eof_ = true;
  }
}

std::string_view drop_trailing(std::string_view s, std::string_view dropped) {
  while (!s.empty() && dropped.find(s.back()) != std::string_view::npos) s.remove_suffix(1);
  return s;
}

void Reporter::at(long line, const std::string& what) const {
  std::fprintf(stderr, "%s: %s, line %ld: %s\n", routine, file.c_str(), line, what.c_str());
}

void Reporter::plain(const std::string& what) const {
  std::fprintf(stderr, "%s: %s: %s\n", routine, file.c_str(), what.c_str());
}

int Reporter::end_of_file(const LineReader& rd, const std::string& expected) const {
  if (rd.error() != 0) {
    plain("cannot read after line " + std::to_string(rd.line_no()) + ": " +
          std::strerror(rd.error()));
    return kInfoIo;
  }
  at(rd.line_no() + 1, "expected " + expected + ", found end of file");
  return kInfoFormat;
}

}  // namespace psb::detail
