// psb_dist.cpp - distribution of a global matrix by rows.
//
// Process 0 holds the global matrix in CSR.  Every global row gets an owner,
// from the block partition function or from an owner vector (which may come
// from the METIS graph partition).  PETSc owns contiguous row ranges, so when
// the owners are not blockwise the rows (and, by the same map, the columns)
// are renumbered: the rows of process 0 first, in file order, then those of
// process 1, and so on.  The descriptor keeps both directions of that map.
// Process 0 then sends every process its rows (columns renumbered and sorted)
// and each process hands them to PETSc as its share of an MPIAIJ matrix.
#include <metis.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <numeric>
#include <string>
#include <utility>

#include "psb_petsc.h"
#include "textio.h"

namespace psb {

void part_block(psb_int row, psb_int m, int np, std::vector<int>& pv, int& nv) {
  const psb_int nb = (m + np - 1) / np;
  if (pv.empty()) pv.resize(1);
  nv = 1;
  pv[0] = static_cast<int>((row - 1) / nb);
}

void block_owners(psb_int m, int np, std::vector<int>& owner) {
  owner.assign(static_cast<std::size_t>(m), 0);
  std::vector<int> pv(1);
  int nv = 0;
  for (psb_int i = 0; i < m; ++i) {
    part_block(i + 1, m, np, pv, nv);
    owner[i] = pv[0];
  }
}

// ---------------------------------------------------------------------------
// Graph partition.
// ---------------------------------------------------------------------------
void d_mat_build_mtpart(const psb_dspmat_type& aux_a, int nparts, psb_mtpart& part) {
  std::vector<int>& owner = part.owners;
  owner.clear();
  if (aux_a.state() != psb_dspmat_type::kind::csr) return;
  const auto& a = aux_a.csr();
  const idx_t n = a.m;
  owner.assign(n, 0);
  if (nparts <= 1 || n == 0) return;
  // METIS wants the symmetric pattern without self-loops: A + A^T, deduplicated.
  std::vector<idx_t> deg(n + 1, 0);
  for (psb_int i = 0; i < a.m; ++i)
    for (psb_int k = a.irp[i]; k < a.irp[i + 1]; ++k) {
      const psb_int j = a.ja[k];
      if (j == i || j >= n) continue;
      ++deg[i + 1];
      ++deg[j + 1];
    }
  for (idx_t i = 0; i < n; ++i) deg[i + 1] += deg[i];
  std::vector<idx_t> adj(deg[n]);
  std::vector<idx_t> fill(deg.begin(), deg.end() - 1);
  for (psb_int i = 0; i < a.m; ++i)
    for (psb_int k = a.irp[i]; k < a.irp[i + 1]; ++k) {
      const psb_int j = a.ja[k];
      if (j == i || j >= n) continue;
      adj[fill[i]++] = j;
      adj[fill[j]++] = i;
    }
  std::vector<idx_t>().swap(fill);
  std::vector<idx_t> xadj(n + 1, 0);
  idx_t out = 0;
  for (idx_t i = 0; i < n; ++i) {
    auto b = adj.begin() + deg[i], e = adj.begin() + deg[i + 1];
    std::sort(b, e);
    auto u = std::unique(b, e);
    for (auto it = b; it != u; ++it) adj[out++] = *it;
    xadj[i + 1] = out;
  }
  std::vector<idx_t>().swap(deg);
  adj.resize(out);
  if (out == 0 || nparts > n) {
    // Nothing to cut: fall back to the block rule.
    block_owners(n, nparts, owner);
    return;
  }
  idx_t nvtxs = n, ncon = 1, np = nparts, objval = 0;
  idx_t options[METIS_NOPTIONS];
  METIS_SetDefaultOptions(options);
  options[METIS_OPTION_SEED] = 1;
  std::vector<idx_t> parts(n, 0);
  const int rc =
      METIS_PartGraphKway(&nvtxs, &ncon, xadj.data(), adj.data(), nullptr, nullptr, nullptr, &np,
                          nullptr, nullptr, options, &objval, parts.data());
  if (rc != METIS_OK) {
    std::fprintf(stderr, "d_mat_build_mtpart: METIS failed (code %d); using the block partition\n",
                 rc);
    block_owners(n, nparts, owner);
    return;
  }
  std::copy(parts.begin(), parts.end(), owner.begin());
}

void distr_mtpart(int root, const psb_ctxt_type& ctxt, psb_mtpart& part) {
  int n = static_cast<int>(part.owners.size());
  MPI_Bcast(&n, 1, MPI_INT, root, ctxt.comm);
  part.owners.resize(n);
  MPI_Bcast(part.owners.data(), n, MPI_INT, root, ctxt.comm);
}

void getv_mtpart(psb_mtpart& part, std::vector<int>& ivg) { ivg = std::move(part.owners); }

// ---------------------------------------------------------------------------
// dmatdist
// ---------------------------------------------------------------------------
namespace {

constexpr int tag_len = 101, tag_ja = 102, tag_val = 103;

// What the distribution of an m-row matrix with nnz entries over np
// processes asks of one process, in bytes, before any of it is allocated:
// the owner of every row (and, when the rows are renumbered, both
// directions of the map) on every process; this process's share of the rows
// and entries as received (row lengths and offsets, column indices and
// values), as PETSc's copy of them (its preallocation counts and the row
// arrays of the diagonal and off-diagonal blocks) and as the right-hand
// side; on process 0 one more share, packed for sending.  A lower bound:
// what fails it cannot fit.
std::int64_t dist_bytes(std::int64_t m, std::int64_t nnz, int np, bool renumbered, bool root) {
  const std::int64_t rows = (m + np - 1) / np, entries = (nnz + np - 1) / np;
  std::int64_t b = m * static_cast<std::int64_t>(sizeof(int));
  if (renumbered) b += 2 * m * static_cast<std::int64_t>(sizeof(psb_int));
  const std::int64_t row_bytes = 13 * static_cast<std::int64_t>(sizeof(psb_int)) + 8;
  const std::int64_t entry_bytes = 2 * static_cast<std::int64_t>(sizeof(psb_int) + sizeof(double));
  b += rows * row_bytes + entries * entry_bytes;
  if (root) b += rows * static_cast<std::int64_t>(sizeof(psb_int)) + entries * entry_bytes / 2;
  return b;
}

// " (the row count comes from ORIGIN)" when the caller said where m came from.
std::string origin_text(std::string_view origin) {
  return origin.empty() ? std::string() : " (the row count comes from " + std::string(origin) + ")";
}

// The failure of a PETSc creation of the distribution, in words, on the
// stack above PETSc's own entry; then the group ends.
[[noreturn]] void creation_failed(PetscErrorCode ierr, const char* what, psb_int m, psb_int n_local,
                                  std::int64_t nz, std::int64_t asked, std::string_view origin) {
  static const char* me = "dmatdist";
  const bool memory = ierr == PETSC_ERR_MEM;
  psb_errpush(memory ? psb_err_alloc_request : psb_err_from_subroutine, me,
              std::string("cannot create the distributed ") + what + " of " + std::to_string(m) +
                  " rows: this process's " + std::to_string(n_local) + " rows and " +
                  std::to_string(nz) + " entries asked about " +
                  psb_bytes_text(static_cast<double>(asked)) +
                  (memory ? ", more memory than PETSc could get" : "") + origin_text(origin));
  detail::psb_fatal(me);
}

// Rows of process p in PETSc order, with renumbered, sorted columns.
void pack_rows(const psb_d_csr_sparse_mat& g, const psb_desc_type& d, int p,
               std::vector<psb_int>& len, std::vector<psb_int>& ja, std::vector<double>& val) {
  const psb_int r0 = d.ranges[p], r1 = d.ranges[p + 1];
  len.assign(r1 - r0, 0);
  psb_int nz = 0;
  for (psb_int r = r0; r < r1; ++r) {
    const psb_int f = d.file_row(r);
    len[r - r0] = g.irp[f + 1] - g.irp[f];
    nz += len[r - r0];
  }
  ja.resize(nz);
  val.resize(nz);
  std::vector<std::pair<psb_int, double>> row;
  psb_int k = 0;
  for (psb_int r = r0; r < r1; ++r) {
    const psb_int f = d.file_row(r);
    if (d.to_petsc.empty()) {
      std::copy(g.ja.begin() + g.irp[f], g.ja.begin() + g.irp[f + 1], ja.begin() + k);
      std::copy(g.val.begin() + g.irp[f], g.val.begin() + g.irp[f + 1], val.begin() + k);
      k += g.irp[f + 1] - g.irp[f];
      continue;
    }
    row.clear();
    for (psb_int q = g.irp[f]; q < g.irp[f + 1]; ++q)
      row.emplace_back(d.to_petsc[g.ja[q]], g.val[q]);
    // PETSc takes unsorted rows too, but inserts them one entry at a time:
    // a sorted row goes in in linear time, an unsorted one in up to quadratic.
    std::stable_sort(row.begin(), row.end(),
                     [](const auto& x, const auto& y) { return x.first < y.first; });
    for (const auto& e : row) {
      ja[k] = e.first;
      val[k] = e.second;
      ++k;
    }
  }
}

}  // namespace

void dmatdist(const psb_dspmat_type& aux_a, psb_dspmat_type& a, const psb_ctxt_type& ctxt,
              psb_desc_type& desc_a, const std::vector<double>& b_glob, psb_d_vect_type& b_col,
              int& info, psb_parts_fn parts, const std::vector<int>* ivg,
              std::string_view storage_format, std::string_view origin) {
  static const char* me = "dmatdist";
  const std::string from(origin);
  info = 0;
  // Compressed rows are the one storage of a distributed matrix.  Every
  // process is handed the same format, so all return here alike.
  if (gspec::textio::to_upper(gspec::textio::trim_right(storage_format)) != "CSR") {
    psb_errpush(psb_err_from_subroutine, me,
                "unknown storage format \"" + std::string(storage_format) + "\"");
    psb_print_errstack_and_clear();
    info = -1;
    return;
  }
  int iam = 0, np = 1;
  psb_info(ctxt, iam, np);

  int m = 0;
  if (iam == 0) {
    if (aux_a.state() != psb_dspmat_type::kind::csr) {
      psb_errpush(psb_err_from_subroutine, me, "the global matrix is not in CSR storage");
      detail::psb_fatal(me);
    }
    m = aux_a.csr().m;
  }
  MPI_Bcast(&m, 1, MPI_INT, 0, ctxt.comm);

  // The memory the distribution will ask for, checked before any per-row
  // array is allocated: a row count far beyond what the machine holds ends
  // here, in words, instead of deep inside PETSc.
  {
    long long nnz = iam == 0 ? static_cast<long long>(aux_a.csr().nnz()) : 0;
    MPI_Bcast(&nnz, 1, MPI_LONG_LONG, 0, ctxt.comm);
    const bool renumbered =
        ivg != nullptr &&
        !std::is_sorted(ivg->begin(), ivg->begin() + std::min<std::size_t>(ivg->size(), m));
    const std::int64_t need = dist_bytes(m, nnz, np, renumbered, iam == 0);
    std::string why;
    if (!psb_memory_fits(ctxt, need, &why)) {
      if (iam == 0) {
        psb_errpush(psb_err_alloc_request, me,
                    "not enough memory to distribute a matrix of " + std::to_string(m) +
                        " rows and " + std::to_string(nnz) + " entries over " + std::to_string(np) +
                        " process" + (np == 1 ? "" : "es") + ": it needs " + why +
                        origin_text(from));
        detail::psb_fatal(me);
      }
      // Process 0 ends the group; no other process goes on meanwhile.
      MPI_Barrier(ctxt.comm);
      detail::psb_fatal(me);
    }
  }

  // Owner of every global row.
  std::vector<int> owner(m, 0);
  if (ivg) {
    if (static_cast<psb_int>(ivg->size()) < m) {
      psb_errpush(psb_err_from_subroutine, me, "owner vector shorter than the row count");
      detail::psb_fatal(me);
    }
    for (int i = 0; i < m; ++i) {
      const int p = (*ivg)[i];
      if (p < 0 || p >= np) {
        psb_errpush(psb_err_from_subroutine, me,
                    "owner vector entry " + std::to_string(i + 1) + " is " + std::to_string(p) +
                        ", not a process number");
        detail::psb_fatal(me);
      }
      owner[i] = p;
    }
  } else {
    std::vector<int> pv(np > 0 ? np : 1);
    int nv = 0;
    for (int i = 0; i < m; ++i) {
      parts(i + 1, m, np, pv, nv);
      owner[i] = (nv >= 1) ? pv[0] : 0;
      if (owner[i] < 0 || owner[i] >= np) {
        psb_errpush(psb_err_from_subroutine, me, "partition function gave an invalid owner");
        detail::psb_fatal(me);
      }
    }
  }

  // Ranges and, where the owners are not blockwise, the renumbering.
  desc_a = psb_desc_type{};
  desc_a.comm = ctxt.comm;
  desc_a.n_global = m;
  desc_a.ranges.assign(np + 1, 0);
  for (int i = 0; i < m; ++i) ++desc_a.ranges[owner[i] + 1];
  for (int p = 0; p < np; ++p) desc_a.ranges[p + 1] += desc_a.ranges[p];
  const bool blockwise = std::is_sorted(owner.begin(), owner.end());
  if (!blockwise) {
    desc_a.to_petsc.resize(m);
    desc_a.to_file.resize(m);
    std::vector<psb_int> next(desc_a.ranges.begin(), desc_a.ranges.end() - 1);
    for (int i = 0; i < m; ++i) {
      const psb_int r = next[owner[i]]++;
      desc_a.to_petsc[i] = r;
      desc_a.to_file[r] = i;
    }
  }
  desc_a.first_row = desc_a.ranges[iam];
  desc_a.n_local = desc_a.ranges[iam + 1] - desc_a.ranges[iam];
  desc_a.valid = true;
  owner.clear();
  owner.shrink_to_fit();

  // Rows to their owners.  Process 0 packs and sends the rows of every other
  // process in turn, reusing one set of buffers, and frees them once the last
  // is sent.  Its own rows, when they need no renumbering, are the first rows
  // of the global matrix and go to PETSc straight from it (row 0 is the
  // first, so its row pointers start at 0); otherwise they are packed too.
  std::vector<psb_int> len, ja, irp;
  std::vector<double> val;
  const psb_int* rows_p = nullptr;
  const psb_int* cols_p = nullptr;
  const double* vals_p = nullptr;
  if (iam == 0) {
    const auto& g = aux_a.csr();
    for (int p = 1; p < np; ++p) {
      pack_rows(g, desc_a, p, len, ja, val);
      long long nz = static_cast<long long>(ja.size());
      MPI_Send(&nz, 1, MPI_LONG_LONG, p, tag_len, ctxt.comm);
      MPI_Send(len.data(), static_cast<int>(len.size()), MPIU_INT, p, tag_len, ctxt.comm);
      MPI_Send(ja.data(), static_cast<int>(nz), MPIU_INT, p, tag_ja, ctxt.comm);
      MPI_Send(val.data(), static_cast<int>(nz), MPI_DOUBLE, p, tag_val, ctxt.comm);
    }
    std::vector<psb_int>().swap(len);
    std::vector<psb_int>().swap(ja);
    std::vector<double>().swap(val);
    if (desc_a.to_petsc.empty()) {
      rows_p = g.irp.data();
      cols_p = g.ja.data();
      vals_p = g.val.data();
    } else {
      pack_rows(g, desc_a, 0, len, ja, val);
    }
  } else {
    long long nz = 0;
    MPI_Recv(&nz, 1, MPI_LONG_LONG, 0, tag_len, ctxt.comm, MPI_STATUS_IGNORE);
    len.resize(desc_a.n_local);
    ja.resize(nz);
    val.resize(nz);
    MPI_Recv(len.data(), static_cast<int>(len.size()), MPIU_INT, 0, tag_len, ctxt.comm,
             MPI_STATUS_IGNORE);
    MPI_Recv(ja.data(), static_cast<int>(nz), MPIU_INT, 0, tag_ja, ctxt.comm, MPI_STATUS_IGNORE);
    MPI_Recv(val.data(), static_cast<int>(nz), MPI_DOUBLE, 0, tag_val, ctxt.comm,
             MPI_STATUS_IGNORE);
  }
  if (!rows_p) {
    irp.assign(static_cast<std::size_t>(desc_a.n_local) + 1, 0);
    for (psb_int i = 0; i < desc_a.n_local; ++i) irp[i + 1] = irp[i] + len[i];
    std::vector<psb_int>().swap(len);
    rows_p = irp.data();
    cols_p = ja.data();
    vals_p = val.data();
  }

  // The creations are collective: a failure on one process ends the group,
  // with the row count and what this process asked.
  const std::int64_t nz_local = static_cast<std::int64_t>(ja.size());
  const std::int64_t asked =
      static_cast<std::int64_t>(desc_a.n_local) * 6 * static_cast<std::int64_t>(sizeof(psb_int)) +
      nz_local * static_cast<std::int64_t>(sizeof(psb_int) + sizeof(double));
  Mat mat = nullptr;
  PSB_TRY(MatCreateMPIAIJWithArrays(ctxt.comm, desc_a.n_local, desc_a.n_local, m, m, rows_p, cols_p,
                                    vals_p, &mat),
          me, creation_failed(psb_ierr_, "matrix", m, desc_a.n_local, nz_local, asked, from));
  // PETSc holds its own copy of the rows now.  The buffers may have come
  // from the heap rather than from their own mappings (the MPI library's
  // memory hooks raise malloc's mapping threshold): their pages go back to
  // the system, so that they do not add to the peak of the analyses.
  std::vector<psb_int>().swap(irp);
  std::vector<psb_int>().swap(ja);
  std::vector<double>().swap(val);
#ifdef __GLIBC__
  malloc_trim(0);
#endif
  a.set_petsc(mat);

  // Right-hand side: every process knows the global vector.
  Vec b = nullptr;
  PSB_TRY(VecCreateMPI(ctxt.comm, desc_a.n_local, m, &b), me,
          creation_failed(
              psb_ierr_, "right-hand side", m, desc_a.n_local, 0,
              static_cast<std::int64_t>(desc_a.n_local) * static_cast<std::int64_t>(sizeof(double)),
              from));
  PetscScalar* p = nullptr;
  PSB_TRY_FATAL(VecGetArray(b, &p), me);
  for (psb_int i = 0; i < desc_a.n_local; ++i) {
    const psb_int f = desc_a.file_row(desc_a.first_row + i);
    p[i] = (f < static_cast<psb_int>(b_glob.size())) ? b_glob[f] : 1.0;
  }
  PSB_TRY_FATAL(VecRestoreArray(b, &p), me);
  b_col.reset(b);
}

}  // namespace psb
