/*
 * Chooses the family from the fonts installed at the time of the call, so a QGuiApplication must
 * exist first.
 */
#include "app/ProgramFont.h"

#include <QFontDatabase>

namespace vz {

QFont programFont()
{
    QFont font = QFontDatabase::hasFamily(QStringLiteral("Tahoma"))
        ? QFont(QStringLiteral("Tahoma"))
        : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}

} // namespace vz
