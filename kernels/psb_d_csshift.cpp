// psb_d_csshift.cpp - diagonal shift B = A - sigma*I of a row-distributed
// matrix.
//
// When sigma compares equal to 0.0 (+0.0 or -0.0) B is a copy of A.
// Otherwise B holds the entries of the coordinate copy of A with one
// appended entry (i, i) = -sigma per row, sorted and merged under the add
// policy, without the copy and the sort: when every row of A stores its
// diagonal, B is a copy of A and a_ii + (-sigma) is formed in place;
// otherwise one pass over the local rows of A (columns ascending, as PETSc
// keeps them) copies every entry and puts a_ii + (-sigma), or -sigma where A
// stores no diagonal, at its place among the columns, and the rows go to
// PETSc once, in CSR.  A matrix that is not distributed (a serial working
// copy or CSR matrix) still takes the coordinate path.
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
#include "psb_d_diag_rows.h"
#include "psb_kernels.h"

namespace psb {

namespace {

// The coordinate path, for a matrix that is not distributed.
void shift_by_coordinates(const psb_dspmat_type& a, psb_dspmat_type& b, double sigma) {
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

}  // namespace

void psb_d_csshift(const psb_dspmat_type& a, psb_dspmat_type& b, double sigma) {
  static const char* me = "psb_d_csshift";
  b.free();
  if (!a.is_distributed()) {
    shift_by_coordinates(a, b, sigma);
    return;
  }
  if (sigma == 0.0) {
    Mat copy = nullptr;
    PSB_TRY_FATAL(MatDuplicate(a.petsc(), MAT_COPY_VALUES, &copy), me);
    b.set_petsc(copy);
    return;
  }
  const double shift = -sigma;
  // Where every row stores its diagonal (a Laplacian always does), B is a
  // copy of A with shift added to each diagonal entry in place: the same
  // entries and sums as the row pass, without its arrays.  (PETSc's AIJ
  // duplicate gives B arrays of its own whatever the option, so a copy of
  // the values is all there is to ask for.)
  if (detail::stores_every_diagonal(a, me)) {
    Mat copy = nullptr;
    PSB_TRY_FATAL(MatDuplicate(a.petsc(), MAT_COPY_VALUES, &copy), me);
    b.set_petsc(copy);
    PSB_TRY_FATAL(MatShift(b.petsc(), shift), me);
    return;
  }
  detail::rows_with_diagonal(
      a, b, [](double v) { return v; },
      [shift](double, bool stored, double a_ii) { return stored ? a_ii + shift : shift; }, me);
}

}  // namespace psb
