#pragma once

#include <cstdint>

namespace dedizo {

// A number that grows whenever this program may have made a write visible
// to others: a transaction committed, or a statement run outside one through
// Connection::execute. A reader that keeps rows from an earlier moment (a
// streamed list) compares it to know that nothing written here since is
// missing from them.
namespace WriteSerial {

std::uint64_t current();
void advance();

} // namespace WriteSerial

} // namespace dedizo
