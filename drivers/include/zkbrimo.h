/* The port driver library interface.
 *
 * A port driver library (libzkbrimo.so, zkbrimo.dll) exports six functions,
 * each making exactly one I/O port access of one width, and may export a
 * status function through which it reports a failed access, and a function
 * that makes a run of accesses and pauses in one call. Programs bind these
 * by name at run time; a library without the status function is trusted to
 * succeed on every call. */
#ifndef ZKBRIMO_H
#define ZKBRIMO_H

#include <stdint.h>

#if defined(_WIN32)
#define ZKBRIMO_CALL __stdcall
#define ZKBRIMO_EXPORT __declspec(dllexport)
#else
#define ZKBRIMO_CALL
#define ZKBRIMO_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

ZKBRIMO_EXPORT uint8_t ZKBRIMO_CALL ZkPortReadPortUchar(int32_t port);
ZKBRIMO_EXPORT uint16_t ZKBRIMO_CALL ZkPortReadPortUshort(int32_t port);
ZKBRIMO_EXPORT uint32_t ZKBRIMO_CALL ZkPortReadPortUlong(int32_t port);
ZKBRIMO_EXPORT void ZKBRIMO_CALL ZkPortWritePortUchar(int32_t port, uint8_t value);
ZKBRIMO_EXPORT void ZKBRIMO_CALL ZkPortWritePortUshort(int32_t port, uint16_t value);
ZKBRIMO_EXPORT void ZKBRIMO_CALL ZkPortWritePortUlong(int32_t port, uint32_t value);

/* Optional. NULL when the last of the six calls made on this thread
 * succeeded; otherwise why it failed, in words a user can act on (a failed
 * write wrote nothing, a failed read's result means nothing). The text stays
 * valid until the next call on the same thread. */
ZKBRIMO_EXPORT const char* ZKBRIMO_CALL ZkPortGetLastFailure(void);

/* Optional: runs of accesses at the hardware's pace. A program binds
 * ZkPortRunSteps by name when it is there and makes the same accesses one
 * call each when it is not; the six functions above mean what they always
 * meant, with or without it. */
enum {
  ZK_STEP_READ = 1,   /* one read of the width */
  ZK_STEP_WRITE = 2,  /* one write of value */
  ZK_STEP_EXPECT = 3, /* one read; the run stops unless (read & mask) == value */
  ZK_STEP_PAUSE = 4   /* waits until value microseconds after the previous
                         step's time, or after the call began for a first step */
};

/* The most steps in one call, and the longest pause step (microseconds).
 * A call also stops of its own accord once it has run for
 * ZK_RUN_TIME_LIMIT_US, before the next step (ZK_RUN_TIME_UP), so that a
 * program can stop a long run within a few tens of milliseconds: it calls
 * again with the steps not yet made, and splits longer pauses itself. */
#define ZK_MOST_STEPS 4096
#define ZK_LONGEST_PAUSE_US 20000
#define ZK_RUN_TIME_LIMIT_US 20000

typedef struct ZkPortStep {
  uint8_t kind;      /* ZK_STEP_* */
  uint8_t bytes;     /* 1, 2 or 4; 0 for a pause */
  uint16_t reserved; /* 0 */
  int32_t port;      /* 0 for a pause */
  uint32_t value;    /* write: the value; expect: the value wanted, within
                        mask; pause: microseconds, 1 to ZK_LONGEST_PAUSE_US;
                        read: 0 */
  uint32_t mask;     /* expect: the bits compared, not 0, within the width;
                        otherwise 0 */
} ZkPortStep;

typedef struct ZkPortStepResult {
  uint32_t value;   /* what a read or expect read; 0 otherwise */
  uint32_t reserved;
  int64_t time_ns;  /* when the access was made, or the pause's end, in
                       nanoseconds since 1970-01-01 00:00 UTC */
} ZkPortStepResult;

enum {
  ZK_RUN_DONE = 0,     /* every step was made */
  ZK_RUN_MISMATCH = 1, /* the expect at *completed read something else; its
                          result holds what it read */
  ZK_RUN_FAILED = 2,   /* the step at *completed was not made (refused, or
                          the steps were not well formed):
                          ZkPortGetLastFailure says why */
  ZK_RUN_TIME_UP = 3   /* the time limit came before the step at *completed */
};

/* Makes steps[0 .. count-1] in order, one access at a time, and stops at the
 * first that fails or does not match. results has room for count results;
 * the result of step i is written once step i was made. *completed: how many
 * steps were made before the call stopped (count when it did not). */
ZKBRIMO_EXPORT int32_t ZKBRIMO_CALL ZkPortRunSteps(const ZkPortStep* steps, int32_t count,
                                                   ZkPortStepResult* results,
                                                   int32_t* completed);

#ifdef __cplusplus
}
#endif

#endif /* ZKBRIMO_H */
