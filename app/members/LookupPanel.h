#pragma once

// The lookup part of the windows that work on one member: the card box, the
// member boxes, the four search boxes with their buttons and the hits panel.
// The windows differ only in data: the lookup variants, which boxes they
// have, and what they do once a lookup loaded a member or none.

#include "members/CardLookup.h"

#include <QObject>

#include <array>
#include <functional>

class DataGrid;
class QAbstractButton;
class QLineEdit;
class QWidget;

class LookupPanel : public QObject {
    Q_OBJECT
public:
    struct Widgets {
        QLineEdit *card = nullptr;
        MemberBoxes boxes;
        // Beside the name, ID number, phone and mobile boxes, in SearchField order.
        std::array<QAbstractButton *, 4> searchButtons{};
        DataGrid *hitsGrid = nullptr;
        QWidget *hitsPanel = nullptr;
        QAbstractButton *hideHitsButton = nullptr;
    };

    struct Behaviour {
        LookupVariant enter;       // Enter in the card box
        LookupVariant doubleClick; // a double-click on a hit
        // The member boxes show the member; the card box holds its number.
        std::function<void(const FoundMember &)> loaded = {};
        // A lookup refused the card or failed: no member was loaded.
        std::function<void()> refused = {};
        // A search starts: the window lets go of its member before the
        // card and member boxes are emptied.
        std::function<void()> searching = {};
        // Where the focus goes after Enter in the card box loaded a member.
        QWidget *focusAfterEnter = nullptr;
    };

    // The widgets of a lookup window's form: every window names them alike.
    template <class Form>
    static Widgets widgetsOf(const Form *ui)
    {
        return {ui->cardEdit,
                memberBoxesOf(ui),
                {ui->searchNameButton, ui->searchIdNumberButton, ui->searchPhoneButton, ui->searchMobileButton},
                ui->hitsGrid,
                ui->hitsPanel,
                ui->hideHitsButton};
    }

    // Connects the widgets (Enter in the card box, a double-click on a hit,
    // the search buttons and Enter in their boxes, the hide button) and
    // hides the hits. The panel belongs to `window`.
    LookupPanel(QWidget *window, const Widgets &widgets, Behaviour behaviour);

    const MemberBoxes &boxes() const { return w_.boxes; }

    // Enter in the card box: looks the typed number up.
    void lookUpCard();
    // A double-click on a hit: looks its card up; when it is found the card
    // box receives the member's number. The hits are hidden afterwards
    // unless the lookup refused a replaced card, so another can be picked.
    void lookUpHit();
    // Empties the card box and every member box but the searched one, lists
    // the members whose field contains the searched box's text and shows the
    // hits. A failed search is reported and leaves the hits as they were.
    void search(SearchField field);
    void hideHits();
    // Empties the card box and the member boxes.
    void clearMember();
    // After a save was refused: the member boxes show the member loaded as
    // stored now, or are emptied with the card box when that member no
    // longer holds the card. Returns the member shown; none when it is gone
    // or could not be read (reported), and the window then lets go of it.
    std::optional<FoundMember> showStoredMember(const LoadedCard &loaded);

    // The card number of the current hit; empty when there is none.
    static QString currentHitCard();

private:
    void load(const FoundMember &member);
    void refuse();
    // The box a search reads: the name, ID number, phone or mobile box.
    QLineEdit *searchBox(SearchField field) const;

    Widgets w_;
    Behaviour b_;
};
