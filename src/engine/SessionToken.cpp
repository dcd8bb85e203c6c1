#include "engine/SessionToken.h"

#include <QLatin1Char>
#include <QRandomGenerator>

namespace anchortrawler::engine {

QString randomSessionToken() {
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QString token;
    for (quint32 word : words)
        token += QStringLiteral("%1").arg(word, 8, 16, QLatin1Char('0'));
    return token;
}

} // namespace anchortrawler::engine
