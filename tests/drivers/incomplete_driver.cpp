// A port driver library that lacks ZkPortWritePortUlong and has no status
// function: the binding must fail that one call and trust the others.
#include "zkbrimo.h"

extern "C" {

ZKBRIMO_EXPORT uint8_t ZKBRIMO_CALL ZkPortReadPortUchar(int32_t) { return 0xA5; }
ZKBRIMO_EXPORT uint16_t ZKBRIMO_CALL ZkPortReadPortUshort(int32_t) { return 0xA55A; }
ZKBRIMO_EXPORT uint32_t ZKBRIMO_CALL ZkPortReadPortUlong(int32_t) { return 0xA55AA55A; }
ZKBRIMO_EXPORT void ZKBRIMO_CALL ZkPortWritePortUchar(int32_t, uint8_t) {}
ZKBRIMO_EXPORT void ZKBRIMO_CALL ZkPortWritePortUshort(int32_t, uint16_t) {}

}  // extern "C"
