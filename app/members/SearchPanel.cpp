#include "SearchPanel.h"

#include "data/DataModule.h"
#include "grid/DataGrid.h"
#include "ui/EnterKey.h"
#include "ui/ErrorReport.h"

#include <QAbstractButton>
#include <QLineEdit>

namespace searchpanel {

QString currentHitCard()
{
    const Query &hits = dataModule->searchHitsQuery;
    return hits.isActive() && !hits.eof() ? hits.field(QStringLiteral("会员卡号")).asString() : QString();
}

bool lookUpHit(const LookupVariant &variant, QLineEdit *cardBox, QWidget *panel, const std::function<void()> &load)
{
    bool loaded = false;
    bool keepHits = false;
    try {
        const QString card = currentHitCard();
        if (LookUpCard(card, variant)) {
            cardBox->setText(dataModule->ADOall.field(QStringLiteral("会员卡号")).asString());
            load();
            loaded = true;
        } else {
            keepHits = variant.formalLoss != LookupVariant::FormalLoss::None && isRetiredCard(card);
        }
    } catch (const std::exception &e) {
        ui::reportError(e);
    }
    if (!keepHits)
        panel->hide();
    return loaded;
}

bool search(QLineEdit *cardBox, const MemberBoxes &boxes, SearchField field, QLineEdit *searched, DataGrid *grid,
            QWidget *panel)
{
    cardBox->clear();
    clearMemberBoxes(boxes, searched);
    try {
        SearchMembers(field, searched->text());
    } catch (const std::exception &e) {
        ui::reportError(e);
        return false;
    }
    grid->setQuery(&dataModule->searchHitsQuery);
    panel->show();
    return true;
}

void enterClicks(std::initializer_list<std::pair<QLineEdit *, QAbstractButton *>> links)
{
    for (const auto &[box, button] : links)
        ui::onEnter(box, [button = button] { button->click(); });
}

}
