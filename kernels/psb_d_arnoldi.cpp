// psb_d_arnoldi.cpp - Ritz values of a distributed matrix from an Arnoldi
// process of k steps.
//
// The process (arnoldi_process.h) runs on the product y = A x from the
// normalised all-ones vector, with modified Gram-Schmidt and the whole basis
// kept; the k x k Hessenberg matrix, every entry rounded to single
// precision, goes to LAPACK zhseqr on every process, and its eigenvalues are
// sorted by zqsort direction 4.
//
// Callers may rely on:
//   - k entries on every process, the same values everywhere, ordered by
//     ascending absolute real part (ties: ascending absolute imaginary part),
//     so entries k and k-1 are those of largest absolute real part;
//   - k = 1 gives the single value sum(A) / n, rounded to single precision;
//   - a finite list for every finite A: a vanishing remainder (the all-ones
//     vector is in the null space of a graph Laplacian) is deflated instead
//     of divided by; the remainder counts as zero at 1e-12 ||A||_inf.  With
//     k >= n the basis spans the whole space and the entries beyond it are
//     0.0;
//   - info = the status of the release of V(k+1) (0); earlier failures are
//     reported by the layer itself, and zhseqr's status is not passed on;
//   - k < 1: the list is empty and info = -1, with nothing done and no error
//     pushed (the callers need k >= 2 for their records).
// Collective over the descriptor's communicator; ctxt serves the barrier.
#include "arnoldi_process.h"

namespace psb {

void psb_d_arnoldi(const psb_dspmat_type& a, int k, ritz_list& ritz, const psb_desc_type& desc,
                   const psb_ctxt_type& ctxt, int& info) {
  ritz.clear();
  if (k < 1) {
    info = -1;
    return;
  }
  arnoldi_matrix_operator op(a, desc);
  std::vector<psb_d_vect_type> v;
  hessenberg_matrix h;
  arnoldi_process(op, k, v, h, desc, ctxt, info);
  hessenberg_ritz_values(h, k, ritz, info);
  arnoldi_free_basis(v, desc, info);
}

}  // namespace psb
