#pragma once

#include "core/Dataset.h"

namespace dedizo {

// What the data module holds once per program besides the connection: the
// logged-in user's rights (admin/Rights loads them at each login). Windows
// own the datasets they show (core/RecordDatasets.h).
class SharedDatasets
{
public:
    Dataset AccQuery;
};

// The data module's datasets (created with it).
SharedDatasets& DM1();

} // namespace dedizo
