#pragma once

// The search panel of the lookup windows: the hit grid, its double-click and
// the search boxes with their buttons.

#include "members/CardLookup.h"

#include <functional>
#include <initializer_list>
#include <utility>

class DataGrid;
class QAbstractButton;
class QAbstractItemView;
class QLineEdit;
class QWidget;

namespace searchpanel {

// The card number of the current search hit; empty when there is none.
QString currentHitCard();

// A double-click on a hit: looks its card up with the variant; when it is
// found, the card box receives the member's number and `load` runs. The
// panel is hidden afterwards unless the lookup refused a replaced card, so
// another hit can be picked. Returns whether the member was loaded.
bool lookUpHit(const LookupVariant &variant, QLineEdit *cardBox, QWidget *panel, const std::function<void()> &load);

// Empties the card box and every member box but the searched one, lists the
// members whose field contains the searched box's text and shows the panel.
// A failed search is reported and leaves the panel as it was; returns
// whether the hits are shown.
bool search(QLineEdit *cardBox, const MemberBoxes &boxes, SearchField field, QLineEdit *searched, DataGrid *grid,
            QWidget *panel);

// Enter in each search box of a lookup form clicks the button beside it.
void enterClicks(std::initializer_list<std::pair<QLineEdit *, QAbstractButton *>> links);

template <class Form>
void connectSearchBoxes(const Form *ui)
{
    enterClicks({{ui->Edit3, ui->BitBtn5}, {ui->Edit4, ui->BitBtn6}, {ui->Edit5, ui->BitBtn7}, {ui->Edit6, ui->BitBtn8}});
}

}
