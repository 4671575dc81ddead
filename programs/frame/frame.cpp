// frame.cpp - the twelve steps of a parallel gspec run.
#include "frame.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>

namespace gspec {
namespace {

using textio::free_form;

// The flush pushes the text out at once, since callers often abort the run straight afterwards.
void put(FILE* f, const std::string& s) {
  std::fwrite(s.data(), 1, s.size(), f);
  std::fflush(f);
}

// One line on standard error in the program's own name.
void say(const std::string& what) {
  put(stderr, std::string(program_invocation_short_name) + ": " + what + "\n");
}

// Process 0 met input it cannot use: say what and end every process.
[[noreturn]] void input_abort(frame_state& st, const std::string& what) {
  say(what);
  // Code 2 sets the exceptions caught while reading apart from the other aborts here, which pass
  // 1.
  psb::psb_abort(st.ctxt, 2);
}

// One reader serves the whole list, so line numbers run on from one parameter to the next. The
// targets are tested as text, then integer, and anything else is taken as real, so an entry with
// no target would dereference a null pointer.
void read_params(frame_state& st, const std::vector<param>& list) {
  textio::param_reader in(std::cin, "standard input");
  for (const auto& p : list) {
    if (p.text)
      *p.text = in.read_char(p.width, p.name);
    else if (p.integer)
      *p.integer = in.read_int(p.name);
    else
      *p.real = in.read_real(p.name);
    // Stored after the read so that check_params can still name the line through param_line when
    // it rejects a value later.
    st.param_lines.emplace_back(p.name, in.line_number());
  }
}

// Broadcasts pair up by position alone, so every process must walk a list with the same entries in
// the same order.
void broadcast_params(frame_state& st, const std::vector<param>& list) {
  for (const auto& p : list) {
    if (p.text) {
      // psb_hbcasts needs equal widths everywhere; this pads or cuts each string to its declared
      // width, for example 2 for file_format.
      p.text->resize(p.width, ' ');
      psb::psb_hbcasts(st.ctxt, *p.text);
    } else if (p.integer) {
      psb::psb_ibcasts(st.ctxt, *p.integer);
    } else {
      psb::psb_dbcasts(st.ctxt, *p.real);
    }
  }
}

// Step 6, process 0.
void read_matrix(frame_state& st, program_hooks& h) {
  const std::string code = textio::to_upper(st.file_format);
  try {
    // An "AD" code in a program without an edge-list reader falls through to the wrong-format
    // branch.
    if (code == "AD" && h.read_edge_list) {
      h.read_edge_list(st);
    } else if (code == "HB") {
      psb::dhb_read(st.aux_a, st.info, 12, st.matrix_file, st.b_global);
    } else if (code == "MM") {
      psb::dmm_mat_read(st.aux_a, st.info, 12, st.matrix_file);
      // The right-hand-side file is fixed to NONE, so no vector is read.
    } else {
      st.info = -1;
      put(stderr, free_form({"Wrong choice for fileformat ", st.file_format}));
    }
  } catch (const textio::input_error& e) {
    input_abort(st, e.what());
  } catch (const std::bad_alloc&) {
    input_abort(st, "not enough memory to read " +
                        std::string(textio::trim_right(st.matrix_file)));
  }
  const psb::psb_int rows = psb::psb_d_get_nrows(st.aux_a), cols = psb::psb_d_get_ncols(st.aux_a);
  if (st.info == 0 && rows != cols) {
    // The analyses are those of a graph: rows and columns are its nodes.
    say(std::string(textio::trim_right(st.matrix_file)) + ": the matrix has " +
        std::to_string(rows) + " rows and " + std::to_string(cols) +
        " columns; a square matrix is needed");
    st.info = -1;
  }
  // Readers that return a status, an unknown format and a non-square matrix all end here, so the
  // steps after this one see only a square matrix.
  if (st.info != 0) {
    put(stderr, free_form({"Error while reading input matrix "}));
    psb::psb_abort(st.ctxt, 1);
  }
}

// Step 7.
void row_count_and_rhs(frame_state& st) {
  if (st.iam == 0) st.m = psb::psb_d_get_nrows(st.aux_a);
  // The count must arrive before b_global is sized, because psb_dbcastv needs the same length on
  // every process.
  psb::psb_ibcasts(st.ctxt, st.m);
  try {
    if (st.iam == 0) {
      // A right-hand side from the file is kept only if its length equals m. With m = 5 and 10
      // values read, it is replaced by five ones.
      if (!st.b_global.empty() && static_cast<int>(st.b_global.size()) == st.m) {
        put(stderr, "Ok, got an rhs \n");
      } else {
        st.b_global.assign(st.m, 1.0);
      }
    } else {
      // Only the length matters here; the broadcast overwrites the zeros.
      st.b_global.assign(st.m, 0.0);
    }
  } catch (const std::bad_alloc&) {
    // The others would wait for this process in the broadcast: end them all.
    psb::psb_errpush(psb::psb_err_alloc_request, st.self_name, "right-hand side");
    psb::psb_perror(st.ctxt);
  }
  psb::psb_dbcastv(st.ctxt, st.b_global);
}

// Step 8.
void distribute(frame_state& st) {
  try {
    if (st.partition_kind == 0) {
      psb::psb_barrier(st.ctxt);
      st.ivg.assign(st.m, 0);
      std::vector<int> pv(st.np);
      int nv = 0;
      for (int i = 0; i < st.m; ++i) {
        // part_block counts rows from 1, while ivg is indexed from 0. With m = 10 and np = 4 the
        // block size is (10 + 3) / 4 = 3, so rows 1-3 go to process 0, 4-6 to 1, 7-9 to 2 and row
        // 10 to 3.
        psb::part_block(i + 1, st.m, st.np, pv, nv);
        st.ivg[i] = pv[0];
      }
    } else if (st.partition_kind == 2) {
      // Only process 0 holds the global matrix, so it computes the partition; distr_mtpart must
      // then share it before getv_mtpart can fill ivg.
      if (st.iam == 0) psb::d_mat_build_mtpart(st.aux_a, st.np);
      psb::psb_barrier(st.ctxt);
      psb::distr_mtpart(0, st.ctxt);
      st.ivg.clear();
      psb::getv_mtpart(st.ivg);
    }
  } catch (const std::bad_alloc&) {
    put(stderr, "Allocation would exceed memory limit\n");
    psb::psb_abort(st.ctxt, 1);
  }
  // dmatdist takes either a partition function or an owner vector, not both. Any choice other than
  // 0 and 2 passes part_block itself and leaves ivg unused.
  const bool by_vector = st.partition_kind == 0 || st.partition_kind == 2;
  psb::dmatdist(st.aux_a, st.a, st.ctxt, st.desc_a, st.b_global, st.b_col, st.info,
                by_vector ? nullptr : psb::part_block, by_vector ? &st.ivg : nullptr,
                st.storage_format);
}

}  // namespace

bool append_records(const std::string& file, const std::string& text) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::size_t done = 0;
  // write may accept fewer bytes than asked, so the loop resumes at the first unwritten byte.
  // Empty text skips it, but the file has still been created.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      // A signal interrupted the call before any byte was written, so the same range is tried
      // again.
      if (errno == EINTR) continue;
      // close may change errno, and the caller reports the value left by write.
      const int e = errno;
      ::close(fd);
      errno = e;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // Some write errors surface only at close, so its failure counts as a failed append too.
  return ::close(fd) == 0;
}

int run_frame(program_hooks& h) {
  frame_state st;

  // 1. Start-up.
  psb::psb_init(st.ctxt);
  psb::psb_info(st.ctxt, st.iam, st.np);
  // A negative rank means this process has no part in the context, so it leaves before any
  // collective call.
  if (st.iam < 0) {
    psb::psb_exit(st.ctxt);
    return 0;
  }

  // 2. Self-name and error state.
  st.self_name = textio::pad(h.self_name, 20);
  if (psb::psb_get_errstatus() == 0) {
    st.info = 0;
    psb::psb_set_errverbosity(2);

    // 3. Greeting, 4. parameter lines.
    st.matrix_file.assign(h.matrix_file_width, ' ');
    // The list holds pointers into st, so st must stay in place until the broadcast is done. Every
    // process builds it, though only process 0 reads input.
    const std::vector<param> list = h.params(st);
    if (st.iam == 0) {
      if (h.greeting) h.greeting(st);
      try {
        read_params(st, list);
        if (h.check_params) h.check_params(st);
      } catch (const textio::input_error& e) {
        input_abort(st, e.what());
      }
    }
    broadcast_params(st, list);

    // 5. Fixed settings and first time stamp.
    st.rhs_file = textio::pad("NONE", h.rhs_file_width);
    st.storage_format = textio::pad("CSR", 5);
    // The barrier lines the processes up so that the time stamp starts from a common point.
    psb::psb_barrier(st.ctxt);
    if (h.first_time_stamp) st.t0 = psb::psb_wtime();

    // 6. Matrix reading, 7. row count and right-hand side, 8. distribution.
    if (st.iam == 0) read_matrix(st, h);
    row_count_and_rhs(st);
    distribute(st);

    // 9. Analyses.
    h.analyses(st);

    // 10. Result records.
    if (st.iam == 0) {
      const std::string text = h.records(st);
      if (!append_records(h.result_file, text)) {
        say("cannot append to \"" + h.result_file + "\": " + std::strerror(errno));
        psb::psb_abort(st.ctxt, 1);
      }
    }

    // 11. Release.
    psb::psb_dfree_vect(st.b_col, st.desc_a, st.info);
    if (h.release_vectors) h.release_vectors(st);
    psb::psb_dspfree(st.a, st.desc_a, st.info);
    if (h.release_matrices) h.release_matrices(st);
    // The descriptor goes last because the vector and matrix releases above still take it as an
    // argument.
    psb::psb_cdfree(st.desc_a, st.info);
  }

  // 12. End.
  if (st.info != 0) psb::psb_perror(st.ctxt);
  psb::psb_exit(st.ctxt);
  return 0;
}

}  // namespace gspec
