#include "app/QtMessageBoxes.h"

#include <QMessageBox>

#include <cstdio>

namespace vz {

namespace {

void openBox(
    QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text, std::function<void()> answered)
{
    auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box, [answered = std::move(answered)] {
        if (answered) {
            answered();
        }
    });
    box->open();
}

} // namespace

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

void QtMessageBoxes::askError(const QString& text, std::function<void()> answered)
{
    std::fprintf(stderr, "vazazezaduz: %s\n", text.toUtf8().constData());
    openBox(m_parent, QMessageBox::Critical, QStringLiteral("Greška"), text, std::move(answered));
}

void QtMessageBoxes::askInformation(const QString& text, std::function<void()> answered)
{
    openBox(m_parent, QMessageBox::Information, QStringLiteral("Informacija"), text, std::move(answered));
}

} // namespace vz
