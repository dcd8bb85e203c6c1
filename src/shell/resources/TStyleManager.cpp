#include "shell/resources/TStyleManager.h"

#include "shell/desktop/ApplicationTitle.h"
#include "shell/desktop/MessageBoxes.h"
#include "shell/resources/ResourceLookup.h"

#include <QApplication>
#include <QMetaEnum>
#include <QStyle>
#include <QStyleFactory>

namespace anchortrawler::shell {

namespace {

const QString kStyleType = QStringLiteral("VCLSTYLE");

QString &activeName() {
    static QString name;
    return name;
}

std::optional<QPalette::ColorRole> roleNamed(QStringView name) {
    const QMetaEnum roles = QMetaEnum::fromType<QPalette::ColorRole>();
    bool known = false;
    const int value = roles.keyToValue(name.toLatin1().constData(), &known);
    if (!known || value < 0 || value >= QPalette::NColorRoles || value == QPalette::NoRole)
        return std::nullopt;
    return static_cast<QPalette::ColorRole>(value);
}

} // namespace

QPalette StyleDefinition::palette() const {
    QStyle *fusion = QStyleFactory::create(QStringLiteral("Fusion"));
    QPalette result = fusion ? fusion->standardPalette() : QPalette();
    delete fusion;
    for (const auto &[role, colour] : colours)
        result.setColor(QPalette::All, role, colour);
    for (const auto &[role, colour] : disabledColours)
        result.setColor(QPalette::Disabled, role, colour);
    return result;
}

std::optional<StyleDefinition> TStyleManager::parseStyle(const QByteArray &bytes) {
    const QString text = QString::fromUtf8(bytes);
    StyleDefinition style;
    qsizetype position = 0;
    while (position < text.size()) {
        qsizetype lineEnd = text.indexOf(QLatin1Char('\n'), position);
        if (lineEnd < 0)
            lineEnd = text.size();
        const QString line = text.mid(position, lineEnd - position).trimmed();
        position = lineEnd + 1;
        if (line.isEmpty())
            break; // the style sheet follows
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            return std::nullopt;
        const QString key = line.left(colon).trimmed();
        const QString value = line.mid(colon + 1).trimmed();
        if (key == QLatin1String("Name")) {
            style.name = value;
            continue;
        }
        const bool disabled = key.startsWith(QLatin1String("Disabled."));
        const auto role = roleNamed(disabled ? QStringView(key).mid(9) : QStringView(key));
        const QColor colour = QColor::fromString(value);
        if (!role || !colour.isValid())
            return std::nullopt;
        (disabled ? style.disabledColours : style.colours).append({*role, colour});
    }
    if (style.name.isEmpty())
        return std::nullopt;
    style.styleSheet = position < text.size() ? text.mid(position) : QString();
    return style;
}

bool TStyleManager::TrySetStyle(QStringView name, bool showError) {
    std::optional<StyleDefinition> found;
    const QStringList stored = resourceNames(kStyleType);
    for (const QString &resource : stored) {
        auto style = parseStyle(findResource(kStyleType, resource));
        if (style && QStringView(style->name).compare(name, Qt::CaseInsensitive) == 0) {
            found = std::move(style);
            break;
        }
    }

    auto *application = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!found || !application) {
        if (showError) {
            showMessageBox(nullptr, {QMessageBox::Critical, applicationTitle(),
                                     QStringLiteral("Style '%1' not found").arg(name), QMessageBox::Close});
        }
        return false;
    }

    QApplication::setStyle(QStringLiteral("Fusion"));
    QApplication::setPalette(found->palette());
    application->setStyleSheet(found->styleSheet);
    activeName() = found->name;
    return true;
}

QString TStyleManager::activeStyleName() {
    return activeName();
}

} // namespace anchortrawler::shell
