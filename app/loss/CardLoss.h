#pragma once

// The saves of a verbal loss report, its cancellation and the formal loss
// report with its card replacement. Each runs in a transaction of its own and
// throws on any failure, which leaves nothing of it written.

#include "members/CardLookup.h"

#include <QString>

namespace cardloss {

// Flags the card as verbally lost and opens a record of the report.
// Throws when no member holds the card or it is flagged already.
void reportVerbal(const LoadedCard &loaded, const QString &name, const QString &operatorNo);

// Clears the flag and closes every open record of the card with today's
// date, the current time and the operator; closed records keep theirs.
// Throws when no member holds the card or it is not flagged.
void cancelVerbal(const LoadedCard &loaded, const QString &operatorNo);

struct Replacement {
    LoadedCard old;
    QString newCard;
    QString name;   // as the window shows it
    QString points; // the balance as the lookup read it, as text
    QString operatorNo;
};

// Moves the member of the old card with its ledger and consumption rows to
// the new number, ends a verbal loss, stores the loss record, and points the
// member's referrals at the new number. Throws when the member looked up no
// longer holds the old card, ConvertError when the points text is not a number.
void replaceCard(const Replacement &r);

}
