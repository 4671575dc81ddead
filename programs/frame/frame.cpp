// frame.cpp - the steps of a parallel gspec run (see frame.h).
#include "frame.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <new>

#include "psb_kernels.h"

namespace gspec {
namespace {

using textio::free_form;

// Flushing after each message gets it out of the stdio buffer before a later abort can end the
// process.
void put(FILE* f, const std::string& s) {
  std::fwrite(s.data(), 1, s.size(), f);
  std::fflush(f);
}

}  // namespace

// ---------------------------------------------------------------------------
// Messages and ends of the group.
// ---------------------------------------------------------------------------

void frame::say(const std::string& what) {
  // The name comes from the C library's record of how the process was started, not from self_name,
  // so this static function works before any frame is set up.
  put(stderr, std::string(program_invocation_short_name) + ": " + what + "\n");
}

void frame::input_abort(const std::string& what) {
  say(what);
  psb::psb_abort(ctxt, 2);
}

void frame::memory_abort(const char* what, const std::bad_alloc& e) {
  // The cast finds the layer's own allocation error, whose text is added to the message; a plain
  // bad_alloc gives only the step and the process. This works because guard catches by reference,
  // which keeps the dynamic type.
  const auto* sized = dynamic_cast<const psb::psb_alloc_error*>(&e);
  say(std::string("out of memory in ") + what +
      (sized ? std::string(": could not allocate ") + sized->what() : std::string()) +
      " (process " + std::to_string(iam) + ")");
  psb::psb_abort(ctxt, 1);
}

// The width of matrix_file is its current length, so the string must already be blank-filled to
// its declared width when this is called; run_frame does that just before it asks for the list.
std::vector<param> frame::matrix_params() {
  return {char_param("matrix_file", matrix_file, matrix_file.size()),
          char_param("file_format", file_format, 2), int_param("partition_kind", partition_kind)};
}

std::size_t frame::param_line(const std::string& name) const {
  for (const auto& p : param_lines_)
    if (p.first == name) return p.second;
  // Lines are recorded on process 0 alone, so elsewhere this is the answer for every name.
  return 0;
}

textio::input_error frame::param_error(const std::string& name, const std::string& detail) const {
  return textio::input_error("standard input", param_line(name), name, detail);
}

// ---------------------------------------------------------------------------
// Step 4.
// ---------------------------------------------------------------------------

void frame::read_params(const std::vector<param>& list) {
  // One reader serves the whole list, so its line count runs on from one parameter to the next.
  // The last branch dereferences real untested, which is why a param must have exactly one target
  // set.
  textio::param_reader in(std::cin, "standard input");
  for (const auto& p : list) {
    if (p.text)
      *p.text = in.read_char(p.width, p.name);
    else if (p.integer)
      *p.integer = in.read_int(p.name);
    else
      *p.real = in.read_real(p.name);
    param_lines_.emplace_back(p.name, in.line_number());
  }
}

void frame::broadcast_params(const std::vector<param>& list) {
  for (const auto& p : list) {
    if (p.text) {
      // Every process brings the string to the declared width first, so sender and receivers enter
      // the broadcast with equal lengths: file_format has 2 characters everywhere.
      p.text->resize(p.width, ' ');
      psb::psb_hbcasts(ctxt, *p.text);
    } else if (p.integer) {
      psb::psb_ibcasts(ctxt, *p.integer);
    } else {
      psb::psb_dbcasts(ctxt, *p.real);
    }
  }
}

// ---------------------------------------------------------------------------
// Step 6.
// ---------------------------------------------------------------------------

reader_table frame::standard_readers(matrix_reader edge_list) {
  // The codes must be in upper case, because read_matrix upper-cases what the user typed before
  // comparing. The HB reader is also handed b_global, which row_count_and_rhs later inspects for a
  // right-hand side.
  return {
      {"AD", std::move(edge_list)},
      {"HB", [](frame& f) { psb::dhb_read(f.aux_a, f.info, 12, f.matrix_file, f.b_global); }},
      // The right-hand-side file is fixed to NONE, so no vector is read.
      {"MM", [](frame& f) { psb::dmm_mat_read(f.aux_a, f.info, 12, f.matrix_file); }},
  };
}

void frame::read_matrix(const reader_table& readers) {
  const std::string code = textio::to_upper(file_format);
  guard("reading the matrix", [&] {
    for (const auto& r : readers)
      if (r.first == code) {
        r.second(*this);
        // This leaves only the lambda; the status and shape checks after guard still run.
        return;
      }
    // An unknown code is not thrown as an input error: it sets the status and takes the common
    // failure exit below, with status 1 instead of 2.
    info = -1;
    put(stderr, free_form({"Wrong choice for fileformat ", file_format}));
  });
  // The shape is examined only after a successful read. A 3 by 4 matrix sets info to -1 here and
  // so ends in the same abort as a failed read.
  if (info == 0) {
    const psb::psb_int rows = psb::psb_d_get_nrows(aux_a), cols = psb::psb_d_get_ncols(aux_a);
    if (rows != cols) {
      // The analyses are those of a graph: rows and columns are its nodes.
      say(std::string(textio::trim_right(matrix_file)) + ": the matrix has " +
          std::to_string(rows) + " rows and " + std::to_string(cols) +
          " columns; a square matrix is needed");
      info = -1;
    }
  }
  if (info != 0) {
    put(stderr, free_form({"Error while reading input matrix "}));
    psb::psb_abort(ctxt, 1);
  }
}

// ---------------------------------------------------------------------------
// Step 7.
// ---------------------------------------------------------------------------

std::string frame::row_count_origin() const {
  return "the header of " + std::string(textio::trim_right(matrix_file));
}

void frame::row_count_and_rhs() {
  if (iam == 0) m = psb::psb_d_get_nrows(aux_a);
  psb::psb_ibcasts(ctxt, m);
  // The right-hand side (and, for partitions 0 and 2, the owner vector) has
  // an entry per row on every process: a row count from a header is checked
  // against the memory before anything is allocated for it.
  const bool owners = partition_kind == 0 || partition_kind == 2;
  std::string why;
  // A row costs 8 bytes for its double in b_global and 4 more for its int in ivg, so 1,000,000
  // rows need 12,000,000 bytes with owners and 8,000,000 without. The cast comes before the
  // product because 200,000,000 rows times 12 would overflow a 32-bit int.
  if (!psb::psb_memory_fits(ctxt, static_cast<std::int64_t>(m) * (owners ? 12 : 8), &why)) {
    if (iam == 0)
      input_abort("not enough memory for a matrix of " + std::to_string(m) + " rows (set by " +
                  row_count_origin() + "): its right-hand side" +
                  (owners ? " and owner vector" : "") + " alone need " + why);
    psb::psb_barrier(ctxt);  // process 0 ends the group
  }
  try {
    if (iam == 0) {
      // A right-hand side left by the reader is kept only if it has exactly m entries; an absent
      // one or one of another length is replaced by ones.
      if (!b_global.empty() && static_cast<int>(b_global.size()) == m) {
        put(stderr, "Ok, got an rhs \n");
      } else {
        b_global.assign(m, 1.0);
      }
    } else {
      // The zeros only give the receivers a buffer of m entries; the broadcast below overwrites
      // them.
      b_global.assign(m, 0.0);
    }
  } catch (const std::bad_alloc&) {
    // The others would wait for this process in the broadcast: end them all.
    psb::psb_errpush(psb::psb_err_alloc_request, self_name, "right-hand side");
    psb::psb_perror(ctxt);
  }
  psb::psb_dbcastv(ctxt, b_global);
}

// ---------------------------------------------------------------------------
// Step 8.
// ---------------------------------------------------------------------------

void frame::partition_and_distribute(const block_partition_lines& lines) {
  try {
    if (partition_kind == 0) {
      if (lines.before_barrier) lines.before_barrier(*this);
      psb::psb_barrier(ctxt);
      if (lines.after_barrier) lines.after_barrier(*this);
      psb::block_owners(m, np, ivg);
    } else if (partition_kind == 2) {
      psb::psb_mtpart part;
      // Only process 0 holds aux_a, so it alone builds the partition, which is then distributed
      // from process 0 and copied into ivg on every process.
      if (iam == 0) psb::d_mat_build_mtpart(aux_a, np, part);
      psb::psb_barrier(ctxt);
      psb::distr_mtpart(0, ctxt, part);
      psb::getv_mtpart(part, ivg);
    }
  } catch (const std::bad_alloc&) {
    put(stderr, "Allocation would exceed memory limit\n");
    psb::psb_abort(ctxt, 1);
  }
  // dmatdist gets either the owner vector or the block function, never both. This test must agree
  // with the branches above that fill ivg; any other kind, 1 for instance, goes by part_block.
  const bool by_vector = partition_kind == 0 || partition_kind == 2;
  psb::dmatdist(aux_a, a, ctxt, desc_a, b_global, b_col, info,
                by_vector ? nullptr : psb::part_block, by_vector ? &ivg : nullptr, storage_format,
                row_count_origin());
}

// ---------------------------------------------------------------------------
// Steps 10 and 11.
// ---------------------------------------------------------------------------

bool append_records(const std::string& file, const std::string& text) {
  // O_APPEND makes the system place each write at the current end of the file, even when another
  // process has extended it since the open.
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::size_t done = 0;
  // A short write resumes where it stopped: if 60 of 100 bytes went out, the next call starts at
  // byte 60 with 40 left. An empty text writes nothing but still creates the file.
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // close may change errno, so the cause of the failed write is saved across it for the
      // caller's message.
      const int e = errno;
      ::close(fd);
      errno = e;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // An error reported only at close also counts as failure, with errno set by close.
  return ::close(fd) == 0;
}

void frame::append_records(const std::string& file, const std::string& text) {
  // The qualifier is required: unqualified, the name would find this member function instead of
  // the free one.
  if (!gspec::append_records(file, text)) {
    say("cannot append to \"" + file + "\": " + std::strerror(errno));
    psb::psb_abort(ctxt, 1);
  }
}

void frame::release(program& p) {
  // The vector and matrix releases all use desc_a, so the descriptor has to go last. Each call may
  // overwrite info.
  psb::psb_dfree_vect(b_col, desc_a, info);
  p.release_vectors(*this);
  psb::psb_dspfree(a, desc_a, info);
  p.release_matrices(*this);
  psb::psb_cdfree(desc_a, info);
}

// ---------------------------------------------------------------------------
// The default pass and the run.
// ---------------------------------------------------------------------------

reader_table program::readers(frame& f) {
  // The lambda calls the virtual function through this, so a derived reader is picked up. The
  // table must not outlive the program.
  return f.standard_readers([this](frame& g) { read_edge_list(g); });
}

void program::read_edge_list(frame& f) {
  // Base 1 makes the kernel's shift 1 - 1 = 0, so node numbers are taken as counted from 1.
  psb::psb_d_adj_read(f.aux_a, f.matrix_file, 1, 12, f.info);
}

void program::run(frame& f) {
  // readers, like records below, is evaluated on process 0 alone, so an override must not make
  // collective calls. The other processes go straight on to the row count broadcast and wait
  // there.
  if (f.iam == 0) f.read_matrix(readers(f));
  f.row_count_and_rhs();
  after_row_count(f);
  f.partition_and_distribute(partition_lines(f));
  f.guard("the analyses", [&] { analyses(f); });
  if (f.iam == 0) f.append_records(result_file(), records(f));
  f.release(*this);
}

void sample_program_greeting(const frame& f) {
  put(stdout, free_form({"This is the ", textio::trim_right(f.self_name), " sample program"}));
}

int run_frame(const std::function<std::unique_ptr<program>()>& make) {
  // The frame is declared outside the block that owns the program, so the hooks and the program's
  // destructor can still use it.
  frame f;

  // 1. Start-up.
  psb::psb_init(f.ctxt);
  psb::psb_info(f.ctxt, f.iam, f.np);
  // A negative rank marks a process outside the group: it leaves without creating a program or
  // joining any broadcast.
  if (f.iam < 0) {
    psb::psb_exit(f.ctxt);
    return 0;
  }

  {
    std::unique_ptr<program> prog;
    f.guard("starting the program", [&] { prog = make(); });
    const program_traits& tr = prog->traits();

    // 2. Self-name and error state.
    f.self_name = textio::pad(tr.self_name, 20);
    if (psb::psb_get_errstatus() == 0) {
      f.info = 0;
      psb::psb_set_errverbosity(2);

      // 3. Greeting, 4. parameter lines.
      f.matrix_file.assign(tr.matrix_file_width, ' ');
      // Every process builds the list, though only process 0 reads it, because the broadcasts walk
      // it in step; its order and types must be the same everywhere.
      const std::vector<param> list = prog->params(f);
      if (f.iam == 0) {
        prog->greeting(f);
        f.guard("reading the parameters", [&] {
          f.read_params(list);
          prog->check_params(f);
        });
      }
      // Process 0 arrives here only after check_params has accepted the values, so rejected ones
      // are never broadcast.
      f.broadcast_params(list);

      // 5. Fixed settings and first time stamp.
      f.rhs_file = textio::pad("NONE", tr.matrix_file_width);
      f.storage_format = textio::pad("CSR", 5);
      psb::psb_barrier(f.ctxt);
      if (tr.stamp_after_barrier) f.t0 = psb::psb_wtime();

      // 6 to 11.
      prog->run(f);
    }
    // The program's objects go before the environment.
  }

  // 12. End.
  if (f.info != 0) psb::psb_perror(f.ctxt);
  // The frame's own objects were released at step 11 (or never built).
  psb::psb_exit(f.ctxt);
  return 0;
}

}  // namespace gspec
