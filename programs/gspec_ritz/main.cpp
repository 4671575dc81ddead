// gspec_ritz - the two Ritz values of largest absolute real part of the graph
// Laplacian L = D - A of one graph, from an Arnoldi process of a fixed number
// of steps.
//
// Appends one 100-column record "(a,F20.6,F20.6,F20.4)" to "resultats.dat":
// the file name (40 columns), the real parts of the last two entries of the
// sorted Ritz-value list (the largest absolute real part first) and the
// elapsed seconds, the largest over the processes.
//
// Parameter lines: matrix file (40 characters), format code (AD, MM, HB),
// partition choice, Arnoldi steps (at least 2).  Edge lists number their
// nodes from 0.  Standard output: "Partition type: block" from process 0
// under partition choice 0, and one empty line from every process once its
// Arnoldi steps are done.
//
// The Arnoldi process is the shared one (arnoldi_process.h), breakdown rule
// included, on the product with L; the eigenvalues of its Hessenberg matrix
// are computed and sorted on process 0 alone.
#include <cstdio>
#include <string>
#include <vector>

#include "arnoldi_process.h"
#include "frame.h"
#include "psb_kernels.h"
#include "spectral_run.h"

namespace {

void put_stdout(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

class ritz_program : public gspec::program {
 public:
  ritz_program() : program({"gspec_ritz", 40}) {}

  std::vector<gspec::param> params(gspec::frame& f) override {
    return gspec::concat(f.matrix_params(), {gspec::int_param("arnoldi_steps", k_)});
  }

  // The record reads entries k and k-1 of the list.
  void check_params(gspec::frame& f) override {
    if (k_ < 2)
      throw f.param_error("arnoldi_steps",
                          "arnoldi_steps is " + std::to_string(k_) +
                              ", but at least 2 Arnoldi steps are needed for the two Ritz values "
                              "of the record");
  }

  // Process 0: an edge list numbered from 0; every node number read is
  // increased by 1.
  void read_edge_list(gspec::frame& f) override {
    psb::psb_d_adj_read(f.aux_a, f.matrix_file, 0, 12, f.info);
  }

  void after_row_count(gspec::frame& f) override {
    gspec::check_arnoldi_memory(f, k_, "arnoldi_steps");
  }
  gspec::block_partition_lines partition_lines(gspec::frame&) override {
    gspec::block_partition_lines lines;
    lines.after_barrier = [](gspec::frame& g) {
      if (g.iam == 0) put_stdout("Partition type: block\n");
    };
    return lines;
  }

  // Straight after the distribution: L, the Arnoldi process on it, the
  // eigenvalues on process 0, then the elapsed time of the slowest process.
  void analyses(gspec::frame& f) override {
    psb::psb_d_laplacian(f.a, b_);
    {
      psb::arnoldi_matrix_operator op(b_, f.desc_a);
      psb::arnoldi_process(op, k_, v_, hessenberg_, f.desc_a, f.ctxt, f.info);
    }
    put_stdout("\n");
    if (f.iam == 0) psb::hessenberg_ritz_values(hessenberg_, k_, ritz_values_, f.info);
    psb::psb_barrier(f.ctxt);
    elapsed_ = psb::psb_wtime() - f.t0;
    psb::psb_damxs(f.ctxt, elapsed_);
  }

  // The eigenvalue list lives until its record is written.
  std::string records(gspec::frame& f) override {
    std::string text = gspec::textio::format_record("(a,F20.6,F20.6,F20.4)", f.matrix_file,
                                                    ritz_values_[k_ - 1].real(),
                                                    ritz_values_[k_ - 2].real(), elapsed_);
    psb::ritz_list().swap(ritz_values_);
    return text;
  }

  // b_col and a go first (the frame), then the basis in ascending order,
  // then the descriptor.  The Laplacian and the global matrix go with the
  // program object.
  void release_matrices(gspec::frame& f) override {
    psb::arnoldi_free_basis(v_, f.desc_a, f.info);
    hessenberg_.clear();
  }

 private:
  int k_ = 0;                            // arnoldi_steps
  psb::psb_dspmat_type b_;               // the Laplacian of a
  std::vector<psb::psb_d_vect_type> v_;  // the Krylov basis, k + 1 vectors
  psb::hessenberg_matrix hessenberg_;
  psb::ritz_list ritz_values_;  // process 0 only
  double elapsed_ = 0.0;
};

}  // namespace

int main() { return gspec::run_frame<ritz_program>(); }
