/*
 * Wraps PCRE2's 16-bit API so a pattern compiled once can search QString text directly, by UTF-16
 * code units. The constructor compiles the pattern into Impl and, where it can, JIT-compiles it;
 * match runs whichever form is available against a per-thread match-data block and copies up to
 * four offset pairs (whole match plus three groups) into a Match value, which then answers begin,
 * end and captured without calling PCRE2 again.
 */
#include "acquisition/marc/Regex.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <stdexcept>

namespace dedizo {

struct Regex::Impl
{
    pcre2_code* code = nullptr;
    bool jit = false;
};

namespace {

// Match data is per thread so that one compiled expression can serve every caller.
struct MatchData
{
    pcre2_match_data* data = pcre2_match_data_create(8, nullptr);
    ~MatchData() { pcre2_match_data_free(data); }
};

pcre2_match_data* threadMatchData()
{
    // Created on first use in each thread and freed when that thread ends, so match allocates no
    // match data of its own.
    thread_local MatchData md;
    return md.data;
}

} // namespace

Regex::Regex(const QString& pattern, quint32 options) : d(std::make_unique<Impl>())
{
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    d->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()), PCRE2_SIZE(pattern.size()),
                            options, &error, &errorOffset, nullptr);
    if (!d->code)
        throw std::logic_error("bad regular expression: " + pattern.toStdString());
    // A failed JIT compile is not an error: jit stays false and match falls back to the
    // interpreter.
    d->jit = pcre2_jit_compile(d->code, PCRE2_JIT_COMPLETE) == 0;
}

Regex::~Regex()
{
    pcre2_code_free(d->code);
}

qsizetype Regex::Match::begin(int group) const
{
    // Groups past those the match reported give -1, the same as a group that took no part in the
    // match.
    return group < m_groups ? m_offsets[2 * group] : -1;
}

qsizetype Regex::Match::end(int group) const
{
    return group < m_groups ? m_offsets[2 * group + 1] : -1;
}

QStringView Regex::Match::captured(QStringView subject, int group) const
{
    const qsizetype b = begin(group);
    if (b < 0)
        return {};
    return subject.mid(b, end(group) - b);
}

Regex::Match Regex::match(QStringView subject, qsizetype start) const
{
    Match m;
    // A start past the end returns an unmatched Match instead of passing PCRE2 an offset it would
    // reject.
    if (start > subject.size())
        return m;
    pcre2_match_data* md = threadMatchData();
    // An empty view may carry a null pointer; PCRE2 wants a valid one.
    static const char16_t kEmpty[1] = {0};
    const auto* text = subject.isEmpty() ? reinterpret_cast<PCRE2_SPTR>(kEmpty)
                                         : reinterpret_cast<PCRE2_SPTR>(subject.utf16());
    const int rc =
        d->jit ? pcre2_jit_match(d->code, text, PCRE2_SIZE(subject.size()), PCRE2_SIZE(start), 0, md, nullptr)
               : pcre2_match(d->code, text, PCRE2_SIZE(subject.size()), PCRE2_SIZE(start), 0, md, nullptr);
    // Zero or a negative code, whether no match or an error such as hitting the match limit,
    // leaves m unmatched.
    if (rc <= 0)
        return m;
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
    m.m_matched = true;
    // rc is one more than the highest group set; capping it at four keeps the copy within
    // m_offsets' eight slots.
    m.m_groups = qMin(rc, 4);
    for (int g = 0; g < m.m_groups; ++g) {
        const bool unset = ov[2 * g] == PCRE2_UNSET;
        m.m_offsets[2 * g] = unset ? -1 : qsizetype(ov[2 * g]);
        m.m_offsets[2 * g + 1] = unset ? -1 : qsizetype(ov[2 * g + 1]);
    }
    return m;
}

} // namespace dedizo
