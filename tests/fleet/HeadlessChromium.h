#pragma once

#include <QString>
#include <QTemporaryDir>

namespace vz::test {

// Debian's chromium, headless, with a fresh profile per instance and nothing
// that reaches out on its own (no first-run, sync, component updates, QUIC or
// background networking). It is pointed at loopback pages only.
class HeadlessChromium {
public:
    HeadlessChromium();

    static bool available();
    // The page's DOM after loading, as chromium serialises it; empty on failure.
    QString dumpDom(const QString& url);
    bool screenshot(const QString& url, const QString& pngPath, int width, int height);
    const QString& error() const { return m_error; }

private:
    QString run(const QStringList& arguments);
    QTemporaryDir m_profile;
    QString m_error;
};

} // namespace vz::test
