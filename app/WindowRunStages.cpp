#include "app/WindowRunStages.h"

#include "app/TfrmVazaZezaduz.h"
#include "app/logviewers/LogViewers.h"
#include "app/progress/TreeDownloadProgressView.h"
#include "logging/RunLog.h"
#include "logging/progress/DownloadProgressDisplay.h"
#include "platform/ipc/ResultMessageThread.h"
#include "run/RunState.h"
#include "run/controller/QueuedRunView.h"
#include "run/external/ExternalUpdaters.h"
#include "run/install/InstallView.h"
#include "run/install/Installer.h"
#include "run/systemcheck/SystemChecker.h"

#include <QThread>
#include <QTreeWidget>

#include <atomic>
#include <optional>

namespace vz {

namespace {

// The update list's progress display as the run's thread drives it: each
// change queued to the window's thread; the row count taken when the run starts.
class QueuedDownloadProgressView final : public DownloadProgressView {
public:
    QueuedDownloadProgressView(DownloadProgressView& target, QObject* context)
        : m_target(target)
        , m_post(context)
    {
    }
    void snapshot() { m_rows = m_target.rowCount(); }

    int rowCount() const override { return m_rows.load(); }
    void showBar(int row, int percent) override
    {
        m_post([this, row, percent] { m_target.showBar(row, percent); });
    }
    void hideBar(int row) override
    {
        m_post([this, row] { m_target.hideBar(row); });
    }
    void setStatus(int row, const QString& text) override
    {
        m_post([this, row, text] { m_target.setStatus(row, text); });
    }
    void showFigures(int row, const QString& text) override
    {
        m_post([this, row, text] { m_target.showFigures(row, text); });
    }

private:
    DownloadProgressView& m_target;
    ThreadPost m_post;
    std::atomic<int> m_rows {0};
};

class WindowRunStages final : public RunStages, private InstallView {
public:
    WindowRunStages(TfrmVazaZezaduz& window, const MainWindowWidgets& controls)
        : m_window(window)
        , m_updateList(controls.lvUpdProgData)
        , m_platform(window.services().platform)
        , m_post(&window)
        , m_treeView(controls.lvUpdProgData, controls.lblDownloadFigures)
        , m_progressView(m_treeView, &window)
        , m_external(window.settings(), *window.runLog(), window.dataModule(), *m_platform.launcher,
              [&window](int stage) { window.ReportStage(stage); })
        , m_results(m_platform.resultSocketName,
              [this](int message, int code) { m_external.handleResultMessage(message, code); })
    {
        LogViewerWidgets widgets;
        widgets.updaterLogArea = controls.updaterLogArea;
        widgets.lblUpdaterLogFile = controls.lblUpdaterLogFile;
        widgets.Label1 = controls.Label1;
        widgets.lblListografLogFile = controls.lblListografLogFile;
        widgets.Memo1 = controls.Memo1;
        m_viewers = new LogViewers(window.settings(), widgets, &window);
    }

    void prepareRun() override
    {
        m_captions.clear();
        for (int row = 0; row < m_updateList->topLevelItemCount(); ++row) {
            m_captions << m_updateList->topLevelItem(row)->text(0);
        }
        m_progressView.snapshot();
    }

    void SystemCheck(RunState& state) override
    {
        SystemChecker checker(state, *m_window.runLog(), *m_platform.services, *m_platform.processes,
            m_window.services().program.filePath, [](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); });
        checker.SystemCheck();
    }

    bool InstallUpdates(RunState& state) override
    {
        m_progress.emplace(state.DownloadListIndex, m_progressView);
        Installer installer(
            state, *m_window.runLog(), m_window.dataModule(), m_window.services().settings, *this,
            m_platform.newHttpClient, [this](const QString& text) { m_window.SendRemoteLog(text); },
            InstallOptions {QString(), m_window.services().install.requireDigest, m_window.services().program.filePath,
                m_window.services().program.packageManaged(), &m_refusedSelfOffer});
        return installer.InstallUpdates();
    }

    bool RunExternalUpdaters() override
    {
        // The socket is taken only for the updaters' time, so whichever
        // instance holds the run lock can hear them, never an idle one.
        if (!m_results.listen()) {
            m_window.runLog()->AddLogEntry(m_results.errorString(), TLogKind::lkError);
            m_window.runLog()->AddLogEntry(QStringLiteral("Programi za ažuriranje baza i izveštaja nisu pokrenuti: "
                                                          "njihovi rezultati ne bi mogli biti primljeni."),
                TLogKind::lkError);
            return false;
        }
        const bool result = m_external.RunExternalUpdaters();
        // Every result the updaters sent was answered before they ended, so
        // it has been handled by now.
        m_results.close();
        return result;
    }

    void forgetExternalResults() override { m_external.forgetResults(); }

    void ShowUpdaterLog() override
    {
        m_post([this] { m_viewers->ShowUpdaterLog(); });
    }
    void ShowListografLog() override
    {
        m_post([this] { m_viewers->ShowListografLog(); });
    }

private:
    void SetUpdateListStatus(int index, const QString& text) override
    {
        m_post([this, index, text] {
            if (QTreeWidgetItem* item = m_updateList->topLevelItem(index)) {
                item->setText(2, text);
            }
        });
    }
    QString updateListCaption(int index) const override { return m_captions.value(index); }
    HttpProgress downloadProgress() override { return m_progress->asHttpProgress(); }

    TfrmVazaZezaduz& m_window;
    QTreeWidget* m_updateList;
    const RunPlatform& m_platform;
    ThreadPost m_post;
    QStringList m_captions;
    QString m_refusedSelfOffer; // the run's, kept from run to run
    TreeDownloadProgressView m_treeView;
    QueuedDownloadProgressView m_progressView;
    std::optional<DownloadProgressDisplay> m_progress; // the current run's
    ExternalUpdaters m_external;
    ResultMessageThread m_results;
    LogViewers* m_viewers = nullptr;
};

} // namespace

// The caller owns the result, which keeps a reference to the window and must not be used after the
// window is gone.
std::unique_ptr<RunStages> makeWindowRunStages(TfrmVazaZezaduz& window, const MainWindowWidgets& controls)
{
    return std::make_unique<WindowRunStages>(window, controls);
}

} // namespace vz
