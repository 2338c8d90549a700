#pragma once

// What an operator reads: Chinese only.

#include <QString>

// Whether a text holds no Latin letter outside the names it quotes (“...”).
inline bool chineseOnly(const QString &text)
{
    bool quoted = false;
    for (const QChar c : text) {
        if (c == u'“')
            quoted = true;
        else if (c == u'”')
            quoted = false;
        else if (!quoted && c.isLetter() && c.unicode() < 0x80)
            return false;
    }
    return !text.isEmpty();
}
