/* Loaded before everything else into brimo-io when the benchmark times the
 * way through the port helper: the kernel refuses every port grant, as it
 * does to a user without privilege, so the hardware driver hands each access
 * to its helper, and no real port is ever touched, even when run by root. */
#include <errno.h>

int ioperm(unsigned long from, unsigned long num, int turn_on) {
  (void)from;
  (void)num;
  (void)turn_on;
  errno = EPERM;
  return -1;
}

int iopl(int level) {
  (void)level;
  errno = EPERM;
  return -1;
}
