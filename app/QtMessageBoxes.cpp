#include "app/QtMessageBoxes.h"

#include <QMessageBox>

#include <cstdio>

namespace vz {

void QtMessageBoxes::showError(const QString& text)
{
    // Also where a session's programs write (the journal, ~/.xsession-errors):
    // an error nobody saw on the screen can still be read afterwards.
    std::fprintf(stderr, "vazazezaduz: %s\n", text.toUtf8().constData());
    QMessageBox::critical(m_parent, QStringLiteral("Greška"), text, QMessageBox::Ok);
}

void QtMessageBoxes::showInformation(const QString& text)
{
    QMessageBox::information(m_parent, QStringLiteral("Informacija"), text, QMessageBox::Ok);
}

} // namespace vz
