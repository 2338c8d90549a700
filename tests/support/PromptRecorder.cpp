#include "PromptRecorder.h"

#include <QTest>

PromptRecorder::PromptRecorder()
{
    ui::setMessageHandler([this](const ui::MessageRequest &r) {
        asked_.append(r);
        if (!script_.isEmpty())
            return script_.takeFirst();
        return r.buttons == ui::Buttons::YesNo ? ui::Answer::Yes : ui::Answer::Ok;
    });
}

PromptRecorder::~PromptRecorder()
{
    ui::setMessageHandler({});
}

namespace ui {
bool operator==(const ui::MessageRequest &a, const ui::MessageRequest &b)
{
    return a.text == b.text && a.title == b.title && a.icon == b.icon && a.buttons == b.buttons;
}

char *toString(const ui::MessageRequest &r)
{
    return QTest::toString(QStringLiteral("{\"%1\", \"%2\", icon %3, buttons %4, reason \"%5\"}")
                               .arg(r.text, r.title)
                               .arg(static_cast<int>(r.icon))
                               .arg(static_cast<int>(r.buttons))
                               .arg(r.reason));
}
}
