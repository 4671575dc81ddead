// gspec_convert - rewrites an edge list as a coordinate list numbered from 1.
//
// Parameter lines (standard input): input file, output file (40 characters
// each; quote a name that holds blanks, commas or slashes), index base of the
// input's node numbers.
//
// The output is the size line "(i20,i20,i20)" n, n, e copied from the
// header, then one entry line "(i20,i20,F20.3)" i + s, j + s, 1.000 per edge
// record, s = 1 - index base, in file order: repeated records and loops are
// kept, node numbers are not checked against 1..n, and nothing after the e-th
// record is looked at.  Records are streamed: one in memory at a time.
//
// The output is replaced only by a complete conversion (see output_file.h).
// Any failure prints one message naming the file, the line and what was
// expected, and ends with a non-zero status: 2 for a parameter or input
// file fault, 1 for an output or system fault.  A complete conversion prints
// nothing and ends with status 0.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>
#include <string>

#include "coord_lines.h"
#include "edge_stream.h"
#include "output_file.h"
#include "textio.h"

namespace {

using gspec::convert::line_length;
using gspec::convert::output_file;
using gspec::textio::input_error;

constexpr std::size_t name_width = 40;

struct file_param {
  std::string name;
  std::size_t line = 0;
};

file_param read_name(gspec::textio::param_reader& in, const char* what) {
  file_param p;
  p.name = std::string(gspec::textio::trim_right(in.read_char(name_width, what)));
  p.line = in.line_number();
  if (p.name.empty())
    throw input_error(in.source_name(), p.line, what,
                      std::string("expected a file name for ") + what + ", found an empty name");
  return p;
}

int convert() {
  gspec::textio::param_reader in(std::cin, "standard input");
  const file_param input = read_name(in, "input_file");
  const file_param output = read_name(in, "output_file");
  const int index_base = in.read_int("index_base");

  gspec::textio::edge_stream edges(input.name);
  output_file out(output.name);
  struct stat st {};
  if (out.target_exists() && ::stat(input.name.c_str(), &st) == 0 &&
      st.st_dev == out.target_dev() && st.st_ino == out.target_ino())
    throw input_error(in.source_name(), output.line, "output_file",
                      "expected for output_file a file other than the input file, found \"" +
                          output.name + "\" (the same file as input_file \"" + input.name + "\")");

  const auto header = edges.read_header(true);
  edges.set_numbering(index_base, -1);

  // Disk blocks for the whole output in one go, for as many records as the
  // header announces and the rest of the input can hold (a record takes at
  // least 4 bytes: "i j" and a line end): a header's count alone never
  // reserves more than the input can fill.
  if (const std::int64_t left = edges.bytes_left(); left >= 0 && header.edges > 0) {
    const std::int64_t records = std::min<std::int64_t>(header.edges, left / 4 + 1);
    out.reserve(static_cast<std::int64_t>(line_length) * (1 + records));
  }
  char* p = out.begin();
  char* const full = out.full();
  gspec::convert::put_size(p, header.nodes, header.nodes, header.edges);
  p += line_length;
  edges.read_edges(header.edges, [&](std::int64_t row, std::int64_t col) {
    gspec::convert::put_entry(p, row, col);
    p += line_length;
    if (p >= full) {
      out.flush(p, edges.records_read() + 1);
      p = out.begin();
    }
  });
  edges.close();
  out.commit(p, edges.records_read() + 1);
  return 0;
}

void say(const char* what) {
  std::string line = std::string(program_invocation_short_name) + ": " + what + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

int main() {
  try {
    return convert();
  } catch (const input_error& e) {
    say(e.what());
    return 2;
  } catch (const gspec::convert::output_error& e) {
    say(e.what());
    return 1;
  } catch (const std::bad_alloc&) {
    say("out of memory");
    return 1;
  } catch (const std::exception& e) {
    say(e.what());
    return 1;
  }
}
