// spectral_run.h - the three analyses that gspec_bounds, gspec_tabulate and
// gspec_grow share, with their parameters, objects and timed intervals.
//
//   power:        lambda and the iteration count of A (at most 500 steps)
//   arnoldi:      T2; L = D - A; the Ritz values of L; T3
//   shift_invert: T4; shift-and-invert Arnoldi of L next to sigma; barrier; T5
//
// The power interval starts at the frame's first stamp f.t0, which each
// program takes where its own interval starts.
#pragma once

#include <string>
#include <vector>

#include "frame.h"
#include "psb_kernels.h"

namespace gspec {

struct spectral_run {
  // Parameters.
  double power_tol = 0.0;
  int arnoldi_steps = 0;
  double spectral_shift = 0.0;
  std::string precond_type = std::string(40, ' ');
  std::string krylov_method = std::string(40, ' ');

  // Objects and results.
  psb::psb_d_vect_type x_col;
  psb::psb_dspmat_type b;  // the Laplacian
  double lambda = 0.0;
  int iterations = 0;
  psb::ritz_list ritz_values, shift_values;
  double t_power = 0.0, t_arnoldi = 0.0, t_shift = 0.0;

  // The five parameter lines that follow the matrix lines: power_tol,
  // arnoldi_steps, spectral_shift, precond_type, krylov_method.
  std::vector<param> params();

  // Process 0, after the parameters: at least 2 Arnoldi steps, since the
  // records read the last two entries of the lists.
  void check_arnoldi_steps(const frame& f) const;
  // Every process, once the row count is known: the run ends when the
  // Arnoldi processes would need more memory than the machine has.
  void check_memory(frame& f) const;

  void power(frame& f);
  void arnoldi(frame& f);
  void shift_invert(frame& f);
  // All three: barrier, power iteration (its interval ends here and starts
  // at f.t0), Arnoldi, shift-and-invert.
  void analyses(frame& f);

  // "(F20.6,F20.6,F20.4)" records: the real parts of entries k and k-1 of a
  // list and the interval.
  std::string ritz_record(int k) const;
  std::string shift_record(int k) const;

  void release_vectors(frame& f) { psb::psb_dfree_vect(x_col, f.desc_a, f.info); }
  void release_laplacian(frame& f) { psb::psb_dspfree(b, f.desc_a, f.info); }
};

// Bytes that an Arnoldi process of k steps on m rows takes on each process of
// np at the most: the k + 1 basis vectors of a block of rows and the k x k
// complex Hessenberg matrix with the eigenvalue routine's copy of it.
double arnoldi_memory_per_process(double k, double m, int np);

// Every process: ends the run, with a message about parameter `name` from
// process 0, when an Arnoldi process of k steps would not fit in the memory
// of the machines the processes run on.
void check_arnoldi_memory(frame& f, int k, const std::string& name);

}  // namespace gspec
