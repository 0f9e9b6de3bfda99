/*
 * Collects the main window's widgets and timers by object name and gives tests ways to wait on the
 * window. controlsOf() fills one struct through find(), which throws at the first name that
 * doesn't match exactly one object. The two waiting functions run the event loop of the window's
 * own thread, while onWindowThread() is the way in from another thread. The pointers handed out
 * belong to the window and must not be used after it is gone.
 */
#include "common/gui/MainWindowControls.h"

#include "app/CircularProgress.h"
#include "app/RunLogGrid.h"
#include "app/TfrmVazaZezaduz.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidget>

#include <stdexcept>
#include <string>

namespace vz {

namespace {

// Searches the whole tree below the window, not just its direct children. The type counts as well
// as the name: a control of the right name but another class than the slot's T is not found, and
// the message then reads "0 objects named ...", as it does for a missing one.
template <typename T>
void find(const QWidget& window, T*& slot, const char* name)
{
    const QList<T*> found = window.findChildren<T*>(QString::fromLatin1(name));
    if (found.size() != 1) {
        throw std::logic_error(std::string("main window: ") + std::to_string(found.size()) + " objects named " + name);
    }
    slot = found.first();
}

} // namespace

MainWindowControls controlsOf(const QWidget& window)
{
    MainWindowControls c;
    find(window, c.shaderTop, "ShaderTop");
    find(window, c.shaderBottom, "ShaderBottom");
    find(window, c.shaderLeft, "ShaderLeft");
    find(window, c.shaderRight, "ShaderRight");
    find(window, c.pnlTitle, "pnlTitle");
    find(window, c.lblTitle, "lblTitle");
    find(window, c.pnlLeft, "pnlLeft");
    find(window, c.advShape1, "AdvShape1");
    find(window, c.lblAkcije, "lblAkcije");
    find(window, c.lblAction1, "lblAction1");
    find(window, c.lblAction2, "lblAction2");
    find(window, c.lblAction3, "lblAction3");
    find(window, c.lblAction4, "lblAction4");
    find(window, c.lblAction5, "lblAction5");
    find(window, c.lblActionPointer, "lblActionPointer");
    find(window, c.pnlInternet, "pnlInternet");
    find(window, c.lblInternet, "lblInternet");
    find(window, c.indInternetStatus, "indInternetStatus");
    find(window, c.pnlRight, "pnlRight");
    find(window, c.AdvShape2, "AdvShape2");
    find(window, c.PageCtrl, "PageCtrl");
    find(window, c.tabStart, "tabStart");
    find(window, c.tabDownload, "tabDownload");
    find(window, c.tabEnd, "tabEnd");
    find(window, c.lblStartHeading, "lblStartHeading");
    find(window, c.lblNapomena, "lblNapomena");
    find(window, c.btnStart, "btnStart");
    find(window, c.cbShutDown, "cbShutDown");
    find(window, c.imgStop1, "imgStop1");
    find(window, c.lblStartError, "lblStartError");
    find(window, c.HTMLabel2, "HTMLabel2");
    find(window, c.HTMLabel3, "HTMLabel3");
    find(window, c.imgInfo, "imgInfo");
    find(window, c.lblDownloadHeading, "lblDownloadHeading");
    find(window, c.lvUpdProgData, "lvUpdProgData");
    find(window, c.imgStop2, "imgStop2");
    find(window, c.lblProveraError, "lblProveraError");
    find(window, c.AdvCircularProgress1, "AdvCircularProgress1");
    find(window, c.PageLog, "PageLog");
    find(window, c.tabLog, "tabLog");
    find(window, c.tabUpdater, "tabUpdater");
    find(window, c.tabListografLog, "tabListografLog");
    find(window, c.lblLog, "lblLog");
    find(window, c.asgLog, "asgLog");
    find(window, c.btnKopirajIzvestaj, "btnKopirajIzvestaj");
    find(window, c.btnSacuvajZaPodrsku, "btnSacuvajZaPodrsku");
    find(window, c.lblEndAction, "lblEndAction");
    find(window, c.pnlClient, "pnlClient");
    find(window, c.lblDownloadFigures, "lblDownloadFigures");
    find(window, c.lblCheckState, "lblCheckState");
    find(window, c.lvStanje, "lvStanje");
    find(window, c.lblUpdaterLog, "lblUpdaterLog");
    find(window, c.lblUpdaterLogFile, "lblUpdaterLogFile");
    find(window, c.updaterLogArea, "updaterLogArea");
    find(window, c.Label1, "Label1");
    find(window, c.lblListografLog, "lblListografLog");
    find(window, c.lblListografLogFile, "lblListografLogFile");
    find(window, c.Memo1, "Memo1");
    find(window, c.AdvToolButton1, "AdvToolButton1");
    find(window, c.AdvToolButton2, "AdvToolButton2");
    find(window, c.AdvToolButton3, "AdvToolButton3");
    find(window, c.AdvToolButton4, "AdvToolButton4");
    find(window, c.AdvToolButton5, "AdvToolButton5");
    find(window, c.AdvToolButton6, "AdvToolButton6");
    find(window, c.Image2, "Image2");
    find(window, c.btnPodesavanja, "btnPodesavanja");
    find(window, c.btnIzlaz, "btnIzlaz");
    // The timers are plain QObjects, not widgets; findChildren() reaches them in the same way
    // because they are in the window's object tree.
    find(window, c.sleepTimer, "sleepTimer");
    find(window, c.checkNetTimer, "checkNetTimer");
    find(window, c.StartTimer, "StartTimer");
    return c;
}

namespace test {

bool waitForRun(TfrmVazaZezaduz& window, int timeoutMs)
{
    // The condition is tested before any waiting, so a window without a run gives true at once.
    // Events are processed between the tests, which lets results queued for the window arrive.
    return QTest::qWaitFor([&window] { return !window.runInProgress(); }, timeoutMs);
}

bool tickConnectivity(TfrmVazaZezaduz& window, int timeoutMs)
{
    // Looked up before the tick, so a missing control throws before anything has been started. The
    // lookup goes through controlsOf() and so needs each of its names, not just this timer's.
    QTimer* timer = controlsOf(window).checkNetTimer;
    // Called directly, so the test doesn't have to sit through the timer's interval.
    window.checkNetTimerTimer();
    return QTest::qWaitFor([timer] { return timer->isActive(); }, timeoutMs);
}

void onWindowThread(const std::function<void()>& job)
{
    QCoreApplication* app = QCoreApplication::instance();
    // A blocking queued call to the thread one is already on would wait for itself for good, hence
    // the direct call. The application object must exist, as it is used without a check.
    if (QThread::currentThread() == app->thread()) {
        job();
        return;
    }
    // Returns after the job has run, so the job may refer to the caller's local variables. The
    // application's thread must be serving its event loop meanwhile, or this waits without end.
    QMetaObject::invokeMethod(app, job, Qt::BlockingQueuedConnection);
}

} // namespace test

} // namespace vz
