#pragma once

// Key filters that keep edit boxes to numbers.

#include <QObject>
#include <QString>

class QWidget;

namespace ui {

// Keeps typed characters to digits (and the point) in an edit box. Each
// character is judged by its GBK bytes, as the old program did with each
// byte it was sent: a byte from 32 up to 254 that is not a digit discards
// the character, so letters, blanks, signs, the comma and Chinese text are
// dropped while control characters (Backspace, Enter, Ctrl shortcuts) pass.
// Pasted text is not filtered.
class NumericKeyFilter : public QObject {
    Q_OBJECT

public:
    enum class Kind { Digits, Decimal };

    explicit NumericKeyFilter(Kind kind, QObject *parent = nullptr);

    Kind kind() const { return kind_; }
    void setKind(Kind kind) { kind_ = kind; }

    // `text` with the characters this kind discards taken out.
    static QString filtered(Kind kind, const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Kind kind_;
};

// Filters what is typed into a line edit, a combo box or a date/spin box.
// A second call on the same box changes the kind.
void installNumericFilter(QWidget *box, NumericKeyFilter::Kind kind);

}
