// psb_d_power_vect.cpp - dominant eigenvalue of a distributed matrix by power
// iteration.
//
// The start vector is the normalised product A*1.  Each iteration multiplies
// the current unit vector x by A, takes the Rayleigh quotient y.x as the new
// estimate lambda and normalises y into the next x.  The loop runs while two
// successive estimates differ by more than `tol` (a strict test, so a NaN
// tolerance or a NaN estimate ends it) and fewer than `itmax` iterations have
// run; the first test compares 0.0 with 1000.0.
//
// Callers may rely on:
//   - every process returning the same lambda and the same count (the norm
//     and the dot product are reductions over the descriptor's processes);
//   - iter = number of iterations run, equal to itmax when the cap ends the
//     loop; iter = 0 and lambda = 0.0 when the first test already fails;
//   - x rebuilt on every call (whatever it held is released), holding the
//     last normalised iterate, one product ahead of the vector lambda belongs
//     to;
//   - info = the status of the release of the work vector; failures of the
//     earlier calls are reported by the layer itself.
//
// A product that is exactly the zero vector (norm 0) is not divided by: the
// estimate is 0.0 and x is left as it was (the normalised ones vector when it
// happens in the set-up), so a matrix without stored entries gives
// lambda = 0.0 after one iteration instead of NaN.
#include <cmath>

#include "psb_kernels.h"

namespace psb {

void psb_d_power_vect(const psb_dspmat_type& a, psb_d_vect_type& x, double& lambda, double tol,
                      int& iter, int itmax, const psb_desc_type& desc, int& info) {
  psb_d_vect_type y;

  // Set-up: x := A*1 / ||A*1||.
  psb_dfree_vect(x, desc, info);
  psb_dalloc_vect(x, desc, info);
  psb_dalloc_vect(y, desc, info);
  d_vect_set_scal(x, 1.0);
  psb_dasb_vect(x, desc, info);
  psb_dasb_vect(y, desc, info);
  psb_dspmv_vect(1.0, a, x, 0.0, y, desc, info, 'n');
  double nu = psb_dnrm2_vect(y, desc, info);
  if (nu != 0.0) {
    psb_daxpby_vect(0.0, x, 1.0 / nu, y, desc, info);
    psb_dcopy_vect(y, x);
  } else if (desc.n_global > 0) {
    // A*1 = 0: start from the unit vector along 1 instead.
    psb_daxpby_vect(0.0, y, 1.0 / std::sqrt(static_cast<double>(desc.n_global)), x, desc, info);
  }

  iter = 0;
  lambda = 0.0;
  double lambda_prev = 1000.0;

  while (std::fabs(lambda - lambda_prev) > tol && iter < itmax) {
    lambda_prev = lambda;
    ++iter;
    psb_dspmv_vect(1.0, a, x, 0.0, y, desc, info, 'n');
    nu = psb_dnrm2_vect(y, desc, info);
    if (nu == 0.0) {
      // A*x = 0: x is in the null space; 0.0 is the estimate and x stays.
      lambda = 0.0;
      continue;
    }
    lambda = psb_ddot_vect(y, x, desc, info);
    psb_daxpby_vect(0.0, x, 1.0 / nu, y, desc, info);
    psb_dcopy_vect(y, x);
  }

  psb_dfree_vect(y, desc, info);
}

}  // namespace psb
