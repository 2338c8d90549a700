#pragma once

#include <QString>

class QCheckBox;
class QLineEdit;
class QWidget;
class Query;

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

// Checks a card number and reads its member. True: the member's row is the
// current row of dataModule->ADOall for the caller to fill its boxes from. False:
// refused (after its message or offer); the window stays as it was.
bool LookUpCard(const QString &card, const LookupVariant &variant);

// Whether a stored formal loss report retired the card.
bool isRetiredCard(const QString &card);

// The member of a card as stored now, read again by a save for the member
// its window looked up earlier.
struct StoredMember {
    bool found = false; // a member holds the card
    bool verbalLoss = false;
    QString name;
    QString referrerCard;
    QString referrerName;
    double points = 0;
};
StoredMember readStoredMember(Query &q, const QString &card);

// The member a window looked up: its card and which holder of the number.
struct LoadedCard {
    QString card;
    quint64 holder = 0;
};
// Right after LookUpCard found the member of `card`.
LoadedCard loadedCard(const QString &card);

// Whether the member looked up still holds its card: not deleted or replaced
// since, nor the number given to another member.
bool stillHeld(const StoredMember &stored, const LoadedCard &loaded);

// Inside a save's transaction: the member the window loaded must still hold
// the card. Throws Error with the lookup's refusal text when the card was
// replaced or the member deleted since, even if the number went to another
// member ("此卡号不存在！"), and, with `blockVerbalLoss`, when the card has
// been reported lost verbally since ("此卡已经口头挂失，不能使用!"); the save
// then rolls back.
StoredMember requireLoadedMember(Query &q, const LoadedCard &loaded, bool blockVerbalLoss);

// The member boxes that lookups fill, as far as a window has them.
struct MemberBoxes {
    QLineEdit *card = nullptr;       // 会员卡号, only where the window fills it
    QLineEdit *name = nullptr;       // Edit3
    QLineEdit *idNumber = nullptr;   // Edit4
    QLineEdit *phone = nullptr;      // Edit5
    QLineEdit *mobile = nullptr;     // Edit6
    QLineEdit *sex = nullptr;        // Edit7
    QLineEdit *birthday = nullptr;   // Edit8
    QLineEdit *address = nullptr;    // Edit9
    QLineEdit *points = nullptr;     // Edit10
    QLineEdit *startDate = nullptr;  // Edit11
    QLineEdit *occupation = nullptr; // Edit2
    QCheckBox *verbalLoss = nullptr; // CheckBox1
};

// The boxes of a lookup window's form: every window names them alike; the
// occupation box and the verbal-loss check box where the form has them.
template <class Form>
MemberBoxes memberBoxesOf(const Form *ui)
{
    MemberBoxes b;
    b.name = ui->Edit3;
    b.idNumber = ui->Edit4;
    b.phone = ui->Edit5;
    b.mobile = ui->Edit6;
    b.sex = ui->Edit7;
    b.birthday = ui->Edit8;
    b.address = ui->Edit9;
    b.points = ui->Edit10;
    b.startDate = ui->Edit11;
    if constexpr (requires { ui->Edit2; })
        b.occupation = ui->Edit2;
    if constexpr (requires { ui->CheckBox1; })
        b.verbalLoss = ui->CheckBox1;
    return b;
}

// Fills the boxes from the current row of `row`, each as text.
void fillMemberBoxes(const MemberBoxes &boxes, const Query &row);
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
NewCard CheckNewCard(const QString &card, const NewCardVariant &variant);

// The fields a search box searches.
enum class SearchField { Name, IdNumber, Phone, Mobile };

// Lists in dataModule->searchHitsQuery the members whose field contains the text.
void SearchMembers(SearchField field, const QString &text);
