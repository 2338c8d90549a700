#pragma once

#include "ui/MessageBox.h"

#include <QString>

#include <optional>

class QCheckBox;
class QLineEdit;
class QWidget;
class Connection;

// The card lookup of the windows that work on one member. The windows differ
// only in the variant: which checks run and with which words.
struct LookupVariant {
    enum class FormalLoss { None, OfferUse, OfferQuery, Refuse };
    enum class VerbalLoss { Offer, Refuse, Display, Ignored };
    FormalLoss formalLoss;
    QString notFoundTitle;
    VerbalLoss verbalLoss;
};

namespace lookup {
inline const LookupVariant kModifyMember{LookupVariant::FormalLoss::Refuse, QStringLiteral("提示！"),
                                         LookupVariant::VerbalLoss::Refuse};
inline const LookupVariant kQueryEnter{LookupVariant::FormalLoss::OfferQuery, QStringLiteral("提示"),
                                       LookupVariant::VerbalLoss::Display};
inline const LookupVariant kQueryDoubleClick{LookupVariant::FormalLoss::None, QStringLiteral("提示"),
                                             LookupVariant::VerbalLoss::Display};
inline const LookupVariant kVerbalEnter{LookupVariant::FormalLoss::OfferUse, QStringLiteral("提示"),
                                        LookupVariant::VerbalLoss::Display};
inline const LookupVariant kVerbalDoubleClick{LookupVariant::FormalLoss::None, QStringLiteral("提示"),
                                              LookupVariant::VerbalLoss::Display};
inline const LookupVariant kFormalEnter{LookupVariant::FormalLoss::OfferUse, QStringLiteral("提示"),
                                        LookupVariant::VerbalLoss::Ignored};
inline const LookupVariant kFormalDoubleClick = kFormalEnter;
inline const LookupVariant kConsumptionEnter{LookupVariant::FormalLoss::OfferUse, QStringLiteral("提示"),
                                             LookupVariant::VerbalLoss::Offer};
inline const LookupVariant kConsumptionDoubleClick{LookupVariant::FormalLoss::None, QStringLiteral("提示"),
                                                   LookupVariant::VerbalLoss::Offer};
inline const LookupVariant kRedemptionEnter{LookupVariant::FormalLoss::OfferQuery, QStringLiteral("提示！"),
                                            LookupVariant::VerbalLoss::Offer};
inline const LookupVariant kRedemptionDoubleClick{LookupVariant::FormalLoss::OfferUse, QStringLiteral("提示！"),
                                                  LookupVariant::VerbalLoss::Offer};
}

// A member as a lookup read it: each field as its box shows it.
struct FoundMember {
    QString card;
    QString name;
    QString sex;
    QString idNumber;
    QString birthday;
    QString address;
    QString phone;
    QString mobile;
    QString points;
    QString startDate;
    QString occupation;
    QString referrerCard;
    QString referrerName;
    bool verbalLoss = false;
    quint64 key = 0; // the member row's key, which no later member gets
};

// Checks a card number and reads its member. Empty: refused (after its
// message or offer); the window stays as it was.
std::optional<FoundMember> checkedMember(const QString &card, const LookupVariant &variant);

// The member row of a card as stored, without any check or message; none
// when no member holds the card.
std::optional<FoundMember> readMember(const QString &card);

// Whether a stored formal loss report retired the card.
bool isRetiredCard(const QString &card);

// The card that now stands for `card`: the card itself, or when a stored
// formal loss report retired it, the card it was replaced by, followed along
// later replacements to the last. An empty card stays empty.
QString currentCardOf(Connection &connection, const QString &card);

// The member of a card as stored now, read again by a save for the member
// its window looked up earlier.
struct StoredMember {
    bool found = false; // a member holds the card
    quint64 key = 0;
    bool verbalLoss = false;
    QString name;
    QString referrerCard;
    QString referrerName;
    double points = 0;
};
StoredMember readStoredMember(Connection &connection, const QString &card);

// The member a window looked up: its card and the key of its row
// (FoundMember::key), so a later member given the same number is not it.
struct LoadedCard {
    QString card;
    quint64 holder = 0;
};
// The member that holds `card` now (a window takes the one its lookup found).
LoadedCard loadedCard(const QString &card);

// Whether the member looked up still holds its card: not deleted or replaced
// since, nor the number given to another member.
bool stillHeld(const StoredMember &stored, const LoadedCard &loaded);

// The refusal of a verbally lost card where no records are offered: the
// modify dialog's lookup, and the saves.
ui::Refusal verbalLossRefusal();

// Inside a save's transaction: the member the window loaded must still hold
// the card. Throws Error with the lookup's refusal text when the card was
// replaced or the member deleted since, even if the number went to another
// member ("此卡号不存在！"), and, with `blockVerbalLoss`, verbalLossRefusal()
// when the card has been reported lost verbally since; the save then rolls back.
StoredMember requireLoadedMember(Connection &connection, const LoadedCard &loaded, bool blockVerbalLoss);

// The member boxes that lookups fill, as far as a window has them.
struct MemberBoxes {
    QLineEdit *card = nullptr; // only where the window fills it
    QLineEdit *name = nullptr;
    QLineEdit *idNumber = nullptr;
    QLineEdit *phone = nullptr;
    QLineEdit *mobile = nullptr;
    QLineEdit *sex = nullptr;
    QLineEdit *birthday = nullptr;
    QLineEdit *address = nullptr;
    QLineEdit *points = nullptr;
    QLineEdit *startDate = nullptr;
    QLineEdit *occupation = nullptr;
    QCheckBox *verbalLoss = nullptr;
};

// The boxes of a lookup window's form: every window names them alike; the
// occupation box and the verbal-loss check box where the form has them.
template <class Form>
MemberBoxes memberBoxesOf(const Form *ui)
{
    MemberBoxes b;
    b.name = ui->nameEdit;
    b.idNumber = ui->idNumberEdit;
    b.phone = ui->phoneEdit;
    b.mobile = ui->mobileEdit;
    b.sex = ui->sexEdit;
    b.birthday = ui->birthdayEdit;
    b.address = ui->addressEdit;
    b.points = ui->pointsEdit;
    b.startDate = ui->startDateEdit;
    if constexpr (requires { ui->occupationEdit; })
        b.occupation = ui->occupationEdit;
    if constexpr (requires { ui->verbalLossCheckBox; })
        b.verbalLoss = ui->verbalLossCheckBox;
    return b;
}

// Shows the member in the boxes.
void fillMemberBoxes(const MemberBoxes &boxes, const FoundMember &member);
// Empties every box but `keep`.
void clearMemberBoxes(const MemberBoxes &boxes, QLineEdit *keep = nullptr);

// The new-card check of the new-member window and the formal loss report.
struct NewCardVariant {
    bool checkEmpty;
    QString emptyText, emptyTitle;
    bool emptyQuestionIcon;
    QString retiredText, retiredTitle;
    bool retiredQuestionIcon;
};

namespace newcard {
inline const NewCardVariant kNewMemberExit{false, {}, {}, false, QStringLiteral("此卡已经挂失，不能使用!"),
                                           QStringLiteral("系统提示"), true};
inline const NewCardVariant kNewMemberSave{true, QStringLiteral("卡号不能为空!"), QStringLiteral("系统提示"), true,
                                           QStringLiteral("此卡已经挂失，不能使用!"), QStringLiteral("系统提示"), true};
inline const NewCardVariant kReplacement{true, QStringLiteral("请输入新卡号！"), QStringLiteral("提示"), false,
                                         QStringLiteral("此新卡号已经被挂失，不能使用！"), QStringLiteral("提示"), false};
}

enum class NewCard { Accepted, Empty, Retired, Exists };

// Accepts a number no member holds and no stored formal loss report retired;
// a refusal has shown its message.
NewCard checkNewCard(const QString &card, const NewCardVariant &variant);

// The fields a search box searches.
enum class SearchField { Name, IdNumber, Phone, Mobile };

// Lists in dataModule->searchHitsList the members whose field contains the text.
void searchMembers(SearchField field, const QString &text);
