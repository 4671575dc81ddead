// gspec_tabulate - one row of spectral results per graph.
//
// The dominant eigenvalue of the adjacency matrix A by power iteration, the
// last two Ritz values of the graph Laplacian L = D - A from an Arnoldi
// process and one shift-and-invert estimate of L, with the total wall-clock
// time of the three analyses.  One 120-column row is appended to
// "plot_data.dat", so that runs over a series of graphs build up a table:
//
//   (i20,F20.6,F20.6,F20.6,F20.6,F20.4)
//   stored entries of A, lambda, Re ritz(k), Re ritz(k-1), Re shift(k-1),
//   total time
//
// Parameter lines: edge count (the number of edge records read from an edge
// list; read for every format), matrix file, format code (AD, MM, HB),
// partition choice, power-iteration tolerance, Arnoldi steps (at least 2),
// shift, preconditioner, Krylov method.
//
// An edge list is read here rather than by the kernels' reader: the header's
// first number is the node count and the rest of its line is skipped; the
// edge count comes from the parameter line instead.  Nodes are numbered from 1.
#include <algorithm>
#include <string>

#include "edge_stream.h"
#include "frame.h"
#include "psb_kernels.h"
#include "spectral_run.h"

namespace {

constexpr std::size_t edge_list_name_width = 40;

class tabulate_program : public gspec::program {
 public:
  tabulate_program() : program({"gspec_domeig"}) {}

  void greeting(gspec::frame& f) override { gspec::sample_program_greeting(f); }

  std::vector<gspec::param> params(gspec::frame& f) override {
    return gspec::concat(
        gspec::concat({gspec::int_param("edge_count", edge_count_)}, f.matrix_params()),
        s_.params());
  }

  void check_params(gspec::frame& f) override {
    // The edge count sizes the edge-list reading; the other formats ignore it.
    if (edge_count_ < 0 && gspec::textio::to_upper(f.file_format) == "AD")
      throw f.param_error("edge_count", "edge_count is " + std::to_string(edge_count_) +
                                            ", but the number of edge records to read must be "
                                            "0 or more");
    s_.check_arnoldi_steps(f);
  }

  void read_edge_list(gspec::frame& f) override;

  void after_row_count(gspec::frame& f) override { s_.check_memory(f); }

  void analyses(gspec::frame& f) override {
    s_.analyses(f);
    total_ = (s_.t_power + s_.t_arnoldi) + s_.t_shift;
  }

  std::string result_file() const override { return "plot_data.dat"; }

  std::string records(gspec::frame& f) override {
    const int k = s_.arnoldi_steps;
    return gspec::textio::format_record("(i20,F20.6,F20.6,F20.6,F20.6,F20.4)",
                                        psb::psb_d_get_nzeros(f.aux_a), s_.lambda,
                                        s_.ritz_values[k - 1].real(), s_.ritz_values[k - 2].real(),
                                        s_.shift_values[k - 2].real(), total_);
  }

  void release_vectors(gspec::frame& f) override { s_.release_vectors(f); }
  void release_matrices(gspec::frame& f) override {
    s_.release_laplacian(f);
    psb::psb_dspfree(f.aux_a, f.desc_a, f.info);
  }

 private:
  int edge_count_ = 0;
  gspec::spectral_run s_;
  double total_ = 0.0;
};

// Process 0: the edge list named by the first 40 characters of matrix_file
// into aux_a.  The header gives the node count n alone; edge_count records
// "i j" follow, each node number in 1..n.  Repeated (i, j) pairs give one
// entry 1.0; nothing is symmetrised.
void tabulate_program::read_edge_list(gspec::frame& f) {
  const std::string_view file(f.matrix_file);
  gspec::textio::edge_stream in{std::string(
      gspec::textio::trim_right(file.substr(0, std::min(file.size(), edge_list_name_width))))};
  const auto hd = psb::psb_d_adj_header(in, false);
  in.set_numbering(1, hd.nodes);
  in.expect_records(edge_count_);
  psb::psb_d_adj_build(in, hd.nodes, edge_count_, f.aux_a, f.info);
}

}  // namespace

int main() { return gspec::run_frame<tabulate_program>(); }
