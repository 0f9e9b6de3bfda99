#pragma once

#include "platform/UniqueFd.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace vz::test {

// One journal entry as journald reads it: field name to value.
using JournalRecord = std::map<QByteArray, QByteArray>;

// The journal's side of the native protocol: the fields of one datagram.
JournalRecord parseNativeJournal(const QByteArray& datagram);

// A datagram socket of the test standing where the journal's would; any
// user may send to it.
class TestJournalSocket {
public:
    TestJournalSocket();
    ~TestJournalSocket();
    TestJournalSocket(const TestJournalSocket&) = delete;
    TestJournalSocket& operator=(const TestJournalSocket&) = delete;

    // Reads on a thread of its own from now on, as journald would, so that
    // a sender never finds the socket's queue full; drain() then gives what
    // was collected.
    void collect();

    // The next record, from the datagram or from the memory file passed with
    // it; waits up to 5 seconds.
    JournalRecord receive();
    // Every record that has arrived, without waiting.
    QList<JournalRecord> drain();

    QString path;
    bool bound = false;

private:
    // wait: 5 s, or none; nothing: the time-out already set.
    std::optional<JournalRecord> next(std::optional<bool> wait);

    QTemporaryDir m_dir;
    UniqueFd m_fd;
    std::thread m_reader;
    std::atomic<bool> m_stop {false};
    std::mutex m_mutex;
    QList<JournalRecord> m_collected;
};

} // namespace vz::test
