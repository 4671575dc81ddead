// reader_fixture.h - helpers of the matrix file reader tests.
//
// Matrices are compared as lists of text lines: "rows columns", then
// "i j v [bits]" counted from 1, row by row, the value printed to 17 digits
// and in hexadecimal so that the comparison is bit for bit.  read_expect
// gives the list a fixture's .expect file holds, csr_entries the list of a
// matrix read (after checking its compressed-row shape).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "psb.h"

namespace gspec_test {

// The folder of the reader fixtures, ending in '/'.
inline std::string data_dir() {
  if (const char* src = std::getenv("GSPEC_SOURCE_DIR"))
    return std::string(src) + "/tests/psb/data/";
  std::string here = __FILE__;
  return here.substr(0, here.rfind('/') + 1) + "../psb/data/";
}

// The name as the programs pass it: blank-padded to its declared width.
inline std::string padded(const std::string& name, std::size_t width = 100) {
  std::string s = name;
  if (s.size() < width) s.resize(width, ' ');
  return s;
}

inline std::string value_text(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g [%a]", v, v);
  return buf;
}

inline std::string entry_text(long i, long j, double v) {
  return std::to_string(i) + " " + std::to_string(j) + " " + value_text(v);
}

// "rows columns", then "i j v [bits]" counted from 1, row by row.
inline std::vector<std::string> read_expect(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  long m = 0, n = 0, nnz = 0;
  in >> m >> n >> nnz;
  std::vector<std::string> out{std::to_string(m) + " " + std::to_string(n)};
  std::string si, sj, sv;
  while (in >> si >> sj >> sv) {
    out.push_back(entry_text(std::stol(si), std::stol(sj), std::strtod(sv.c_str(), nullptr)));
  }
  EXPECT_EQ(out.size(), static_cast<std::size_t>(nnz) + 1) << path;
  return out;
}

// The same rendering of a CSR matrix, after checking its shape: m + 1 row
// pointers from 0, ascending distinct columns in range in each row.
inline std::vector<std::string> csr_entries(const psb::psb_dspmat_type& a) {
  EXPECT_EQ(a.state(), psb::psb_dspmat_type::kind::csr);
  const auto& c = a.csr();
  std::vector<std::string> out{std::to_string(c.m) + " " + std::to_string(c.n)};
  EXPECT_EQ(c.irp.size(), static_cast<std::size_t>(c.m) + 1);
  if (c.irp.size() != static_cast<std::size_t>(c.m) + 1) return out;
  EXPECT_EQ(c.irp[0], 0);
  EXPECT_EQ(c.ja.size(), static_cast<std::size_t>(c.nnz()));
  EXPECT_EQ(c.val.size(), static_cast<std::size_t>(c.nnz()));
  for (psb::psb_int i = 0; i < c.m; ++i) {
    EXPECT_LE(c.irp[i], c.irp[i + 1]);
    for (psb::psb_int k = c.irp[i]; k < c.irp[i + 1]; ++k) {
      EXPECT_TRUE(c.ja[k] >= 0 && c.ja[k] < c.n) << "row " << i << " column " << c.ja[k];
      if (k > c.irp[i]) {
        EXPECT_LT(c.ja[k - 1], c.ja[k]) << "row " << i;
      }
      out.push_back(entry_text(i + 1, c.ja[k] + 1, c.val[k]));
    }
  }
  return out;
}

// Writes content to a file of that name in the test's temporary folder.
inline std::string write_temp(const std::string& name, const std::string& content) {
  std::string path = testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

// What a reader did in a child process whose memory was limited.
struct limited_run {
  int status = -1;  // the value the reader's function returned (0-255); -1 if it died
  std::string err;  // what it wrote on standard error
};

// Runs fn in a forked child that may map at most `extra` bytes more than it
// has at the fork (RLIMIT_AS), with standard error captured.  A reader that
// asks for memory a file cannot justify fails there instead of passing.
inline limited_run run_with_memory_limit(std::size_t extra, const std::function<int()>& fn) {
  limited_run out;
  const std::string err_path = testing::TempDir() + "limited_run_" + std::to_string(::getpid());
  std::fflush(stderr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ::dup2(fd, 2) < 0) ::_exit(120);
    std::size_t vm_kb = 0;
    {
      std::ifstream st("/proc/self/status");
      std::string key;
      while (st >> key) {
        if (key == "VmSize:") {
          st >> vm_kb;
          break;
        }
      }
    }
    if (vm_kb == 0) ::_exit(121);
    struct rlimit lim;
    lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(vm_kb * 1024 + extra);
    if (::setrlimit(RLIMIT_AS, &lim) != 0) ::_exit(122);
    const int r = fn();
    std::fflush(stderr);
    ::_exit(r & 0xff);
  }
  int wstatus = 0;
  if (pid > 0 && ::waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus))
    out.status = WEXITSTATUS(wstatus);
  std::ifstream in(err_path);
  std::stringstream text;
  text << in.rdbuf();
  out.err = text.str();
  std::remove(err_path.c_str());
  return out;
}

}  // namespace gspec_test
