#pragma once

#include "run/supportpack/SupportPackage.h"

#include <QObject>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QWidget;

namespace vz {

class RunLog;
struct MainWindowWidgets;

// The end page's two actions for the user and support: the run log of this
// run as text on the clipboard, and one archive with the logs, the version
// and the settings, saved where the user picks. The archive is written off
// the window's thread; what happened is said on the page.
class EndPageActions final : public QObject {
    Q_OBJECT

public:
    // `content` gathers what goes into the archive at the moment it is made.
    EndPageActions(QWidget* window, const MainWindowWidgets& ui, const RunLog& log,
        std::function<SupportPackageContent()> content);
    ~EndPageActions() override;

    void btnKopirajIzvestajClick();
    // Asks for the place (a dialog that does not block) and then saves.
    void btnSacuvajZaPodrskuClick();
    // Writes the archive to `path` on a thread of its own.
    void saveTo(const QString& path);
    bool saving() const { return m_saving; }

    static QString copiedText() { return QStringLiteral("Izveštaj je kopiran u klipbord."); }
    static QString savedText(const QString& path)
    {
        return QStringLiteral("Arhiva za podršku je sačuvana: %1").arg(path);
    }

private:
    void saved(const QString& path, const QString& error);

    QWidget* m_window;
    QLabel* m_status;
    QPushButton* m_save;
    const RunLog& m_log;
    std::function<SupportPackageContent()> m_content;
    bool m_saving = false;
    QThread* m_worker = nullptr;
};

} // namespace vz
