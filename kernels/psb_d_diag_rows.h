// psb_d_diag_rows.h - a new distributed matrix from the local rows of
// another, every row copied with its values mapped and one diagonal entry
// merged in (private to the Laplacian and the diagonal shift).
//
// One pass over the local rows of A as PETSc hands them out (global columns
// ascending): for every row, `value(v)` is stored for every entry v off the
// diagonal, and the diagonal entry, stored or not, becomes `diag(row_sum,
// stored, a_ii)` (a_ii is 0.0 when A stores none), put at its place among the
// columns; `row_sum`, handed to `diag`, is the sum of the row's stored
// values (diagonal and halo columns included), taken left to right from 0.0.
// The rows go to PETSc in CSR, on A's communicator with A's row and column
// layout, and the CSR arrays are released, their pages given back to the
// system, before the matrix is handed back.
//
// Since the entries come out sorted and with one diagonal per row, this is
// the coordinate copy, appended diagonal, sort and merge of the same rows
// under the add policy, without the copy, the sort or the merge: the stored
// entry of A comes first in a merge, so a merged diagonal is
// a_ii' + appended, a_ii' the mapped stored value, and `diag` computes it in
// that order.
#pragma once

#include <cstdio>
#include <new>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "psb_petsc.h"

namespace psb::detail {

// Whether every process's rows of the distributed matrix A all store their
// diagonal entry.  Collective over A's communicator.
inline bool stores_every_diagonal(const psb_dspmat_type& a, const char* me) {
  PetscBool missing = PETSC_TRUE;
  PSB_TRY_FATAL(MatMissingDiagonal(a.petsc(), &missing, nullptr), me);
  int any_missing = missing ? 1 : 0;
  MPI_Comm comm = MPI_COMM_NULL;
  PSB_TRY_FATAL(PetscObjectGetComm(reinterpret_cast<PetscObject>(a.petsc()), &comm), me);
  MPI_Allreduce(MPI_IN_PLACE, &any_missing, 1, MPI_INT, MPI_LOR, comm);
  return any_missing == 0;
}

template <class Value, class Diag>
void rows_with_diagonal(const psb_dspmat_type& a, psb_dspmat_type& b, Value value, Diag diag,
                        const char* me) {
  Mat m = a.petsc();
  PetscInt r0 = 0, r1 = 0, mg = 0, ng = 0;
  PSB_TRY_FATAL(MatGetOwnershipRange(m, &r0, &r1), me);
  PSB_TRY_FATAL(MatGetSize(m, &mg, &ng), me);
  MatInfo mi;
  PSB_TRY_FATAL(MatGetInfo(m, MAT_LOCAL, &mi), me);
  MPI_Comm comm = MPI_COMM_NULL;
  PSB_TRY_FATAL(PetscObjectGetComm(reinterpret_cast<PetscObject>(m), &comm), me);
  const PetscInt nr = r1 - r0;

  Mat out = nullptr;
  try {
    // Room for A's entries and one diagonal per row; grown should a row
    // count disagree with the count PETSc reports.
    std::size_t room = static_cast<std::size_t>(mi.nz_used) + static_cast<std::size_t>(nr);
    std::vector<PetscInt> irp(static_cast<std::size_t>(nr) + 1, 0), ja(room);
    std::vector<PetscScalar> val(room);
    std::size_t k = 0;
    for (PetscInt r = r0; r < r1; ++r) {
      PetscInt nc = 0;
      const PetscInt* c = nullptr;
      const PetscScalar* v = nullptr;
      PSB_TRY_FATAL(MatGetRow(m, r, &nc, &c, &v), me);
      if (k + static_cast<std::size_t>(nc) + 1 > room) {
        room = k + static_cast<std::size_t>(nc) + 1 + room / 8;
        ja.resize(room);
        val.resize(room);
      }
      double sum = 0.0;
      for (PetscInt q = 0; q < nc; ++q) sum += v[q];
      PetscInt q = 0;
      for (; q < nc && c[q] < r; ++q, ++k) {
        ja[k] = c[q];
        val[k] = value(v[q]);
      }
      ja[k] = r;
      if (q < nc && c[q] == r) {
        val[k++] = diag(sum, true, v[q]);
        ++q;
      } else {
        val[k++] = diag(sum, false, 0.0);
      }
      for (; q < nc; ++q, ++k) {
        ja[k] = c[q];
        val[k] = value(v[q]);
      }
      PSB_TRY_FATAL(MatRestoreRow(m, r, &nc, &c, &v), me);
      irp[static_cast<std::size_t>(r - r0) + 1] = static_cast<PetscInt>(k);
    }
    PSB_TRY_FATAL(MatCreateMPIAIJWithArrays(comm, nr, nr, PETSC_DETERMINE, ng, irp.data(),
                                            ja.data(), val.data(), &out),
                  me);
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "Allocation would exceed memory limit\n");
    psb_abort(psb_ctxt_type{});
  }
#ifdef __GLIBC__
  // The CSR arrays may have come from the heap rather than from their own
  // mappings (the MPI library's memory hooks raise malloc's mapping
  // threshold); hand their pages back so they do not add to the peak.
  malloc_trim(0);
#endif
  b.set_petsc(out);
}

}  // namespace psb::detail
