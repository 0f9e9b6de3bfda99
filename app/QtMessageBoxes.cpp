/*
 * Queues message boxes and shows them through the event loop. ask appends to m_waiting and, when
 * no box is up, calls openNext, which opens the front box; its finished signal runs the caller's
 * answer and calls openNext again, until an empty queue releases the callbacks kept by
 * whenAnswered. The object must outlive an open box, because the finished handler uses it.
 */
#include "app/QtMessageBoxes.h"

#include <QMessageBox>

#include <cstdio>

namespace vz {

namespace {

void writeToSession(const QString& text)
{
    // Also where a session's programs write (the journal, ~/.xsession-errors):
    // an error nobody saw on the screen can still be read afterwards.
    std::fprintf(stderr, "vazazezaduz: %s\n", text.toUtf8().constData());
}

} // namespace

void QtMessageBoxes::askError(const QString& text, std::function<void()> answered)
{
    writeToSession(text);
    ask({true, text, std::move(answered)});
}

void QtMessageBoxes::askInformation(const QString& text, std::function<void()> answered)
{
    ask({false, text, std::move(answered)});
}

void QtMessageBoxes::whenAnswered(std::function<void()> then)
{
    if (!m_open && m_waiting.empty()) {
        then();
        return;
    }
    m_afterAll.push_back(std::move(then));
}

void QtMessageBoxes::showFinalError(const QString& text)
{
    writeToSession(text);
    QMessageBox::critical(nullptr, QStringLiteral("Greška"), text, QMessageBox::Ok);
}

void QtMessageBoxes::ask(Box box)
{
    m_waiting.push_back(std::move(box));
    if (!m_open) {
        openNext();
    }
}

void QtMessageBoxes::openNext()
{
    if (m_waiting.empty()) {
        m_open = false;
        std::deque<std::function<void()>> afterAll;
        // Swapped out first, so a callback that asks a box and calls whenAnswered cannot change
        // the list being walked.
        afterAll.swap(m_afterAll);
        for (const auto& then : afterAll) {
            then();
        }
        return;
    }
    Box next = std::move(m_waiting.front());
    m_waiting.pop_front();
    m_open = true;
    auto* box = new QMessageBox(next.error ? QMessageBox::Critical : QMessageBox::Information,
        next.error ? QStringLiteral("Greška") : QStringLiteral("Informacija"), next.text, QMessageBox::Ok, m_parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(box, &QMessageBox::finished, box, [this, answered = std::move(next.answered)] {
        if (answered) {
            // m_open is still true here, so a box asked from this callback joins the queue behind
            // those already waiting.
            answered();
        }
        openNext();
    });
    box->open();
}

} // namespace vz
