#include "KeyFilters.h"

#include "text/Gbk.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace ui {

namespace {

bool passes(NumericKeyFilter::Kind kind, const QString &character)
{
    const QByteArray bytes = gbk::toGbk(character);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 32 || b == 255 || (b >= '0' && b <= '9'))
            continue;
        if (kind == NumericKeyFilter::Kind::Decimal && b == '.')
            continue;
        return false;
    }
    return true;
}

void installOn(QObject *target, NumericKeyFilter::Kind kind)
{
    for (NumericKeyFilter *f : target->findChildren<NumericKeyFilter *>(Qt::FindDirectChildrenOnly)) {
        f->setKind(kind);
        return;
    }
    target->installEventFilter(new NumericKeyFilter(kind, target));
}

}

NumericKeyFilter::NumericKeyFilter(Kind kind, QObject *parent) : QObject(parent), kind_(kind) {}

QString NumericKeyFilter::filtered(Kind kind, const QString &text)
{
    QString kept;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString character = text.mid(i, n);
        if (passes(kind, character))
            kept += character;
        i += n;
    }
    return kept;
}

bool NumericKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Delete is a key, not a character, to the old program.
        if (key->text().isEmpty() || key->key() == Qt::Key_Delete
            || key->modifiers().testFlag(Qt::ControlModifier))
            return false;
        const QString kept = filtered(kind_, key->text());
        if (kept == key->text())
            return false;
        if (!kept.isEmpty()) {
            QKeyEvent rest(QEvent::KeyPress, 0, key->modifiers(), kept, key->isAutoRepeat());
            QCoreApplication::sendEvent(watched, &rest);
        }
        return true;
    }
    if (event->type() == QEvent::InputMethod) {
        auto *im = static_cast<QInputMethodEvent *>(event);
        const QString kept = filtered(kind_, im->commitString());
        if (kept != im->commitString())
            im->setCommitString(kept, im->replacementStart(), im->replacementLength());
    }
    return false;
}

void installNumericFilter(QWidget *box, NumericKeyFilter::Kind kind)
{
    if (!box)
        return;
    installOn(box, kind);
    // Composite boxes hand keys to their line edit directly; filtering it
    // too covers events sent to it.
    QLineEdit *inner = nullptr;
    if (auto *combo = qobject_cast<QComboBox *>(box))
        inner = combo->lineEdit();
    else if (qobject_cast<QAbstractSpinBox *>(box))
        inner = box->findChild<QLineEdit *>();
    if (inner)
        installOn(inner, kind);
}

}
