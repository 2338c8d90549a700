/*
 * Wires a lookup window's card box, member boxes, search boxes and hits grid to the card lookups
 * and the search, and reports each outcome through the window's Behaviour callbacks. A lookup by
 * typed card or by hit goes through checkedMember with the variant for that gesture; a found
 * member fills the boxes and calls loaded, anything else calls refused. A search fills
 * dataModule->searchHitsList, which the hits grid shows and currentHitCard reads. Whatever a
 * lookup or search throws is caught and reported by ui::guarded.
 */
#include "LookupPanel.h"

#include "data/DataModule.h"
#include "grid/DataGrid.h"
#include "ui/EnterKey.h"
#include "ui/ErrorReport.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QLineEdit>

LookupPanel::LookupPanel(QWidget *window, const Widgets &widgets, Behaviour behaviour)
    : QObject(window), w_(widgets), b_(std::move(behaviour))
{
    // The hits stay hidden until a search succeeds.
    w_.hitsPanel->hide();
    w_.hitsGrid->setList(&dataModule->searchHitsList);
    w_.hitsGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    w_.hitsGrid->setShowsWholeRows(true);
    // A double-click anywhere in the hits, on a row or not, loads the hit.
    ui::onDoubleClick(w_.hitsGrid, [this] { lookUpHit(); });
    ui::onEnter(w_.card, [this] { lookUpCard(); });

    // The index is also the SearchField, so the buttons must be given in SearchField order, as the
    // Widgets comment asks.
    for (int i = 0; i < 4; ++i) {
        QAbstractButton *button = w_.searchButtons[i];
        connect(button, &QAbstractButton::clicked, this, [this, i] { search(SearchField(i)); });
        // Enter in a search box clicks the button beside it.
        ui::onEnter(searchBox(SearchField(i)), [button] { button->click(); });
    }
    connect(w_.hideHitsButton, &QAbstractButton::clicked, this, &LookupPanel::hideHits);
}

void LookupPanel::load(const FoundMember &member)
{
    fillMemberBoxes(w_.boxes, member);
    if (b_.loaded)
        b_.loaded(member);
}

void LookupPanel::refuse()
{
    if (b_.refused)
        b_.refused();
}

void LookupPanel::lookUpCard()
{
    // Stays false both when the card is refused and when the lookup throws, so either case ends in
    // refuse().
    bool loaded = false;
    ui::guarded([&] {
        if (const std::optional<FoundMember> member = checkedMember(w_.card->text(), b_.enter)) {
            load(*member);
            if (b_.focusAfterEnter)
                ui::focusTo(b_.focusAfterEnter);
            loaded = true;
        }
    });
    if (!loaded)
        refuse();
}

QString LookupPanel::currentHitCard()
{
    const ListModel &hits = dataModule->searchHitsList;
    // An inactive list, or one past its last row, gives an empty card.
    return hits.isActive() && !hits.eof() ? hits.field(QStringLiteral("会员卡号")).asString() : QString();
}

void LookupPanel::lookUpHit()
{
    bool loaded = false;
    bool keepHits = false;
    ui::guarded([&] {
        const QString card = currentHitCard();
        if (const std::optional<FoundMember> member = checkedMember(card, b_.doubleClick)) {
            w_.card->setText(member->card);
            load(*member);
            loaded = true;
        } else {
            // A retired card refused under a formal-loss variant keeps the hits open so another
            // hit can be picked; any other refusal hides them.
            keepHits = b_.doubleClick.formalLoss != LookupVariant::FormalLoss::None && isRetiredCard(card);
        }
    });
    if (!keepHits)
        w_.hitsPanel->hide();
    if (!loaded)
        refuse();
}

QLineEdit *LookupPanel::searchBox(SearchField field) const
{
    switch (field) {
    case SearchField::Name:
        return w_.boxes.name;
    case SearchField::IdNumber:
        return w_.boxes.idNumber;
    case SearchField::Phone:
        return w_.boxes.phone;
    case SearchField::Mobile:
        break;
    }
    // Mobile falls out of the switch to here, and so does any value outside the four cases.
    return w_.boxes.mobile;
}

void LookupPanel::search(SearchField field)
{
    QLineEdit *searched = searchBox(field);
    if (b_.searching)
        b_.searching();
    // The boxes are emptied before the search runs, so a failed search still leaves them empty.
    w_.card->clear();
    clearMemberBoxes(w_.boxes, searched);
    if (!ui::guarded([&] { searchMembers(field, searched->text()); }))
        return;
    w_.hitsGrid->setList(&dataModule->searchHitsList);
    w_.hitsPanel->show();
}

void LookupPanel::hideHits()
{
    w_.hitsPanel->hide();
}

void LookupPanel::clearMember()
{
    w_.card->clear();
    clearMemberBoxes(w_.boxes);
}

std::optional<FoundMember> LookupPanel::showStoredMember(const LoadedCard &loaded)
{
    std::optional<FoundMember> member;
    if (!ui::guarded([&] { member = readMember(loaded.card); }))
        return std::nullopt;
    // The card must still belong to the same holder; a card now held by another key counts as gone
    // and empties the boxes.
    if (member && member->key == loaded.holder) {
        fillMemberBoxes(w_.boxes, *member);
        return member;
    }
    clearMember();
    return std::nullopt;
}
