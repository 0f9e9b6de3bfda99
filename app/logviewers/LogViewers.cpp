#include "app/logviewers/LogViewers.h"

#include "app/LineFeeds.h"
#include "app/logviewers/UpdaterLogGrid.h"
#include "logging/viewers/LogLocations.h"
#include "logging/viewers/LogText.h"
#include "logging/viewers/UpdaterLogLayout.h"

#include <QDebug>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QPlainTextEdit>

namespace vz {

LogViewers::LogViewers(const LoadedSettings& state, const LogViewerWidgets& widgets, QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_widgets(widgets)
{
    m_grid = new UpdaterLogGrid(m_widgets.updaterLogArea);
    if (m_widgets.updaterLogArea && m_widgets.updaterLogArea->layout()) {
        m_widgets.updaterLogArea->layout()->addWidget(m_grid);
        QWidget::setTabOrder(m_widgets.updaterLogArea, m_grid);
        m_grid->setAccessibleName(QStringLiteral("\"Zovarir\" izveštaj"));
        m_grid->setAccessibleDescription(
            QStringLiteral("Poslednji izveštaj programa za ažuriranje baza, po odeljcima"));
    }
    if (m_widgets.Label1) {
        m_widgets.Label1->raise(); // lies over the grid's middle
    }
}

void LogViewers::showNoUpdaterLog(const QString& path)
{
    // Rows of an earlier log must go, or they would stay visible around the label.
    m_grid->clearAll();
    m_widgets.lblUpdaterLogFile->setText(path);
    m_widgets.Label1->show();
    m_widgets.Label1->raise();
}

void LogViewers::ShowUpdaterLog()
{
    const QString path = LogLocations::newestLog(LogLocations::updaterLogFolder(m_state.UpdaterPath));
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        showNoUpdaterLog(QString());
        return;
    }
    m_widgets.lblUpdaterLogFile->setText(path);
    // Hidden on the assumption that reading succeeds; showNoUpdaterLog brings it back if not.
    m_widgets.Label1->hide();
    const UpdaterLogResult log = readUpdaterLog(path);
    if (!log.layout) {
        // The path stays, so the user can still find the file that would not show.
        qWarning().noquote() << "Updater log" << path << "not shown:" << log.error;
        showNoUpdaterLog(path);
        return;
    }
    m_grid->showLayout(*log.layout);
}

void LogViewers::showListografPath(const QString& path)
{
    QLabel* label = m_widgets.lblListografLogFile;
    label->setToolTip(path);
    const int width = label->contentsRect().width();
    // A long path loses its middle, so its start and the file name stay readable, and the tooltip
    // has it whole. A label without width yet gets the full path, as eliding to 0 would leave
    // nothing useful.
    label->setText(width > 0 ? label->fontMetrics().elidedText(path, Qt::ElideMiddle, width) : path);
}

void LogViewers::ShowListografLog()
{
    const QString path = LogLocations::newestLog(LogLocations::listografLogFolder(m_state.ListografPath));
    // An empty path means no log was found: nothing is read and no warning is written, but the
    // placeholder still appears.
    const LogTextResult log = path.isEmpty() ? LogTextResult {} : readLogText(path);
    showListografPath(path);
    if (!log.text) {
        if (!path.isEmpty()) {
            qWarning().noquote() << "Listograf log" << path << "not shown:" << log.error;
        }
        // The two line feeds move the placeholder down to the third line.
        m_widgets.Memo1->setPlainText(QStringLiteral("\n\n") + noDataText());
        return;
    }
    m_widgets.Memo1->setPlainText(withLineFeeds(*log.text));
}

void LogViewers::Skupiprikaz1Click()
{
    m_grid->Skupiprikaz1Click();
}

void LogViewers::ProsiriPrikaz1Click()
{
    m_grid->ProsiriPrikaz1Click();
}

} // namespace vz
