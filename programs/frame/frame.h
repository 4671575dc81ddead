// frame.h - the frame shared by the parallel gspec programs.
//
// A run is twelve steps: start-up; self-name and error state; greeting;
// parameter lines (read on process 0, then broadcast in reading order);
// fixed settings, barrier and first time stamp; matrix reading on process 0
// ("AD" edge list through the program's own reader, "HB", "MM"); row count
// and right-hand side; partition and distribution; the program's analyses;
// the result records, appended by process 0; release; end.
//
// A program supplies only its hooks: self-name, greeting, parameter list,
// edge-list reading, analyses, records and the extra objects it releases.
//
// Input errors end the whole group at once: process 0 writes what was wrong
// (parameter line or file, line number, what was expected) on standard error
// and aborts every process with a non-zero exit status, so no process is
// left waiting in a broadcast.  The records of one run are appended with a
// single write, so runs side by side in one directory never interleave.
#pragma once

#include <functional>
#include <utility>
#include <string>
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

// The program state every process holds for a whole run.
struct frame_state {
  psb::psb_ctxt_type ctxt;
  int iam = -1, np = 0;
  int info = 0;
  std::string self_name;        // 20 characters
  std::string rhs_file;         // "NONE", blank-padded
  std::string storage_format;   // "CSR  "
  double t0 = 0.0;              // first time stamp

  // Parameters every parallel program has; the program's list binds them.
  std::string matrix_file;      // declared width set by the program
  std::string file_format = std::string(2, ' ');
  int partition_kind = 0;

  // Process 0: the input line each parameter was read from, for messages.
  std::vector<std::pair<std::string, std::size_t>> param_lines;
  std::size_t param_line(const std::string& name) const {
    for (const auto& p : param_lines)
      if (p.first == name) return p.second;
    return 0;
  }

  psb::psb_dspmat_type aux_a;   // global matrix, filled on process 0 only
  int m = 0;                    // global row count
  std::vector<double> b_global; // global right-hand side
  std::vector<int> ivg;         // owner vector (partition choices 0 and 2)
  psb::psb_dspmat_type a;       // distributed matrix
  psb::psb_desc_type desc_a;
  psb::psb_d_vect_type b_col;
};

struct program_hooks {
  std::string self_name;                     // blank-padded to 20
  std::size_t matrix_file_width = 100;
  std::size_t rhs_file_width = 100;
  // Process 0, before reading: the greeting line(s) on standard output.
  std::function<void(frame_state&)> greeting;
  // The parameter lines in reading order.
  std::function<std::vector<param>(frame_state&)> params;
  // Process 0, after reading: reject values the program cannot run with by
  // throwing textio::input_error.
  std::function<void(frame_state&)> check_params;
  bool first_time_stamp = true;
  // Process 0: read an "AD" file into st.aux_a and set st.info.
  std::function<void(frame_state&)> read_edge_list;
  // Every process: the analyses, between their barriers and time stamps.
  std::function<void(frame_state&)> analyses;
  // Process 0: the run's records, as one text.
  std::string result_file;
  std::function<std::string(frame_state&)> records;
  // Every process: release the program's vectors (after b_col) and its
  // matrices (after a), each handed desc_a and st.info.
  std::function<void(frame_state&)> release_vectors;
  std::function<void(frame_state&)> release_matrices;
};

// Runs the program; returns the exit status of the process.
int run_frame(program_hooks& hooks);

// Appends text to the file with one write on a descriptor opened for
// appending (created when missing).  Returns false with errno set on failure.
bool append_records(const std::string& file, const std::string& text);

}  // namespace gspec
