#pragma once

#include <QColor>
#include <QList>
#include <QPair>
#include <QPalette>
#include <QString>
#include <QStringView>
#include <optional>

namespace anchortrawler::shell {

// A visual style as stored in a VCLSTYLE resource: a header of "Key: value" lines (its declared Name
// and palette colours as "Role" or "Disabled.Role"), a blank line, then a Qt style sheet.
struct StyleDefinition {
    QString name;
    QList<QPair<QPalette::ColorRole, QColor>> colours;
    QList<QPair<QPalette::ColorRole, QColor>> disabledColours;
    QString styleSheet;

    // The Fusion palette with the style's colours over it.
    QPalette palette() const;
};

// Finds the program's styles among its VCLSTYLE resources and applies one to the application.
class TStyleManager {
public:
    // Applies the style whose declared name equals `name` without regard to case and returns true.
    // Otherwise returns false and, when `showError`, says so in a box with a Close button; the look
    // stays as it was.
    static bool TrySetStyle(QStringView name, bool showError);

    // The declared name of the style applied last; empty while none is.
    static QString activeStyleName();

    // Reads a style file; nothing when it is not one.
    static std::optional<StyleDefinition> parseStyle(const QByteArray &bytes);
};

} // namespace anchortrawler::shell
