// psb_sort.cpp - sorting of complex lists.
//
// Direction 4 orders by ascending absolute real part, ties by ascending
// absolute imaginary part.  The sort is stable, so entries equal in both keys
// (a conjugate pair, a value and its negative) keep their order.  A NaN key
// sorts after every number, so the order stays well defined.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "psb.h"

namespace psb {
namespace {
// Strict "a before b" on one key, NaN last.
int cmp_key(double a, double b) {
  const bool na = std::isnan(a), nb = std::isnan(b);
  if (na || nb) return na == nb ? 0 : (na ? 1 : -1);
  return a < b ? -1 : (b < a ? 1 : 0);
}
}  // namespace

void zqsort(std::vector<std::complex<double>>& x, std::vector<int>& ix, int dir, int flag) {
  const std::size_t n = x.size();
  if (flag == 0 || ix.size() != n) {
    ix.resize(n);
    std::iota(ix.begin(), ix.end(), 1);
  }
  if (dir != psb_alsort_up) {
    psb_errpush(psb_err_from_subroutine, "zqsort", "unsupported sort direction");
    psb_print_errstack_and_clear();
    return;
  }
  std::vector<std::size_t> order(n);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const int c = cmp_key(std::fabs(x[a].real()), std::fabs(x[b].real()));
    if (c != 0) return c < 0;
    return cmp_key(std::fabs(x[a].imag()), std::fabs(x[b].imag())) < 0;
  });
  std::vector<std::complex<double>> xs(n);
  std::vector<int> is(n);
  for (std::size_t k = 0; k < n; ++k) {
    xs[k] = x[order[k]];
    is[k] = ix[order[k]];
  }
  x.swap(xs);
  ix.swap(is);
}

}  // namespace psb
