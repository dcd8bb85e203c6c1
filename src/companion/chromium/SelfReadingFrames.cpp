#include "companion/chromium/SelfReadingFrames.h"

#include <QJsonArray>

namespace anchortrawler::companion::chromium {

namespace {

bool isOpaque(const QString &origin) {
    return origin.isEmpty() || origin == QLatin1String("null") || origin == QLatin1String("://");
}

void collectFrames(const QJsonObject &node, const QString &parentOrigin, bool isRoot, QStringList &frames) {
    const QJsonObject frame = node.value(QStringLiteral("frame")).toObject();
    const QString origin = frame.value(QStringLiteral("securityOrigin")).toString();
    const QString id = frame.value(QStringLiteral("id")).toString();
    if (!id.isEmpty() && (isRoot || origin != parentOrigin || isOpaque(origin)))
        frames << id;
    for (const QJsonValue &child : node.value(QStringLiteral("childFrames")).toArray())
        collectFrames(child.toObject(), origin, false, frames);
}

} // namespace

QStringList framesThatMayReadThemselves(const QJsonObject &frameTree) {
    QStringList frames;
    collectFrames(frameTree, QString(), true, frames);
    return frames;
}

} // namespace anchortrawler::companion::chromium
