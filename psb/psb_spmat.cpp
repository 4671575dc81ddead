// psb_spmat.cpp - sparse matrices: serial storage and PETSc MPIAIJ matrices.
//
// A matrix is empty, a coordinate working copy, serial CSR (a global matrix
// on process 0), or a PETSc MPIAIJ matrix holding this process's rows.  The
// working copy of a distributed matrix keeps local rows and global columns;
// converting it to CSR hands the rows back to PETSc on the communicator they
// came from.
#include <algorithm>
#include <cmath>
#include <string>

#include "psb_petsc.h"
#include "textio.h"

namespace psb {

// Keeps one matrix in one of several storages, tagged by kind_, and moves it between them. The
// set_ methods release the old content before taking the new, so the tag and the live storage
// agree. To edit a matrix, psb_d_cp_to extracts coordinates, psb_d_mv_from or psb_d_cp_from puts
// them back, and psb_d_cscnv_ip compresses them. On that path local_rows and comm tell the
// conversion whether to rebuild a PETSc matrix, and on which communicator.
psb_dspmat_type::psb_dspmat_type(psb_dspmat_type&& o) noexcept
    : kind_(o.kind_), coo_(std::move(o.coo_)), csr_(std::move(o.csr_)), mat_(o.mat_) {
  o.kind_ = kind::empty;
  o.mat_ = nullptr;
}

psb_dspmat_type& psb_dspmat_type::operator=(psb_dspmat_type&& o) noexcept {
  if (this != &o) {
    // Releases the old PETSc handle before mat_ is overwritten, which would otherwise leak it. The
    // self-assignment test matters because this call would wipe the source too.
    free();
    kind_ = o.kind_;
    coo_ = std::move(o.coo_);
    csr_ = std::move(o.csr_);
    mat_ = o.mat_;
    o.kind_ = kind::empty;
    o.mat_ = nullptr;
  }
  return *this;
}

psb_dspmat_type::~psb_dspmat_type() { free(); }

bool psb_dspmat_type::free() {
  bool ok = true;
  if (mat_) {
    // Called by the destructor too: a failure is printed, never thrown.
    if (detail::petsc_up()) ok = PSB_TRY_PRINT(MatDestroy(&mat_), "psb_dspfree");
    mat_ = nullptr;
  }
  coo_ = psb_d_coo_sparse_mat{};
  csr_ = psb_d_csr_sparse_mat{};
  kind_ = kind::empty;
  return ok;
}

void psb_dspmat_type::set_coo(psb_d_coo_sparse_mat&& c) {
  // Runs before the move, so c must not refer to this object's own coo_: it would be cleared
  // first. psb_d_cscnv_ip moves the arrays to a local for a similar reason.
  free();
  coo_ = std::move(c);
  kind_ = kind::coo;
}

void psb_dspmat_type::set_csr(psb_d_csr_sparse_mat&& c) {
  free();
  csr_ = std::move(c);
  kind_ = kind::csr;
}

void psb_dspmat_type::set_petsc(Mat m) {
  free();
  // Takes over the caller's reference without raising PETSc's count; free() later destroys it, so
  // the caller must not.
  mat_ = m;
  kind_ = kind::dist;
}

psb_int psb_d_get_nrows(const psb_dspmat_type& a) {
  switch (a.state()) {
    case psb_dspmat_type::kind::coo:
      return a.coo().m;
    case psb_dspmat_type::kind::csr:
      return a.csr().m;
    case psb_dspmat_type::kind::dist: {
      PetscInt m = 0, n = 0;
      PSB_TRY_FATAL(MatGetLocalSize(a.petsc(), &m, &n), "psb_d_get_nrows");
      return m;
    }
    default:
      return 0;
  }
}

psb_int psb_d_get_ncols(const psb_dspmat_type& a) {
  switch (a.state()) {
    case psb_dspmat_type::kind::coo:
      return a.coo().n;
    case psb_dspmat_type::kind::csr:
      return a.csr().n;
    case psb_dspmat_type::kind::dist: {
      PetscInt m = 0, n = 0;
      PSB_TRY_FATAL(MatGetSize(a.petsc(), &m, &n), "psb_d_get_ncols");
      return n;
    }
    default:
      return 0;
  }
}

psb_int psb_d_get_nzeros(const psb_dspmat_type& a) {
  switch (a.state()) {
    case psb_dspmat_type::kind::coo:
      return a.coo().nnz;
    case psb_dspmat_type::kind::csr:
      return a.csr().nnz();
    case psb_dspmat_type::kind::dist: {
      MatInfo info;
      PSB_TRY_FATAL(MatGetInfo(a.petsc(), MAT_LOCAL, &info), "psb_d_get_nzeros");
      return static_cast<psb_int>(info.nz_used);
    }
    default:
      return 0;
  }
}

void psb_d_cp_to(const psb_dspmat_type& a, psb_d_coo_sparse_mat& coo) {
  static const char* me = "psb_d_cp_to";
  coo = psb_d_coo_sparse_mat{};
  switch (a.state()) {
    case psb_dspmat_type::kind::empty:
      return;
    case psb_dspmat_type::kind::coo: {
      const auto& c = a.coo();
      coo = c;
      coo.ia.resize(c.nnz);
      coo.ja.resize(c.nnz);
      coo.val.resize(c.nnz);
      return;
    }
    case psb_dspmat_type::kind::csr: {
      const auto& c = a.csr();
      const psb_int nz = c.nnz();
      psb_d_coo_allocate_mnnz(c.m, c.n, coo, nz);
      for (psb_int i = 0; i < c.m; ++i)
        for (psb_int k = c.irp[i]; k < c.irp[i + 1]; ++k) coo.ia[k] = i;
      std::copy(c.ja.begin(), c.ja.begin() + nz, coo.ja.begin());
      std::copy(c.val.begin(), c.val.begin() + nz, coo.val.begin());
      coo.nnz = nz;
      coo.sorted = true;
      return;
    }
    case psb_dspmat_type::kind::dist: {
      Mat m = a.petsc();
      PetscInt rstart = 0, rend = 0, mg = 0, ng = 0;
      PSB_TRY_FATAL(MatGetOwnershipRange(m, &rstart, &rend), me);
      PSB_TRY_FATAL(MatGetSize(m, &mg, &ng), me);
      // Count first so the arrays are sized once.
      psb_int nz = 0;
      for (PetscInt r = rstart; r < rend; ++r) {
        PetscInt ncols = 0;
        PSB_TRY_FATAL(MatGetRow(m, r, &ncols, nullptr, nullptr), me);
        nz += ncols;
        PSB_TRY_FATAL(MatRestoreRow(m, r, &ncols, nullptr, nullptr), me);
      }
      psb_d_coo_allocate_mnnz(rend - rstart, ng, coo, nz);
      psb_int k = 0;
      for (PetscInt r = rstart; r < rend; ++r) {
        PetscInt ncols = 0;
        const PetscInt* cols = nullptr;
        const PetscScalar* vals = nullptr;
        PSB_TRY_FATAL(MatGetRow(m, r, &ncols, &cols, &vals), me);
        for (PetscInt c = 0; c < ncols; ++c, ++k) {
          coo.ia[k] = r - rstart;
          coo.ja[k] = cols[c];
          coo.val[k] = vals[c];
        }
        PSB_TRY_FATAL(MatRestoreRow(m, r, &ncols, &cols, &vals), me);
      }
      coo.nnz = nz;
      coo.sorted = true;
      coo.local_rows = true;
      coo.first_row = rstart;
      PSB_TRY_FATAL(PetscObjectGetComm(reinterpret_cast<PetscObject>(m), &coo.comm), me);
      return;
    }
  }
}

void psb_d_mv_from(psb_dspmat_type& a, psb_d_coo_sparse_mat& coo) {
  a.set_coo(std::move(coo));
  // A moved-from struct keeps scalars such as nnz although its arrays are gone, so it is reset to
  // a consistent empty state.
  coo = psb_d_coo_sparse_mat{};
}

void psb_d_cp_from(psb_dspmat_type& a, const psb_d_coo_sparse_mat& coo) {
  // The copy is complete before set_coo frees the old content, so coo may even be the working copy
  // held by a.
  psb_d_coo_sparse_mat copy;
  copy.m = coo.m;
  copy.n = coo.n;
  copy.nnz = coo.nnz;
  copy.ia.assign(coo.ia.begin(), coo.ia.begin() + coo.nnz);
  copy.ja.assign(coo.ja.begin(), coo.ja.begin() + coo.nnz);
  copy.val.assign(coo.val.begin(), coo.val.begin() + coo.nnz);
  copy.dupl = coo.dupl;
  copy.sorted = coo.sorted;
  copy.local_rows = coo.local_rows;
  copy.first_row = coo.first_row;
  copy.comm = coo.comm;
  a.set_coo(std::move(copy));
}

void psb_d_cscnv_ip(psb_dspmat_type& a, int& info, std::string_view type) {
  static const char* me = "psb_d_cscnv_ip";
  info = 0;
  const std::string t = gspec::textio::to_upper(gspec::textio::trim_right(type));
  if (t != "CSR") {
    psb_errpush(psb_err_from_subroutine, me, "unknown storage format \"" + t + "\"");
    psb_print_errstack_and_clear();
    info = -1;
    return;
  }
  if (a.state() != psb_dspmat_type::kind::coo) return;  // already CSR (or empty)
  psb_d_coo_sparse_mat coo = std::move(a.coo());
  a.free();
  const bool distributed = coo.local_rows;
  const MPI_Comm comm = coo.comm;
  const psb_int ncols = coo.n;
  psb_d_csr_sparse_mat csr = psb_d_coo_to_csr(std::move(coo), info);
  if (info != 0) return;
  if (!distributed) {
    a.set_csr(std::move(csr));
    return;
  }
  // Rows go back to PETSc: local rows, global columns; the column layout
  // follows the row layout (square, row-distributed matrices).  The creation
  // is collective: when it fails on one process the others may be waiting
  // inside it, so a failure ends the group.
  if (csr.irp.empty()) csr.irp.assign(1, 0);
  Mat m = nullptr;
  PSB_TRY_FATAL(MatCreateMPIAIJWithArrays(comm, csr.m, csr.m, PETSC_DETERMINE, ncols,
                                          csr.irp.data(), csr.ja.data(), csr.val.data(), &m),
                me);
  a.set_petsc(m);
}

void psb_dspfree(psb_dspmat_type& a, const psb_desc_type& desc, int& info) {
  (void)desc;
  info = a.free() ? 0 : -1;
}

double psb_d_spnrmi(const psb_dspmat_type& a, const psb_desc_type& desc, int& info) {
  static const char* me = "psb_d_spnrmi";
  (void)desc;
  if (psb_get_errstatus()) {
    info = -1;
    return 0.0;
  }
  info = 0;
  switch (a.state()) {
    case psb_dspmat_type::kind::dist: {
      PetscReal n = 0.0;
      PSB_TRY_FATAL(MatNorm(a.petsc(), NORM_INFINITY, &n), me);
      return n;
    }
    case psb_dspmat_type::kind::csr: {
      const auto& c = a.csr();
      double best = 0.0;
      for (psb_int i = 0; i < c.m; ++i) {
        double row = 0.0;
        for (psb_int k = c.irp[i]; k < c.irp[i + 1]; ++k) row += std::fabs(c.val[k]);
        best = std::max(best, row);
      }
      return best;
    }
    case psb_dspmat_type::kind::coo: {
      const auto& c = a.coo();
      std::vector<double> row(static_cast<std::size_t>(c.m), 0.0);
      for (psb_int k = 0; k < c.nnz; ++k) row[c.ia[k]] += std::fabs(c.val[k]);
      return row.empty() ? 0.0 : *std::max_element(row.begin(), row.end());
    }
    default:
      return 0.0;
  }
}

void psb_cdfree(psb_desc_type& desc, int& info) {
  desc = psb_desc_type{};
  info = 0;
}

}  // namespace psb
