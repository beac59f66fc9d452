#pragma once

namespace dedizo {

class Dataset;

// The record rules (insert defaults, save checks) of the data module's
// datasets, for a dataset of the same table that a window or an import owns
// itself: its rows get the defaults and checks a typed row gets.
void attachReaderRules(Dataset& readers);
void attachBookRules(Dataset& books);
// A new copy takes its title from `books` when that is on a saved title.
void attachCopyRules(Dataset& copies, const Dataset& books);
void attachPublisherRules(Dataset& publishers);

} // namespace dedizo
