/* vmhwm_report.c - preloaded into a program (LD_PRELOAD), prints the peak
 * resident memory of the process (VmHWM of /proc/self/status) on standard
 * error when the process exits, with its MPI rank when the launcher tells it:
 *
 *   vmhwm rank 0: 1167 MB
 *
 * MB here is 2^20 bytes.  Used by run.sh to measure the programs as they
 * are, without any change to them. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void report(void) __attribute__((destructor));

static void report(void) {
  FILE* f = fopen("/proc/self/status", "r");
  if (!f) return;
  char line[256];
  long kb = -1;
  while (fgets(line, sizeof line, f))
    if (strncmp(line, "VmHWM:", 6) == 0) {
      kb = strtol(line + 6, NULL, 10);
      break;
    }
  fclose(f);
  if (kb < 0) return;
  const char* rank = getenv("OMPI_COMM_WORLD_RANK");
  if (!rank) rank = getenv("PMI_RANK");
  fprintf(stderr, "vmhwm rank %s: %ld MB\n", rank ? rank : "?", (kb + 512) / 1024);
}
