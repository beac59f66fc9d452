#pragma once

namespace dedizo::pdf {

// The unified ideograph that a CJK radical or stroke (U+2E80-U+2FDF, U+31C0-U+31EF) looks like,
// e.g. 青 for ⻘ U+2ED8 and 一 for ⼀ U+2F00 (a few lie beyond U+FFFF); any other character is
// returned as it is.
char32_t ideographOfRadical(char32_t c);

} // namespace dedizo::pdf
