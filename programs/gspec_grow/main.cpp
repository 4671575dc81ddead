// gspec_grow - the spectrum of a graph while it grows.
//
// An edge list is read in stages: the first stage takes the first
// `first_edges` records after the header, every growth stage the next
// `stage_edges` records, added to all the edges read before.  Growth stages
// run while edges_read + stage_edges stays within the header's edge count.
// After every stage the graph read so far is distributed again and analysed
// as gspec_bounds does (power iteration on A, Arnoldi on L = D - A,
// shift-and-invert Arnoldi on L), and three records are appended to
// "resultats.dat":
//   (i20,F20.6,F20.4)    edge records read, dominant eigenvalue of A, seconds
//   (F20.6,F20.6,F20.4)  the two Ritz values of L of largest absolute real part
//   (F20.6,F20.6,F20.4)  the two shift-and-invert estimates nearest the shift
// The edge list stays open and positioned from the first stage to the end;
// each growth stage reads only its own records and merges them into the
// sorted entries already held.  A growth stage writes the stored-entry count
// of the graph on standard output, and under partition choice 0 two lines
// per process around a barrier.
//
// Parameter lines: matrix file (opened by all 100 characters), format code
// (AD only), partition choice, power-iteration tolerance, Arnoldi steps (at
// least 2), shift, preconditioner, Krylov method, first_edges (0 or more),
// stage_edges (at least 1).
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "edge_growth.h"
#include "frame.h"
#include "psb_kernels.h"
#include "spectral_run.h"

namespace {

using gspec::frame;
namespace textio = gspec::textio;

void put_stdout(const std::string& s) {
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fflush(stdout);
}

class grow_program : public gspec::program {
 public:
  grow_program() : program({"gspec_domeig", 100, /*stamp_after_barrier=*/false}) {}

  void greeting(frame& f) override { gspec::sample_program_greeting(f); }

  std::vector<gspec::param> params(frame& f) override {
    return gspec::concat(gspec::concat(f.matrix_params(), s_.params()),
                         {gspec::int_param("first_edges", first_edges_),
                          gspec::int_param("stage_edges", stage_edges_)});
  }

  void check_params(frame& f) override {
    s_.check_arnoldi_steps(f);
    if (first_edges_ < 0)
      throw f.param_error("first_edges", "first_edges is " + std::to_string(first_edges_) +
                                             ", but the first stage cannot read a negative "
                                             "number of edge records (0 or more)");
    if (stage_edges_ < 1)
      throw f.param_error("stage_edges", "stage_edges is " + std::to_string(stage_edges_) +
                                             ", but every growth stage must add at least 1 "
                                             "edge record");
  }

  void run(frame& f) override {
    if (f.iam == 0) f.read_matrix({{"AD", [this](frame& g) { first_stage_reading(g); }}});
    f.row_count_and_rhs();
    s_.check_memory(f);
    psb::psb_ibcasts(f.ctxt, total_edges_);

    edges_read_ = first_edges_;
    stage(f, false);
    // Every process holds total_edges and advances edges_read alike, so all
    // run the same stages.
    for (int k = 1; static_cast<std::int64_t>(edges_read_) + stage_edges_ <= total_edges_; ++k) {
      if (f.iam == 0) growth_stage_reading(f, k);
      edges_read_ += stage_edges_;
      stage(f, true);
    }
    if (growth_) growth_->close();
  }

  void release_vectors(frame& f) override { s_.release_vectors(f); }
  void release_matrices(frame& f) override {
    psb::psb_dspfree(f.aux_a, f.desc_a, f.info);
    s_.release_laplacian(f);
  }

 private:
  // Process 0: opens the edge list by its whole name, reads the header, takes
  // the first stamp and reads the first stage into acoo, then aux_a.
  void first_stage_reading(frame& f) {
    growth_ = std::make_unique<gspec::edge_growth>(std::string(textio::trim_right(f.matrix_file)));
    f.t0 = psb::psb_wtime();
    total_edges_ = growth_->header_edges();
    growth_->read(first_edges_, f.info);
    if (f.info != 0) return;
    global_matrix(f);
  }

  // Process 0, growth stage k: the stage's records, merged into acoo; aux_a
  // rebuilt from it; the stored-entry line.  Running out of records ends
  // every process with the file, the line and the stage.
  void growth_stage_reading(frame& f, int k) {
    f.t0 = psb::psb_wtime();
    f.guard("reading the edge list", [&] {
      try {
        growth_->read(stage_edges_, f.info);
      } catch (const textio::input_error& e) {
        f.input_abort(std::string(e.what()) + " (growth stage " + std::to_string(k) +
                      ", edge records " + std::to_string(edges_read_ + 1) + " to " +
                      std::to_string(static_cast<std::int64_t>(edges_read_) + stage_edges_) + ")");
      }
      global_matrix(f);
    });
    put_stdout(textio::format_record("(i10)", psb::psb_d_get_nzeros(f.aux_a)));
  }

  void global_matrix(frame& f) {
    psb::psb_d_cp_from(f.aux_a, growth_->coo());
    psb::psb_d_cscnv_ip(f.aux_a, f.info, "csr");
  }

  // Every process: partition, distribution, the three analyses, the records
  // (process 0) and the release of what the stage built.
  void stage(frame& f, bool growth) {
    gspec::block_partition_lines lines;
    if (growth) {
      lines.before_barrier = [](frame& g) {
        put_stdout(textio::format_record("(a,i10)", "on est dans le if", g.iam));
      };
      lines.after_barrier = [](frame&) { put_stdout(textio::free_form({"barriere passée"})); };
    }
    f.partition_and_distribute(lines);
    f.guard("the analyses", [&] { s_.analyses(f); });
    if (f.iam == 0) {
      const int k = s_.arnoldi_steps;
      f.append_records("resultats.dat", textio::format_record("(i20,F20.6,F20.4)", edges_read_,
                                                              s_.lambda, s_.t_power) +
                                            s_.ritz_record(k) + s_.shift_record(k));
    }
    f.release(*this);
  }

  gspec::spectral_run s_;
  int first_edges_ = 0, stage_edges_ = 0;
  int total_edges_ = 0, edges_read_ = 0;
  std::unique_ptr<gspec::edge_growth> growth_;  // process 0
};

}  // namespace

int main() { return gspec::run_frame<grow_program>(); }
