// The host's inline video services: port writes and display memory accesses
// go straight to the machine's adapter, whose common cases are inline too.
#pragma once
#include <stdint.h>

#include "../hardware/ega_adapter.h"

inline void port_out(uint16_t port, uint8_t value) { host::ega().port_out(port, value); }
inline uint8_t vmem_read(uint16_t seg, uint16_t off) { return host::ega().mem_read(seg, off); }
inline void vmem_write(uint16_t seg, uint16_t off, uint8_t value) {
    host::ega().mem_write(seg, off, value);
}
inline void vmem_writew(uint16_t seg, uint16_t off, uint16_t value) {
    host::ega().mem_write_word(seg, off, value);
}
