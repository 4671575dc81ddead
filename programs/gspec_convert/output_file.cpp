// output_file.cpp - temporary file, checked writes and the final rename (see
// output_file.h).
#include "output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <csignal>
#include <cstring>

namespace gspec::convert {

namespace {

// The temporary file's name for the signal handler: written before the file
// exists (mkstemp fills it in place), armed once the file exists.
char temp_path[PATH_MAX + 64];
volatile std::sig_atomic_t temp_armed = 0;

extern "C" void remove_temp_and_die(int sig) {
  if (temp_armed) ::unlink(temp_path);
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void install_handlers() {
  static bool done = false;
  if (done) return;
  done = true;
  struct sigaction sa {};
  sa.sa_handler = remove_temp_and_die;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    // A signal ignored by whoever started the program stays ignored.
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    ::sigaction(sig, &sa, nullptr);
  }
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

std::string dir_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

mode_t current_umask() {
  const mode_t m = ::umask(0);
  ::umask(m);
  return m;
}

}  // namespace

output_file::output_file(std::string name) : name_(std::move(name)) {
  install_handlers();
  if (name_.empty()) throw output_error("the output file name is empty");
  if (name_.back() == '/')
    throw output_error(name_ + ": cannot open the output file: it names a directory");

  struct stat ls {};
  via_link_ = ::lstat(name_.c_str(), &ls) == 0 && S_ISLNK(ls.st_mode);
  mode_t mode = 0666 & ~current_umask();
  struct stat st {};
  if (::stat(name_.c_str(), &st) == 0) {
    target_exists_ = true;
    target_dev_ = st.st_dev;
    target_ino_ = st.st_ino;
    if (S_ISDIR(st.st_mode)) fail("cannot open the output file", EISDIR);
    if (::access(name_.c_str(), W_OK) != 0) fail("cannot open the output file", errno);
    if (S_ISREG(st.st_mode)) {
      // Replace the file that the name leads to, through any links.
      char* real = ::realpath(name_.c_str(), nullptr);
      if (real == nullptr) fail("cannot open the output file", errno);
      target_ = real;
      std::free(real);
      mode = st.st_mode & 0777;
    } else {
      // A device, pipe or socket: write to it as it is.
      direct_ = true;
      target_ = name_;
      fd_ = ::open(name_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
      if (fd_ < 0) fail("cannot open the output file", errno);
    }
  } else if (errno != ENOENT) {
    fail("cannot open the output file", errno);
  } else {
    // A new file, or a dangling link: follow the links to the name that
    // open(2) would create.
    target_ = name_;
    for (int hops = 0;; ++hops) {
      struct stat ls {};
      if (::lstat(target_.c_str(), &ls) != 0 || !S_ISLNK(ls.st_mode)) break;
      if (hops == 40) fail("cannot open the output file", ELOOP);
      std::string link(static_cast<std::size_t>(PATH_MAX) + 1, '\0');
      const ssize_t r = ::readlink(target_.c_str(), &link[0], link.size());
      if (r < 0) fail("cannot open the output file", errno);
      link.resize(static_cast<std::size_t>(r));
      if (link.empty()) fail("cannot open the output file", ENOENT);
      target_ = link[0] == '/' ? link : dir_of(target_) + "/" + link;
    }
  }

  if (!direct_) {
    const std::string dir = dir_of(target_);
    const std::string tmpl = dir + "/." + base_of(target_) + ".XXXXXX";
    if (tmpl.size() >= sizeof temp_path) fail("cannot create a temporary file", ENAMETOOLONG);
    std::memcpy(temp_path, tmpl.c_str(), tmpl.size() + 1);
    fd_ = ::mkostemp(temp_path, O_CLOEXEC);
    if (fd_ < 0)
      fail("cannot create a temporary file in the output's directory \"" + dir + "\"", errno);
    temp_armed = 1;
    temp_ = temp_path;
    // Keep the owner of the file replaced where the system allows it (as
    // root); otherwise the new file belongs to the caller, as a file that it
    // creates would.  The permission bits are set after the owner, which may
    // clear some of them.
    if (target_exists_ && (st.st_uid != ::geteuid() || st.st_gid != ::getegid()))
      (void)!::fchown(fd_, st.st_uid, st.st_gid);
    if (::fchmod(fd_, mode) != 0) fail("cannot set the permissions of the new file", errno);
  }

  buf_.reset(new char[buffer_size + slack]);
  full_ = buf_.get() + buffer_size;
}

output_file::~output_file() {
  if (!committed_) discard();
}

void output_file::fail(const std::string& what, int err) {
  std::string msg = name_ + ": " + what;
  if (via_link_ && !target_.empty() && target_ != name_)
    msg += " (the link leads to \"" + target_ + "\")";
  msg += ": ";
  msg += std::strerror(err);
  discard();
  throw output_error(msg);
}

void output_file::write_all(const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd_, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      fail("write error (" + std::to_string(lines_) + " lines converted so far" +
               (direct_ ? std::string(")") : std::string("; the output file is left as it was)")),
           err);
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

void output_file::flush(const char* end, std::int64_t lines) {
  lines_ = lines;
  write_all(buf_.get(), static_cast<std::size_t>(end - buf_.get()));
}

void output_file::reserve(std::int64_t bytes) {
  if (direct_ || bytes <= 0) return;
  // Blocks allocated in one go instead of write by write; the file's size is
  // left alone, so an unfinished file never looks complete.
  (void)::fallocate(fd_, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes));
}

void output_file::commit(const char* end, std::int64_t lines) {
  flush(end, lines);
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) {
    const int err = errno;
    fail(std::string("error when closing the output file") +
             (direct_ ? "" : "; the output file is left as it was"),
         err);
  }
  if (!direct_) {
    if (::rename(temp_.c_str(), target_.c_str()) != 0) {
      const int err = errno;
      fail("cannot put the new file in place; the output file is left as it was", err);
    }
    temp_armed = 0;
    temp_.clear();
  }
  committed_ = true;
}

void output_file::discard() noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temp_.empty()) {
    temp_armed = 0;
    ::unlink(temp_.c_str());
    temp_.clear();
  }
}

}  // namespace gspec::convert
