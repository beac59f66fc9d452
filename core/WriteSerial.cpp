/*
 * Holds the serial in one process-wide atomic counter: advance increments it and current reads it.
 */
#include "core/WriteSerial.h"

#include <atomic>

namespace dedizo::WriteSerial {

namespace {
std::atomic<std::uint64_t> g_serial{0};
}

std::uint64_t current()
{
    return g_serial.load(std::memory_order_acquire);
}

void advance()
{
    g_serial.fetch_add(1, std::memory_order_acq_rel);
}

} // namespace dedizo::WriteSerial
