#pragma once

#include <memory>

namespace dedizo {

class Dataset;

// The library's tables as a window or a service opens them: the select, the
// read-only flag and the record rules (insert defaults, save checks), so every
// dataset of a table inserts and saves alike. Each window makes and owns its
// own datasets; nothing shares one.
void setUpUsers(Dataset& users);
void setUpParameters(Dataset& par);
void setUpDataItems(Dataset& items);
void setUpUserLog(Dataset& log);
void setUpReaders(Dataset& readers);
void setUpBooks(Dataset& books);
void setUpReaderCategories(Dataset& cates);
void setUpPublishers(Dataset& publishers);
void setUpBookCategories(Dataset& classes);
void setUpBookLoanRanking(Dataset& ranking);
void setUpBylaws(Dataset& bylaws);
// Batch mode: copies are written with their title. A new copy takes its
// title from `books` when that is on a saved title.
void setUpCopies(Dataset& copies, const Dataset& books);
// The titles without rules (the duplicate check's search).
void setUpBookSearch(Dataset& books);
// A read-only list whose select its window sets.
void setUpReadOnly(Dataset& list);

// A new dataset set up by `setUp`.
std::unique_ptr<Dataset> newDataset(void (*setUp)(Dataset&));

} // namespace dedizo
