// psb_d_csshift.cpp - diagonal shift B = A - sigma*I of a row-distributed
// matrix.
//
// The local rows of A are copied once into a coordinate working copy.  When
// sigma compares equal to 0.0 (+0.0 or -0.0) the copy goes to B as it is.
// Otherwise one entry (i, i) = -sigma per local row is appended into storage
// enlarged once, and the fix step, under the add policy, merges it with A's
// diagonal entry where A stores one.  The working copy is then moved into B
// and converted in place to CSR.
//
// Callers may rely on:
//   - B has the rows, the column numbering and the distribution of A and is
//     used with A's descriptor; A is not modified;
//   - sigma == 0.0: B stores exactly A's entries, no diagonal is added;
//   - any other sigma, NaN included: every local row of B stores a diagonal
//     entry, a_ii - sigma or -sigma; every other entry (halo columns
//     included) is A's, unchanged;
//   - no communication but the hand-over of the rows to PETSc, which is
//     collective over A's communicator: every process calls the routine with
//     the same sigma;
//   - whatever B held on entry is released; B must not be the object A.
#include "psb_kernels.h"

namespace psb {

void psb_d_csshift(const psb_dspmat_type& a, psb_dspmat_type& b, double sigma) {
  b.free();

  psb_d_coo_sparse_mat coo;
  psb_d_cp_to(a, coo);

  int info = 0;  // fix and conversion report their own failures
  if (sigma != 0.0) {
    const psb_int nz = d_coo_get_nzeros(coo);
    const psb_int nr = psb_d_get_nrows(a);
    psb_d_coo_reallocate_nz(nz + nr, coo);
    psb_base_set_dupl(psb_dupl_add, coo);
    const double shift = -sigma;
    for (psb_int i = 0; i < nr; ++i) {
      coo.ia[nz + i] = i;
      coo.ja[nz + i] = coo.diag_col(i);
      coo.val[nz + i] = shift;
    }
    d_coo_set_nzeros(nz + nr, coo);
    psb_d_fix_coo(coo, info);
  }

  psb_d_mv_from(b, coo);
  psb_d_cscnv_ip(b, info, "CSR");
  psb_d_coo_free(coo);
}

}  // namespace psb
