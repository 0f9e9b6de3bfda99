#include "app/QtMessageBoxes.h"

#include <QMessageBox>

namespace vz {

void QtMessageBoxes::showError(const QString& text)
{
    QMessageBox::critical(m_parent, QStringLiteral("Greška"), text, QMessageBox::Ok);
}

void QtMessageBoxes::showInformation(const QString& text)
{
    QMessageBox::information(m_parent, QStringLiteral("Informacija"), text, QMessageBox::Ok);
}

} // namespace vz
