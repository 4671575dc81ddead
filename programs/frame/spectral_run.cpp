// spectral_run.cpp - the shared analyses (see spectral_run.h).
#include "spectral_run.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace gspec {

// Takes k and m as double so the products are formed in floating point, where large counts cannot
// overflow an int. For k = 100, m = 1000000, np = 4: 101 * 250000 * 8 + 2 * 10000 * 16 = 202320000
// bytes.
double arnoldi_memory_per_process(double k, double m, int np) {
  // Rounding up charges for the largest block when m does not divide evenly; the max keeps the
  // divisor at 1 or more.
  const double rows = std::ceil(m / std::max(np, 1));
  return (k + 1.0) * rows * sizeof(double) + 2.0 * k * k * 16.0;
}

void check_arnoldi_memory(frame& f, int k, const std::string& name) {
  // The estimate can exceed what 64 bits hold, so it stays a double until it has been capped
  // below.
  const double need = arnoldi_memory_per_process(k, f.m, f.np);
  std::string why;
  // Capped at a petabyte, so that sums over the processes of a node stay exact.
  const auto bytes = static_cast<std::int64_t>(std::min(need, 1.0e15));
  if (psb::psb_memory_fits(f.ctxt, bytes, &why)) return;
  if (f.iam == 0)
    f.input_abort(f.param_error(name, name + " = " + std::to_string(k) +
                                          ": an Arnoldi process of " + std::to_string(k) +
                                          " steps on " + std::to_string(f.m) + " rows (set by " +
                                          f.row_count_origin() + ") would need " + why)
                      .what());
  psb::psb_barrier(f.ctxt);  // process 0 ends the group
}

void spectral_run::check_arnoldi_steps(const frame& f) const {
  if (arnoldi_steps < 2)
    throw f.param_error("arnoldi_steps",
                        "arnoldi_steps is " + std::to_string(arnoldi_steps) +
                            ", but at least 2 Arnoldi steps are needed for the two Ritz values of "
                            "each record");
}

void spectral_run::check_memory(frame& f) const {
  check_arnoldi_memory(f, arnoldi_steps, "arnoldi_steps");
}

// The width 40 matches the 40 blanks that both strings start with in the header.
std::vector<param> spectral_run::params() {
  return {real_param("power_tol", power_tol), int_param("arnoldi_steps", arnoldi_steps),
          real_param("spectral_shift", spectral_shift),
          char_param("precond_type", precond_type, 40),
          char_param("krylov_method", krylov_method, 40)};
}

// The order matters: arnoldi() builds the Laplacian b that shift_invert() reads. Time spent
// waiting at this barrier counts towards t_power, since f.t0 was taken earlier.
void spectral_run::analyses(frame& f) {
  psb::psb_barrier(f.ctxt);
  power(f);
  t_power = psb::psb_wtime() - f.t0;
  arnoldi(f);
  shift_invert(f);
}

void spectral_run::power(frame& f) {
  psb::psb_d_power_vect(f.a, x_col, lambda, power_tol, iterations, 500, f.desc_a, f.info);
}

void spectral_run::arnoldi(frame& f) {
  const double t2 = psb::psb_wtime();
  // Inside the timed interval, so t_arnoldi includes building the Laplacian.
  psb::psb_d_laplacian(f.a, b);
  // Emptied first, so a repeated run on this object does not begin with the previous entries.
  ritz_values.clear();
  psb::psb_d_arnoldi(b, arnoldi_steps, ritz_values, f.desc_a, f.ctxt, f.info);
  t_arnoldi = psb::psb_wtime() - t2;
}

void spectral_run::shift_invert(frame& f) {
  const double t4 = psb::psb_wtime();
  shift_values.clear();
  psb::psb_d_shift_invert(b, arnoldi_steps, spectral_shift, shift_values, precond_type,
                          krylov_method, f.desc_a, f.ctxt, f.iam, f.info);
  // Waits for the slowest process before the clock is read; arnoldi() has no such barrier, so
  // t_arnoldi is each process's own time.
  psb::psb_barrier(f.ctxt);
  t_shift = psb::psb_wtime() - t4;
}

// k counts from 1: k = 30 reads indices 29 and 28. It must be at least 2 and at most the list's
// length.
std::string spectral_run::ritz_record(int k) const {
  return textio::format_record("(F20.6,F20.6,F20.4)", ritz_values[k - 1].real(),
                               ritz_values[k - 2].real(), t_arnoldi);
}

std::string spectral_run::shift_record(int k) const {
  return textio::format_record("(F20.6,F20.6,F20.4)", shift_values[k - 1].real(),
                               shift_values[k - 2].real(), t_shift);
}

}  // namespace gspec
