// Linked into every benchmark: each figure appears as soon as it is printed, also when the
// output goes to a pipe or a file, where the C library would hold it until the program ends.
#include <cstdio>

namespace {

const bool kLineBuffered = [] { return std::setvbuf(stdout, nullptr, _IOLBF, 0) == 0; }();

} // namespace
