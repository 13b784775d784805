/* The yardstick for one brimo-io read: the least a program can do to load
 * the port driver library by name, as brimo-io does, and make one read. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>

int main(void) {
  void* driver = dlopen("libzkbrimo.so", RTLD_NOW);
  uint8_t (*read_uchar)(int32_t);
  if (driver == NULL) return 1;
  /* ISO C has no conversion from an object pointer to a function pointer. */
  *(void**)(&read_uchar) = dlsym(driver, "ZkPortReadPortUchar");
  if (read_uchar == NULL) return 1;
  printf("%u\n", (unsigned)read_uchar(0x379));
  return 0;
}
