// psb.h - the thin layer between the gspec kernels and PETSc.
//
// It gives the kernels and programs the parallel sparse operations they are
// written against: a parallel context, broadcasts, an error stack, a serial
// coordinate working copy with duplicate policies, sparse matrices (serial CSR
// on one process, or a PETSc MPIAIJ matrix distributed by rows), a
// communication descriptor, distributed vectors, the row distribution of a
// global matrix (block partition, owner vector, METIS graph partition), named
// preconditioners and Krylov methods, the complex sort of Ritz values and the
// Matrix Market and Harwell-Boeing readers.
//
// Everything distributed is PETSc's: this layer only keeps the bookkeeping
// (ownership, renumbering, error stack) and forwards to PETSc.
//
// Index conventions: indices are 0-based (a row counted from 1 in the
// programs is stored as i - 1), with two exceptions that keep the calling
// convention of their callers: part_block takes its row counted from 1, and
// zqsort's permutation counts from 1.
#pragma once

#include <petscksp.h>
#include <petscmat.h>
#include <petscvec.h>

#include <complex>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace psb {

using psb_int = PetscInt;  // 32-bit in the Debian build of PETSc

// ---------------------------------------------------------------------------
// Error stack.
//
// Errors are pushed with a code and a 20-character routine name.  While an
// error is pending the vector operations of this layer return at once with a
// non-zero status.  Every PETSc call of the layer is checked: a failing
// distributed or collective operation prints the stack on standard error and
// aborts every process; a failing serial one prints the stack, empties it
// and returns a non-zero status to its caller; a failing release (a destroy
// in a destructor or at shut-down) prints its one entry and goes on.
// ---------------------------------------------------------------------------
constexpr int psb_err_alloc_request = 4000;  // allocation failure
constexpr int psb_err_from_subroutine = 4010;
constexpr int psb_err_bad_index = 4021;  // an entry outside the matrix
constexpr int psb_err_bad_size = 4022;   // counts and arrays that disagree

void psb_errpush(int code, std::string_view routine, std::string_view text = {});
int psb_get_errstatus();               // non-zero when an error is pending
void psb_set_errverbosity(int level);  // 2: print every stacked entry
void psb_errclear();                   // drop every pending entry (tests)
std::string psb_errstack_text();       // the stack as psb_perror prints it
void psb_print_errstack_and_clear();   // serial failure report

// An allocation of a known size that failed: what it was for and how much
// it asked, e.g. "11.9 GiB for the Hessenberg matrix of the Arnoldi process".
class psb_alloc_error : public std::bad_alloc {
 public:
  psb_alloc_error(const std::string& what_for, double bytes);
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};
// Runs alloc(); a std::bad_alloc becomes a psb_alloc_error(what_for, bytes).
template <class Alloc>
void psb_alloc_or_throw(const std::string& what_for, double bytes, Alloc&& alloc) {
  try {
    alloc();
  } catch (const psb_alloc_error&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw psb_alloc_error(what_for, bytes);
  }
}

// ---------------------------------------------------------------------------
// Parallel context.
// ---------------------------------------------------------------------------
struct psb_ctxt_type {
  MPI_Comm comm = MPI_COMM_NULL;
};

void psb_init(psb_ctxt_type& ctxt);  // starts MPI and PETSc (no options read)
void psb_info(const psb_ctxt_type& ctxt, int& iam, int& np);
void psb_barrier(const psb_ctxt_type& ctxt);
double psb_wtime();
[[noreturn]] void psb_abort(const psb_ctxt_type& ctxt, int code = 1);
void psb_exit(psb_ctxt_type& ctxt);  // shuts PETSc and MPI down
// When an error is pending: print the stack on standard error and abort every
// process; otherwise return at once.
void psb_perror(const psb_ctxt_type& ctxt);

// Broadcasts from process 0.  A character value travels at its full width:
// every process must hold a string of the same width before the call.
void psb_hbcasts(const psb_ctxt_type& ctxt, std::string& val);
void psb_ibcasts(const psb_ctxt_type& ctxt, int& val);
void psb_dbcasts(const psb_ctxt_type& ctxt, double& val);
void psb_dbcastv(const psb_ctxt_type& ctxt, std::vector<double>& val);  // sizes must agree
// Largest absolute value over all processes, delivered to every process.
void psb_damxs(const psb_ctxt_type& ctxt, double& val);

// Whether every process of the group can still set aside `bytes` (each
// process gives its own figure): the processes of one node share the memory
// the system reports available there (and a memory limit of their control
// group), and each is held to its own address-space limit.  Collective; the
// same answer on every process.  When the answer is no, `why` (when given)
// receives on every process the figures of the worst case, such as "about
// 2.2 GiB on each of 4 processes of this node, where 1.5 GiB is available".
// Figures the system does not give are not checked.
bool psb_memory_fits(const psb_ctxt_type& ctxt, std::int64_t bytes, std::string* why = nullptr);
// A byte count as people read it: "812 bytes", "3.4 MiB", "1.6 GiB", "3.1e+08 TiB".
std::string psb_bytes_text(double bytes);

// ---------------------------------------------------------------------------
// Serial sparse storage.
// ---------------------------------------------------------------------------
constexpr int psb_dupl_ovwrt = 0;  // entries at one position collapse, the last one stays
constexpr int psb_dupl_add = 1;    // entries at one position are summed

// Coordinate working copy.  Row indices are 0..m-1; column indices are
// 0..n-1.  When the copy holds the local rows of a distributed matrix
// (psb_d_cp_to), rows are local (0..nr-1), columns are global, and
// `first_row` is the global index of local row 0, so that the diagonal
// entry of local row i sits in column first_row + i.
struct psb_d_coo_sparse_mat {
  psb_int m = 0, n = 0;  // rows, columns
  psb_int nnz = 0;       // entry count; the arrays may be larger
  std::vector<psb_int> ia, ja;
  std::vector<double> val;
  int dupl = psb_dupl_ovwrt;
  bool sorted = false;
  // Set by psb_d_cp_to from a distributed matrix and kept by mv_from, so that
  // the conversion can hand the rows back to PETSc.
  bool local_rows = false;
  psb_int first_row = 0;
  MPI_Comm comm = MPI_COMM_NULL;

  psb_int diag_col(psb_int local_row) const { return first_row + local_row; }
};

// Compressed rows.  irp has m + 1 entries; columns within a row ascend.
struct psb_d_csr_sparse_mat {
  psb_int m = 0, n = 0;
  std::vector<psb_int> irp, ja;
  std::vector<double> val;
  psb_int nnz() const { return irp.empty() ? 0 : irp.back(); }
};

// m rows, n columns, room for nz entries, entry count 0, policy overwrite.
void psb_d_coo_allocate_mnnz(psb_int m, psb_int n, psb_d_coo_sparse_mat& a, psb_int nz);
// Room for nz entries; the entries already there stay.
void psb_d_coo_reallocate_nz(psb_int nz, psb_d_coo_sparse_mat& a);
inline psb_int d_coo_get_nzeros(const psb_d_coo_sparse_mat& a) { return a.nnz; }
void d_coo_set_nzeros(psb_int nz, psb_d_coo_sparse_mat& a);
inline void psb_base_set_dupl(int dupl, psb_d_coo_sparse_mat& a) { a.dupl = dupl; }
// Sort by row, then by column (stable, linear time), and merge entries that
// share a position under the duplicate policy; nnz becomes the number of
// distinct positions.  info 0 on success.
void psb_d_fix_coo(psb_d_coo_sparse_mat& a, int& info);
// The same for a copy that grew: entries [0, first_new) are sorted and
// distinct (as a fix left them) and only [first_new, nnz) is new.  The new
// entries are sorted and merged into the others in time linear in nnz; with
// the overwrite policy the result is the one psb_d_fix_coo gives (with add,
// the sums of a position may be rounded in another order).  A head that is
// not sorted and distinct, or first_new <= 0, gets the full fix.
void psb_d_fix_coo_tail(psb_d_coo_sparse_mat& a, psb_int first_new, int& info);
void psb_d_coo_free(psb_d_coo_sparse_mat& a);
// Compressed rows from a working copy (fixed first when it is not sorted);
// the copy's storage is reused where it can be and the copy is left empty.
psb_d_csr_sparse_mat psb_d_coo_to_csr(psb_d_coo_sparse_mat&& coo, int& info);

// ---------------------------------------------------------------------------
// Sparse matrix: empty, a coordinate working copy (moved in), serial CSR, or
// a PETSc MPIAIJ matrix holding this process's rows of a distributed matrix.
// ---------------------------------------------------------------------------
class psb_dspmat_type {
 public:
  enum class kind { empty, coo, csr, dist };

  psb_dspmat_type() = default;
  psb_dspmat_type(const psb_dspmat_type&) = delete;
  psb_dspmat_type& operator=(const psb_dspmat_type&) = delete;
  psb_dspmat_type(psb_dspmat_type&& o) noexcept;
  psb_dspmat_type& operator=(psb_dspmat_type&& o) noexcept;
  ~psb_dspmat_type();

  kind state() const { return kind_; }
  bool is_distributed() const { return kind_ == kind::dist; }
  // Back to empty.  false when PETSc failed to destroy the matrix (printed on
  // standard error at once; the handle is dropped all the same).
  bool free();

  // Storage access (valid only in the matching state).
  psb_d_coo_sparse_mat& coo() { return coo_; }
  const psb_d_coo_sparse_mat& coo() const { return coo_; }
  psb_d_csr_sparse_mat& csr() { return csr_; }
  const psb_d_csr_sparse_mat& csr() const { return csr_; }
  Mat petsc() const { return mat_; }

  // Used by the layer itself.
  void set_coo(psb_d_coo_sparse_mat&& c);
  void set_csr(psb_d_csr_sparse_mat&& c);
  void set_petsc(Mat m);  // takes ownership

 private:
  kind kind_ = kind::empty;
  psb_d_coo_sparse_mat coo_;
  psb_d_csr_sparse_mat csr_;
  Mat mat_ = nullptr;
};

// Local rows (serial matrix: all rows) and their entry count.
psb_int psb_d_get_nrows(const psb_dspmat_type& a);
psb_int psb_d_get_ncols(const psb_dspmat_type& a);  // global column count
psb_int psb_d_get_nzeros(const psb_dspmat_type& a);
// Copy the (local) storage of a into coordinate form; a is unchanged.  For a
// distributed matrix the copy holds local rows and global columns.
void psb_d_cp_to(const psb_dspmat_type& a, psb_d_coo_sparse_mat& coo);
// a's former storage released; the working copy's entries moved into a; the
// working copy left empty.
void psb_d_mv_from(psb_dspmat_type& a, psb_d_coo_sparse_mat& coo);
// a receives its own copy of the working copy (which keeps its entries).
void psb_d_cp_from(psb_dspmat_type& a, const psb_d_coo_sparse_mat& coo);
// In-place conversion to compressed rows.  The type is compared without
// regard to case and trailing blanks; "CSR" is the only type.  A coordinate
// copy of distributed rows becomes a PETSc matrix on its communicator; any
// other one becomes serial CSR.  info 0 on success.
void psb_d_cscnv_ip(psb_dspmat_type& a, int& info, std::string_view type = "CSR");

// ---------------------------------------------------------------------------
// Descriptor: how the global rows are distributed.  PETSc owns contiguous
// row ranges, so rows are renumbered when an owner vector is not blockwise;
// both directions of that map are kept.
// ---------------------------------------------------------------------------
struct psb_desc_type {
  MPI_Comm comm = MPI_COMM_NULL;
  psb_int n_global = 0;
  psb_int first_row = 0;          // first global (PETSc) row of this process
  psb_int n_local = 0;            // rows owned here
  std::vector<psb_int> ranges;    // np + 1 entries: PETSc row ranges
  std::vector<psb_int> to_petsc;  // file row -> PETSc row (empty: identity)
  std::vector<psb_int> to_file;   // PETSc row -> file row (empty: identity)
  bool valid = false;

  psb_int file_row(psb_int petsc_row) const {
    return to_file.empty() ? petsc_row : to_file[petsc_row];
  }
};
void psb_cdfree(psb_desc_type& desc, int& info);

// ---------------------------------------------------------------------------
// Distributed dense vector (PETSc MPI Vec).
// ---------------------------------------------------------------------------
class psb_d_vect_type {
 public:
  psb_d_vect_type() = default;
  psb_d_vect_type(const psb_d_vect_type&) = delete;
  psb_d_vect_type& operator=(const psb_d_vect_type&) = delete;
  psb_d_vect_type(psb_d_vect_type&& o) noexcept : v_(o.v_) { o.v_ = nullptr; }
  psb_d_vect_type& operator=(psb_d_vect_type&& o) noexcept;
  ~psb_d_vect_type();

  Vec petsc() const { return v_; }
  bool allocated() const { return v_ != nullptr; }
  // Destroys the held Vec and takes v.  false when PETSc failed to destroy
  // it (printed on standard error at once; the handle is dropped all the same).
  bool reset(Vec v = nullptr);

 private:
  Vec v_ = nullptr;
};

// Allocated against the descriptor, filled with zeros.  Returns at once with
// a non-zero info while an error is pending.
void psb_dalloc_vect(psb_d_vect_type& x, const psb_desc_type& desc, int& info);
void psb_dasb_vect(psb_d_vect_type& x, const psb_desc_type& desc, int& info);
void d_vect_set_scal(psb_d_vect_type& x, double val);
void psb_dfree_vect(psb_d_vect_type& x, const psb_desc_type& desc, int& info);
// y := alpha*A*x + beta*y  (trans 'N' only)
void psb_dspmv_vect(double alpha, const psb_dspmat_type& a, const psb_d_vect_type& x, double beta,
                    psb_d_vect_type& y, const psb_desc_type& desc, int& info, char trans = 'N');
double psb_ddot_vect(const psb_d_vect_type& x, const psb_d_vect_type& y, const psb_desc_type& desc,
                     int& info);
double psb_dnrm2_vect(const psb_d_vect_type& x, const psb_desc_type& desc, int& info);
// y := alpha*x + beta*y
void psb_daxpby_vect(double alpha, const psb_d_vect_type& x, double beta, psb_d_vect_type& y,
                     const psb_desc_type& desc, int& info);
void psb_dcopy_vect(const psb_d_vect_type& x, psb_d_vect_type& y);  // values of x into y
// Local values (this process's rows, PETSc order), for tests and readers.
std::vector<double> psb_d_local_values(const psb_d_vect_type& x);
void psb_d_set_local_values(psb_d_vect_type& x, const std::vector<double>& vals);

// info -1 when PETSc failed to destroy the matrix (printed at once).
void psb_dspfree(psb_dspmat_type& a, const psb_desc_type& desc, int& info);

// Infinity norm (largest absolute row sum) of a distributed matrix, or of a
// serial one on its own process.  Collective for a distributed matrix.  While
// an error is pending: 0 with info -1, like the vector operations.
double psb_d_spnrmi(const psb_dspmat_type& a, const psb_desc_type& desc, int& info);

// ---------------------------------------------------------------------------
// Distribution of a global matrix held on process 0.
// ---------------------------------------------------------------------------
// Block partition: one owner, (row - 1) / ((m + np - 1) / np) for a row
// counted from 1; here `row` is counted from 1 as callers of the partition
// function do, the owner is 0-based.
void part_block(psb_int row, psb_int m, int np, std::vector<int>& pv, int& nv);
using psb_parts_fn = void (*)(psb_int, psb_int, int, std::vector<int>&, int&);

// The owner of every row 0..m-1 under the block rule (part_block).
void block_owners(psb_int m, int np, std::vector<int>& owner);

// Graph partition (METIS k-way on the symmetrised pattern): computed on
// process 0 into `part`, broadcast to every process, then handed over as an
// owner vector (getv_mtpart moves the owners out of `part`).
struct psb_mtpart {
  std::vector<int> owners;  // 0-based process per global row
};
void d_mat_build_mtpart(const psb_dspmat_type& aux_a, int nparts, psb_mtpart& part);
void distr_mtpart(int root, const psb_ctxt_type& ctxt, psb_mtpart& part);
void getv_mtpart(psb_mtpart& part, std::vector<int>& ivg);

// Scatter the rows of the global matrix `aux_a` (CSR, filled on process 0
// only) to their owners, build the distributed matrix `a`, the descriptor and
// the distributed right-hand side `b_col` from `b_glob` (m values known on
// every process).  Exactly one of `parts` and `ivg` is given.
//
// Before anything is allocated the memory the distribution needs on each
// process (per-row arrays of all m rows on every process, and its share of
// the rows and entries) is checked with psb_memory_fits; when it does not
// fit, or when PETSc cannot create the matrix or the vector, the group ends
// with an error (4000 for memory) that says how many rows the matrix has,
// how much was asked and, when `origin` is given (process 0's value counts),
// where the row count came from, such as "the header of graph.adj".
void dmatdist(const psb_dspmat_type& aux_a, psb_dspmat_type& a, const psb_ctxt_type& ctxt,
              psb_desc_type& desc_a, const std::vector<double>& b_glob, psb_d_vect_type& b_col,
              int& info, psb_parts_fn parts, const std::vector<int>* ivg,
              std::string_view storage_format = "CSR", std::string_view origin = {});

// ---------------------------------------------------------------------------
// Preconditioners and Krylov methods, by name ("NONE"/"NOPREC", "DIAG",
// "BJAC"; "BICG", "BICGSTAB", "BICGSTABL", "CG", "CGS", "RGMRES").  Names are
// compared without regard to case and trailing blanks.
// ---------------------------------------------------------------------------
struct psb_dprec_type {
  std::string ptype;       // upper-cased, trimmed name; empty until initialised
  PC pc = nullptr;         // built on the matrix by psb_dprecbld
  KSP ksp = nullptr;       // solver reusing pc, created by the first solve
  std::string ksp_method;  // method ksp is set up for
  Mat op = nullptr;        // the matrix pc was built on (not owned)

  psb_dprec_type() = default;
  psb_dprec_type(const psb_dprec_type&) = delete;
  psb_dprec_type& operator=(const psb_dprec_type&) = delete;
  ~psb_dprec_type() { reset(); }
  void release_solver();  // destroys pc and ksp; the type name stays
  void reset();           // release_solver(), back to an uninitialised preconditioner
};
void psb_dprecinit(psb_dprec_type& prec, std::string_view ptype, int& info);
void psb_dprecbld(const psb_dspmat_type& a, const psb_desc_type& desc, psb_dprec_type& prec,
                  int& info);
void psb_d_precfree(psb_dprec_type& prec, int& info);

// Solve a x = b from the initial guess in x.  istop 2: stop when
// ||b - a x||_2 <= eps ||b||_2.  irst: restart length for RGMRES, l for
// BICGSTABL.  itrace < 0: no iteration log.  An unknown method name gets a
// warning on process 0 and BICGSTAB.  Failure: error pushed, stack printed,
// every process aborted.  err is the true relative residual ||b - a x|| /
// ||b|| of the returned x (infinity when it is not a number); `converged`
// (optional) tells whether the tolerance was met.
void psb_dkrylov_vect(std::string_view method, const psb_dspmat_type& a, psb_dprec_type& prec,
                      const psb_d_vect_type& b, psb_d_vect_type& x, double eps,
                      const psb_desc_type& desc, int& info, int itmax, int& iter, double& err,
                      int itrace, int irst, int istop, bool* converged = nullptr);

// ---------------------------------------------------------------------------
// Sorting of a complex list: direction 4 = ascending absolute real part,
// ties by ascending absolute imaginary part; equal keys keep their order.
// flag 0: ix is set to the identity first, then permuted with the entries.
// ---------------------------------------------------------------------------
constexpr int psb_alsort_up = 4;
void zqsort(std::vector<std::complex<double>>& x, std::vector<int>& ix, int dir, int flag);

// ---------------------------------------------------------------------------
// Matrix readers (process 0).  They build a serial CSR matrix with rows and
// columns counted from 0, report what went wrong (file, line, what was
// expected) on standard error and return a non-zero info on failure.
// ---------------------------------------------------------------------------
// Matrix Market coordinate files: real, integer or pattern; general or
// symmetric (entries mirrored).
void dmm_mat_read(psb_dspmat_type& a, int& info, int iunit, std::string_view filename);
// Harwell-Boeing assembled real or pattern matrices, unsymmetric or
// symmetric.  b comes back with the matrix's rows when the file carries a
// full right-hand side, empty otherwise.
void dhb_read(psb_dspmat_type& a, int& info, int iunit, std::string_view filename,
              std::vector<double>& b);

}  // namespace psb
