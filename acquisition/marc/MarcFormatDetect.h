#pragma once

#include "acquisition/marc/Marc.h"

#include <QByteArrayView>
#include <QStringView>

namespace dedizo {

// Decides the tag set of one record (CNMARC/UNIMARC or MARC 21) from its leader and its
// fields together. Each tag that only one of the two sets uses counts for that set; the
// general processing data of field 100 (a date and a code, UNIMARC) and the fixed data
// of field 008 (MARC 21) count most; the leader's entry map ("450 " or "4500") only
// breaks ties. Works for bibliographic, authority and holdings records alike.
class MarcFormatDetector
{
public:
    // The 24 characters of the leader (ASCII).
    void addLeader(QByteArrayView leader);
    void addLeader(QStringView leader);
    // A field by its tag; `firstA` is the start of its first $a (a few characters are
    // enough), empty when it has none or it is a control field.
    void addField(int tag, QByteArrayView firstA = {});
    void addField(int tag, QStringView firstA);

    MarcFormat result() const;

private:
    bool markSeen(int tag);
    void add100(bool processingData);

    int m_cn = 0;
    int m_marc21 = 0;
    int m_leaderCn = 0;
    int m_leaderMarc21 = 0;
    unsigned m_seen[1000 / 32 + 1] = {};
};

// The tag set of a record in line form ("LDR " + leader line, "tag..." field lines).
MarcFormat detectMarcFormat(const Marc& record);

} // namespace dedizo
