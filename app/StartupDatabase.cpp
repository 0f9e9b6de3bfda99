/*
 * Connects to the database and reports the outcome through one of two callbacks. attempt() runs
 * first from open() and, for a resident instance, again from the single-shot timer after a
 * failure; a normal start ends at its first failure. The failure count and the last reported text
 * are kept between attempts.
 */
#include "app/StartupDatabase.h"

#include "app/TfrmVazaZezaduz.h"
#include "config/ConfigDatabase.h"
#include "config/DatabaseRetryPause.h"
#include "config/firebird/FbErrorText.h"
#include "platform/MessageBoxes.h"

namespace vz {

StartupDatabase::StartupDatabase(ConfigDatabase& dm, TfrmVazaZezaduz& window, MessageBoxes& messages, QObject* parent)
    : QObject(parent)
    , m_dm(dm)
    , m_window(window)
    , m_messages(messages)
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &StartupDatabase::attempt);
}

void StartupDatabase::open(bool resident, std::function<void()> opened, std::function<void()> failed)
{
    m_resident = resident;
    m_opened = std::move(opened);
    m_failed = std::move(failed);
    attempt();
}

void StartupDatabase::attempt()
{
    const ConnectionSettings settings = m_dm.connectionSettings();
    try {
        m_dm.connect();
    } catch (const FbError& error) {
        const QString text = QStringLiteral("Greška u pristupu CONFIG bazi '%1' na serveru '%2'.\r\n%3")
                                 .arg(settings.database, settings.server, fbErrorText(error));
        if (!m_resident) {
            m_messages.showError(text);
            m_failed();
            return;
        }
        ++m_failures;
        const int pause = databaseRetryPauseSeconds(m_failures);
        // Once per distinct failure, not at every attempt.
        if (text != m_lastReported) {
            // If 4 attempts in a row fail with the same text, one entry is written, the timer is
            // started 4 times, and the entry after a successful connection gives 4 as the count.
            m_lastReported = text;
            if (!m_window.writeRunLogEntry(text
                        + QStringLiteral("\r\nNovi pokušaj za %1 s, i dalje sa sve dužom pauzom (do 5 min).")
                              .arg(pause),
                    TLogKind::lkError)) {
                // A false result from the log ends start-up: the timer is not started again.
                m_failed();
                return;
            }
        }
        // The pause is in seconds and the timer takes milliseconds, so 30 becomes 30000.
        m_retry.start(pause * 1000);
        return;
    }
    if (m_failures > 0) {
        m_window.writeRunLogEntry(QStringLiteral("CONFIG baza '%1' je otvorena (neuspelih pokušaja pre toga: %2).")
                                      .arg(settings.database)
                                      .arg(m_failures),
            TLogKind::lkInfo);
    }
    m_opened();
}

} // namespace vz
