// GoogleTest main for tests that run on a group of MPI processes: starts the
// parallel environment once, runs every test on every process, and makes the
// group's exit status fail when any process saw a failure.
#include <gtest/gtest.h>

#include "psb.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  psb::psb_ctxt_type ctxt;
  psb::psb_init(ctxt);
  int iam = 0, np = 0;
  psb::psb_info(ctxt, iam, np);
  if (iam != 0) {
    // Keep failure reports from every process, but only one progress log.
    auto& listeners = ::testing::UnitTest::GetInstance()->listeners();
    delete listeners.Release(listeners.default_result_printer());
  }
  int rc = RUN_ALL_TESTS();
  int any = 0;
  MPI_Allreduce(&rc, &any, 1, MPI_INT, MPI_MAX, ctxt.comm);
  if (any != 0 && iam != 0 && rc != 0)
    fprintf(stderr, "process %d of %d: test failures\n", iam, np);
  psb::psb_exit(ctxt);
  return any;
}
