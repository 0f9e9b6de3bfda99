#pragma once

#include <QIODevice>
#include <QString>

namespace vz {

// Passes writes on to `target` up to `limit` bytes in all and fails the one
// that would go beyond, which breaks a transfer off there: endless data never
// reaches the disk or the memory.
class CappedWriter final : public QIODevice {
public:
    // `overflowText` becomes the error text of the failed write.
    CappedWriter(QIODevice& target, qint64 limit, QString overflowText);
    bool overflowed() const { return m_overflowed; }
    qint64 written() const { return m_written; }
    // Counts again from nothing with a new limit: the target was emptied.
    void resetLimit(qint64 limit)
    {
        m_limit = limit;
        m_written = 0;
    }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 length) override;

private:
    QIODevice& m_target;
    qint64 m_limit;
    QString m_overflowText;
    qint64 m_written = 0;
    bool m_overflowed = false;
};

} // namespace vz
