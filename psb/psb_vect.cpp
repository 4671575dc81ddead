// psb_vect.cpp - distributed dense vectors and their operations.
//
// A vector is a PETSc MPI Vec laid out by the descriptor's row ranges.  While
// an error is pending every operation returns at once with a non-zero status
// (so a process that has failed leaves its vectors untouched until the next
// collective solve reports the stack and ends the group).  A PETSc failure in
// a collective operation ends the group.
#include "psb_petsc.h"

namespace psb {

psb_d_vect_type& psb_d_vect_type::operator=(psb_d_vect_type&& o) noexcept {
  if (this != &o) {
    reset(o.v_);
    o.v_ = nullptr;
  }
  return *this;
}

psb_d_vect_type::~psb_d_vect_type() { reset(); }

bool psb_d_vect_type::reset(Vec v) {
  bool ok = true;
  // Called by the destructor too: a failure is printed, never thrown.
  if (v_ && detail::petsc_up()) ok = PSB_TRY_PRINT(VecDestroy(&v_), "psb_dfree_vect");
  v_ = v;
  return ok;
}

namespace {
bool pending(int& info) {
  if (psb_get_errstatus()) {
    info = -1;
    return true;
  }
  info = 0;
  return false;
}
}  // namespace

void psb_dalloc_vect(psb_d_vect_type& x, const psb_desc_type& desc, int& info) {
  static const char* me = "psb_dalloc_vect";
  if (pending(info)) return;
  Vec v = nullptr;
  PSB_TRY_FATAL(VecCreateMPI(desc.comm, desc.n_local, desc.n_global, &v), me);
  PSB_TRY_FATAL(VecSet(v, 0.0), me);
  x.reset(v);
}

void psb_dasb_vect(psb_d_vect_type& x, const psb_desc_type&, int& info) {
  static const char* me = "psb_dasb_vect";
  if (pending(info)) return;
  if (!x.allocated()) {
    psb_errpush(psb_err_from_subroutine, me, "vector not allocated");
    detail::psb_fatal(me);
  }
  PSB_TRY_FATAL(VecAssemblyBegin(x.petsc()), me);
  PSB_TRY_FATAL(VecAssemblyEnd(x.petsc()), me);
}

void d_vect_set_scal(psb_d_vect_type& x, double val) {
  if (psb_get_errstatus() || !x.allocated()) return;
  PSB_TRY_FATAL(VecSet(x.petsc(), val), "d_vect_set_scal");
}

void psb_dfree_vect(psb_d_vect_type& x, const psb_desc_type&, int& info) {
  info = x.reset() ? 0 : -1;
}

void psb_dspmv_vect(double alpha, const psb_dspmat_type& a, const psb_d_vect_type& x, double beta,
                    psb_d_vect_type& y, const psb_desc_type&, int& info, char trans) {
  static const char* me = "psb_dspmv_vect";
  if (pending(info)) return;
  if (!a.is_distributed() || !x.allocated() || !y.allocated() || (trans != 'N' && trans != 'n')) {
    psb_errpush(psb_err_from_subroutine, me, "matrix or vectors not ready, or transpose asked");
    detail::psb_fatal(me);
  }
  if (alpha == 1.0 && beta == 0.0) {
    PSB_TRY_FATAL(MatMult(a.petsc(), x.petsc(), y.petsc()), me);
    return;
  }
  // The product goes to a work vector kept with the matrix (created by the
  // first such product, released with the matrix), then y := alpha*t + beta*y.
  static const char* work_name = "psb_dspmv_work";
  PetscObject held = nullptr;
  PSB_TRY_FATAL(PetscObjectQuery(reinterpret_cast<PetscObject>(a.petsc()), work_name, &held), me);
  Vec t = reinterpret_cast<Vec>(held);
  if (!t) {
    PSB_TRY_FATAL(MatCreateVecs(a.petsc(), nullptr, &t), me);
    PSB_TRY_FATAL(PetscObjectCompose(reinterpret_cast<PetscObject>(a.petsc()), work_name,
                                     reinterpret_cast<PetscObject>(t)),
                  me);
    PSB_TRY_FATAL(VecDestroy(&t), me);  // the matrix holds the reference now
    PSB_TRY_FATAL(PetscObjectQuery(reinterpret_cast<PetscObject>(a.petsc()), work_name, &held), me);
    t = reinterpret_cast<Vec>(held);
  }
  PSB_TRY_FATAL(MatMult(a.petsc(), x.petsc(), t), me);
  if (beta == 0.0) {
    PSB_TRY_FATAL(VecAXPBY(y.petsc(), alpha, 0.0, t), me);
  } else {
    PSB_TRY_FATAL(VecAXPBY(y.petsc(), alpha, beta, t), me);
  }
}

double psb_ddot_vect(const psb_d_vect_type& x, const psb_d_vect_type& y, const psb_desc_type&,
                     int& info) {
  static const char* me = "psb_ddot_vect";
  if (pending(info)) return 0.0;
  PetscScalar d = 0.0;
  PSB_TRY_FATAL(VecDot(x.petsc(), y.petsc(), &d), me);
  return d;
}

double psb_dnrm2_vect(const psb_d_vect_type& x, const psb_desc_type&, int& info) {
  static const char* me = "psb_dnrm2_vect";
  if (pending(info)) return 0.0;
  PetscReal n = 0.0;
  PSB_TRY_FATAL(VecNorm(x.petsc(), NORM_2, &n), me);
  return n;
}

void psb_daxpby_vect(double alpha, const psb_d_vect_type& x, double beta, psb_d_vect_type& y,
                     const psb_desc_type&, int& info) {
  static const char* me = "psb_daxpby_vect";
  if (pending(info)) return;
  if (x.petsc() == y.petsc()) {
    // y := (alpha + beta) y is what both forms of the update mean here.
    PSB_TRY_FATAL(VecScale(y.petsc(), alpha + beta), me);
    return;
  }
  PSB_TRY_FATAL(VecAXPBY(y.petsc(), alpha, beta, x.petsc()), me);
}

void psb_dcopy_vect(const psb_d_vect_type& x, psb_d_vect_type& y) {
  if (psb_get_errstatus()) return;
  PSB_TRY_FATAL(VecCopy(x.petsc(), y.petsc()), "psb_dcopy_vect");
}

std::vector<double> psb_d_local_values(const psb_d_vect_type& x) {
  std::vector<double> out;
  if (!x.allocated()) return out;
  static const char* me = "psb_d_local_values";
  PetscInt n = 0;
  PSB_TRY_FATAL(VecGetLocalSize(x.petsc(), &n), me);
  const PetscScalar* p = nullptr;
  PSB_TRY_FATAL(VecGetArrayRead(x.petsc(), &p), me);
  out.assign(p, p + n);
  PSB_TRY_FATAL(VecRestoreArrayRead(x.petsc(), &p), me);
  return out;
}

void psb_d_set_local_values(psb_d_vect_type& x, const std::vector<double>& vals) {
  static const char* me = "psb_d_set_local_values";
  PetscScalar* p = nullptr;
  PSB_TRY_FATAL(VecGetArray(x.petsc(), &p), me);
  std::copy(vals.begin(), vals.end(), p);
  PSB_TRY_FATAL(VecRestoreArray(x.petsc(), &p), me);
}

}  // namespace psb
