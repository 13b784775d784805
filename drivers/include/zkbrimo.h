/* The port driver library interface.
 *
 * A port driver library (libzkbrimo.so, zkbrimo.dll) exports six functions,
 * each making exactly one I/O port access of one width, and may export a
 * status function through which it reports a failed access. Programs bind
 * these by name at run time; a library without the status function is
 * trusted to succeed on every call. */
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

#ifdef __cplusplus
}
#endif

#endif /* ZKBRIMO_H */
