#pragma once

// The saves of a member's row: a new member, a change, a deletion. Each runs
// in a transaction of its own and throws on any failure (ui::Refusal for what
// the operator reads as a refusal), which leaves nothing of it written.

#include "members/CardLookup.h"

#include <QString>

// A member's 13 stored fields as the form's boxes hold them.
struct MemberFields {
    QString card, name, sex, occupation, idNumber;
    QString birthday;   // short date
    QString monthDay;   // the birthday's month and day, as 生日 holds it
    QString address, phone, mobile;
    QString referrerCard, referrerName;
    QString startDate;  // short date
};

namespace members {

// A new member, and the referrer's team row when a referrer is named. A
// referrer replaced since it was typed is named by its new card.
void addMember(const MemberFields &fields);
// The member the window looked up, changed to `fields` (its card stays), with
// the team row naming it. Refused when the member no longer holds the card.
void updateMember(const LoadedCard &loaded, const MemberFields &fields);
// Deletes the member the window looked up; its ledger rows stay.
void deleteMember(const LoadedCard &loaded);

}
