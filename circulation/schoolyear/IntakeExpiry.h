#pragma once

#include <QDate>
#include <QList>
#include <functional>

namespace dedizo {

class Connection;

// Hook for the card expiry of an intake: sets the expiry date of the cards of
// the given readers, returns how many it set. The readers' card expiry
// belongs to the roster service; until it is there the hook is empty and
// Promotion::setIntakeExpiry reports that it cannot be set.
using IntakeExpirySetter =
    std::function<int(Connection& c, const QList<int>& readerIds, const QDate& expiry)>;

IntakeExpirySetter intakeExpirySetter();
void setIntakeExpirySetter(IntakeExpirySetter setter);

} // namespace dedizo
