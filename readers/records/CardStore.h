#pragma once

#include <QString>

namespace dedizo {

// The card store: the table CardStore(CardID varchar(20) PRIMARY KEY) of
// the card numbers that may be issued. It is "enabled" exactly while the
// table exists; these calls keep the data module's flag in step with it.
namespace CardStore {

constexpr int MaxCardLength = 20;

bool isEnabled();
// Creates the table and sets the flag (nothing when it exists).
void enable();
// Drops the table with every number in it and clears the flag.
void disable();
// Deletes every number.
void clear();
// Adds one number; throws DatabaseError for a duplicate, an empty or an over-long one.
void add(const QString& cardId);
// Deletes one number.
void remove(const QString& cardId);
// Replaces a number by another (both or neither; throws DatabaseError).
void rename(const QString& oldId, const QString& newId);
// Adds the lines of a pasted text one by one (blanks around a line and
// empty lines are skipped). The first number that cannot be added stops the
// paste with its error (DatabaseError); the numbers before it stay stored.
// Returns the numbers added.
int paste(const QString& text);

} // namespace CardStore

} // namespace dedizo
