// frame.h - the frame shared by the parallel gspec programs.
//
// A run is twelve steps: (1) start-up; (2) self-name and error state;
// (3) greeting; (4) parameter lines, read on process 0 and then broadcast in
// reading order; (5) fixed settings, barrier and first time stamp;
// (6) matrix reading on process 0 by format code; (7) row count and
// right-hand side; (8) partition and distribution; (9) the program's
// analyses; (10) the result records, appended by process 0; (11) release;
// (12) end.
//
// A program is an object derived from `program`.  run_frame starts the
// parallel environment, creates the program, runs steps 2 to 5 with the
// program's hooks, hands over to program::run (by default steps 6 to 11 once,
// through the frame's open steps below) and destroys the program before the
// environment is shut down.  A staged program overrides run and calls the
// open steps itself, as often as it needs.
//
// Error discipline.  What the user gave that cannot be used (a parameter
// line, an input file) is thrown as textio::input_error, naming the file,
// the line and what was expected; the frame writes that one line on standard
// error and ends every process (exit status 2), so no process is left waiting
// in a broadcast.  Running out of memory ends the group the same way, with
// what ran out.  Failures of the layer are reported by the layer itself.
// The records of one run are appended with a single write, so runs side by
// side in one directory never interleave.
#pragma once

#include <functional>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "psb.h"
#include "textio.h"

namespace gspec {

// One parameter line: its name (for messages), its type and, for a
// character value, its declared width.  Exactly one target is set.
struct param {
  std::string name;
  std::string* text = nullptr;
  std::size_t width = 0;
  int* integer = nullptr;
  double* real = nullptr;
};
inline param char_param(std::string name, std::string& v, std::size_t width) {
  return {std::move(name), &v, width, nullptr, nullptr};
}
inline param int_param(std::string name, int& v) {
  return {std::move(name), nullptr, 0, &v, nullptr};
}
inline param real_param(std::string name, double& v) {
  return {std::move(name), nullptr, 0, nullptr, &v};
}

// head followed by tail.
inline std::vector<param> concat(std::vector<param> head, const std::vector<param>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

class frame;

// A matrix reader of step 6: process 0, fills f.aux_a and sets f.info.
using matrix_reader = std::function<void(frame&)>;
// Step 6's dispatch: upper-cased format code -> reader.
using reader_table = std::vector<std::pair<std::string, matrix_reader>>;

// Lines a program writes around the barrier of partition choice 0 (before
// the owner vector is filled).  Every process runs both; a hook decides
// itself whether only process 0 writes.
struct block_partition_lines {
  std::function<void(frame&)> before_barrier;
  std::function<void(frame&)> after_barrier;
};

// What a program is, for the frame.
struct program_traits {
  std::string self_name;                // blank-padded to 20 by the frame
  std::size_t matrix_file_width = 100;  // declared width of matrix_file
  // Step 5: every process takes the first time stamp right after the
  // barrier.  A program that stamps elsewhere (or never) sets this false.
  bool stamp_after_barrier = true;
};

class program {
 public:
  explicit program(program_traits traits) : traits_(std::move(traits)) {}
  virtual ~program() = default;
  program(const program&) = delete;
  program& operator=(const program&) = delete;

  const program_traits& traits() const { return traits_; }

  // Step 3, process 0: the greeting, before the parameters are read.
  virtual void greeting(frame&) {}
  // Step 4: the parameter lines in reading order.
  virtual std::vector<param> params(frame& f) = 0;
  // Step 4, process 0, after reading: reject values the program cannot run
  // with by throwing textio::input_error (see frame::param_error).
  virtual void check_params(frame&) {}
  // Steps 6 to 11.  The default is one pass: read_matrix(readers()),
  // row_count_and_rhs(), after_row_count(),
  // partition_and_distribute(partition_lines()),
  // analyses(), the records appended to result_file(), release().
  virtual void run(frame& f);

  // Hooks of the default run.
  virtual reader_table readers(frame& f);  // "AD" -> read_edge_list, "HB", "MM"
  // Process 0: an "AD" file into aux_a.  The default is the kernels'
  // edge-list reader with nodes numbered from 1.
  virtual void read_edge_list(frame& f);
  virtual void after_row_count(frame&) {}  // every process, after step 7
  // Lines around the barrier of partition choice 0 (none by default).
  virtual block_partition_lines partition_lines(frame&) { return {}; }
  virtual void analyses(frame&) {}
  virtual std::string result_file() const { return "resultats.dat"; }
  virtual std::string records(frame&) { return {}; }  // process 0: the run's records
  // Step 11: the program's vectors (released after b_col) and matrices
  // (after a), each handed desc_a and f.info.
  virtual void release_vectors(frame&) {}
  virtual void release_matrices(frame&) {}

 private:
  program_traits traits_;
};

// The program state every process holds for a whole run, and the steps a
// program can call.
class frame {
 public:
  psb::psb_ctxt_type ctxt;
  int iam = -1, np = 0;
  int info = 0;
  std::string self_name;       // 20 characters
  std::string rhs_file;        // "NONE", blank-padded to matrix_file's width
  std::string storage_format;  // "CSR  "
  double t0 = 0.0;             // first time stamp

  // Parameters every parallel program has; the program's list binds them.
  std::string matrix_file;  // declared width set by the program
  std::string file_format = std::string(2, ' ');
  int partition_kind = 0;

  psb::psb_dspmat_type aux_a;    // global matrix, filled on process 0 only
  int m = 0;                     // global row count
  std::vector<double> b_global;  // global right-hand side
  std::vector<int> ivg;          // owner vector (partition choices 0 and 2)
  psb::psb_dspmat_type a;        // distributed matrix
  psb::psb_desc_type desc_a;
  psb::psb_d_vect_type b_col;

  // The three parameter lines every program has, in this order:
  // matrix_file (its declared width), file_format, partition_kind.
  std::vector<param> matrix_params();

  // Process 0: the input line a parameter was read from (0 if unknown).
  std::size_t param_line(const std::string& name) const;
  // Process 0: an input error about parameter `name` at its line.
  textio::input_error param_error(const std::string& name, const std::string& detail) const;

  // Step 6 (process 0): reads the matrix with the reader of the upper-cased
  // format code.  Another code writes " Wrong choice for fileformat " and the
  // code as typed; a non-zero status then writes " Error while reading input
  // matrix " and ends every process.  An input error ends every process with
  // its message.
  void read_matrix(const reader_table& readers);
  // The table of step 6 with "HB" and "MM" and the given edge-list reader.
  reader_table standard_readers(matrix_reader edge_list);
  // Where the row count comes from, for messages: "the header of FILE".
  std::string row_count_origin() const;
  // Step 7 (every process): row count and right-hand side, broadcast.  A
  // row count whose per-row arrays would not fit ends the run.
  void row_count_and_rhs();
  // Step 8 (every process): owner vector by partition_kind, then dmatdist.
  void partition_and_distribute(const block_partition_lines& lines = {});
  // Step 10 (process 0): appends text to the file, ending every process when
  // it cannot.
  void append_records(const std::string& file, const std::string& text);
  // Step 11 (every process): b_col, the program's vectors, a, the program's
  // matrices, last desc_a; f.info holds what the last release left.
  void release(program& p);

  // Writes one line on standard error in the program's own name.
  static void say(const std::string& what);
  // Writes what was wrong on standard error and ends every process with
  // exit status 2.
  [[noreturn]] void input_abort(const std::string& what);
  // Runs `body`, turning an input error or running out of memory into the
  // end of the group, with the message; `what` names the step for the latter.
  template <class Body>
  void guard(const char* what, Body&& body);

 private:
  friend int run_frame(const std::function<std::unique_ptr<program>()>& make);
  std::vector<std::pair<std::string, std::size_t>> param_lines_;
  void read_params(const std::vector<param>& list);
  void broadcast_params(const std::vector<param>& list);
  [[noreturn]] void memory_abort(const char* what, const std::bad_alloc& e);
};

template <class Body>
void frame::guard(const char* what, Body&& body) {
  try {
    body();
  } catch (const textio::input_error& e) {
    input_abort(e.what());
  } catch (const std::bad_alloc& e) {
    memory_abort(what, e);
  }
}

// Runs the program the factory makes (after start-up); returns the exit
// status of the process.
int run_frame(const std::function<std::unique_ptr<program>()>& make);

template <class Program>
int run_frame() {
  return run_frame([] { return std::unique_ptr<program>(new Program()); });
}

// Appends text to the file with one write on a descriptor opened for
// appending (created when missing).  Returns false with errno set on failure.
bool append_records(const std::string& file, const std::string& text);

// The greeting of several programs: " This is the <self-name> sample program".
void sample_program_greeting(const frame& f);

}  // namespace gspec
