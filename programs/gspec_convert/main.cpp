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
                          output.name + "\" (the same file as input_file \"" + input.name +
                          "\")");

  const auto header = edges.read_header(true);
  edges.set_numbering(index_base, -1);

  gspec::convert::put_size(out.pos(), header.nodes, header.nodes, header.edges);
  out.advance(line_length);
  out.line_done();
  edges.read_edges(header.edges, [&out](std::int64_t row, std::int64_t col) {
    gspec::convert::put_entry(out.pos(), row, col);
    out.advance(line_length);
    out.line_done();
    out.flush_if_full();
  });
  edges.close();
  out.commit();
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
