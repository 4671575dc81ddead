// psb_d_laplacian.cpp - graph Laplacian L = D - A of a row-distributed matrix,
// D the diagonal of the row sums of A.
//
// One pass over the local rows of A (columns ascending, as PETSc keeps
// them): the row is summed into d(i) left to right, every stored entry is
// negated (diagonal and halo columns included), and the diagonal entry
// becomes -a_ii + d(i) where A stores one and d(i) where it does not, at its
// place among the columns.  These are exactly the entries and the sums of
// the coordinate copy of A with one appended entry (i, i) = d(i) per row,
// sorted and merged under the add policy, without the copy and the sort.
// The rows go to PETSc once, in CSR.  A matrix that is not distributed (a
// serial working copy or CSR matrix) still takes that coordinate path.
//
// Callers may rely on:
//   - L has the rows, the column numbering and the distribution of A and
//     is used with A's descriptor; A is not modified;
//   - every local row of L stores a diagonal entry (0.0 for an isolated
//     vertex), so every row of L sums to zero, and a self-loop of A has no
//     effect on L;
//   - every other stored entry of A, an explicit 0.0 included, is stored in
//     L with its sign inverted; nothing is validated, so negative or
//     non-finite values are summed and negated as they come;
//   - no communication but the hand-over of the rows to PETSc, which is
//     collective over A's communicator: every process calls the kernel;
//   - whatever L held on entry is released; L must not be the object A.
// A failed allocation ends the run with "Allocation would exceed memory limit".
#include <cstdio>
#include <new>
#include <vector>

#include "psb_d_diag_rows.h"
#include "psb_kernels.h"

namespace psb {

namespace {

// The coordinate path, for a matrix that is not distributed.
void laplacian_by_coordinates(const psb_dspmat_type& a, psb_dspmat_type& l) {
  psb_d_coo_sparse_mat coo;
  try {
    psb_d_cp_to(a, coo);
    const psb_int nz = d_coo_get_nzeros(coo);
    const psb_int nr = psb_d_get_nrows(a);

    std::vector<double> d(static_cast<std::size_t>(nr), 0.0);
    {
      const psb_int* ia = coo.ia.data();
      double* val = coo.val.data();
      for (psb_int k = 0; k < nz; ++k) {
        d[ia[k]] += val[k];
        val[k] = -val[k];
      }
    }

    psb_d_coo_reallocate_nz(nz + nr, coo);
    psb_base_set_dupl(psb_dupl_add, coo);
    for (psb_int i = 0; i < nr; ++i) {
      coo.ia[nz + i] = i;
      coo.ja[nz + i] = coo.diag_col(i);
      coo.val[nz + i] = d[i];
    }
    d_coo_set_nzeros(nz + nr, coo);
    std::vector<double>().swap(d);

    int info = 0;  // fix and conversion report their own failures
    psb_d_fix_coo(coo, info);
    psb_d_mv_from(l, coo);
    psb_d_cscnv_ip(l, info, "CSR");
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "Allocation would exceed memory limit\n");
    psb_abort(psb_ctxt_type{});
  }
  psb_d_coo_free(coo);
}

}  // namespace

void psb_d_laplacian(const psb_dspmat_type& a, psb_dspmat_type& l) {
  l.free();
  if (!a.is_distributed()) {
    laplacian_by_coordinates(a, l);
    return;
  }
  detail::rows_with_diagonal(
      a, l, [](double v) { return -v; },
      [](double d, bool stored, double a_ii) { return stored ? -a_ii + d : d; }, "psb_d_laplacian");
}

}  // namespace psb
