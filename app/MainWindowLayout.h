#pragma once

class QCheckBox;
class QColor;
class QString;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class QWidget;

namespace vz {

class CircularProgress;
class RunLogGrid;

namespace MainWindowGeometry {
constexpr int ClientWidth = 701;
constexpr int ClientHeight = 570;
constexpr int ActionTop = 103;
constexpr int ActionStep = 34;
} // namespace MainWindowGeometry

// The main window's controls. Each has an object name equal to its member
// name, by which tests and style rules find it.
struct MainWindowWidgets {
    QWidget* pnlClient = nullptr; // the client area, ClientWidth x ClientHeight
    QWidget* shaderTop = nullptr;
    QWidget* shaderBottom = nullptr;
    QWidget* shaderLeft = nullptr;
    QWidget* shaderRight = nullptr;
    QWidget* pnlTitle = nullptr;
    QLabel* lblTitle = nullptr;
    QWidget* pnlLeft = nullptr;
    QWidget* advShape1 = nullptr;
    QLabel* lblAkcije = nullptr;
    QLabel* lblAction1 = nullptr;
    QLabel* lblAction2 = nullptr;
    QLabel* lblAction3 = nullptr;
    QLabel* lblAction4 = nullptr;
    QLabel* lblAction5 = nullptr;
    QLabel* lblActionPointer = nullptr;
    QWidget* pnlInternet = nullptr;
    QLabel* lblInternet = nullptr;
    QLabel* indInternetStatus = nullptr;
    QWidget* pnlRight = nullptr;
    QWidget* AdvShape2 = nullptr;
    QStackedWidget* PageCtrl = nullptr;
    QWidget* tabStart = nullptr;
    QWidget* tabDownload = nullptr;
    QWidget* tabEnd = nullptr;
    QLabel* lblStartHeading = nullptr;
    QLabel* lblNapomena = nullptr;
    QPushButton* btnStart = nullptr;
    QCheckBox* cbShutDown = nullptr;
    QLabel* imgStop1 = nullptr;
    QLabel* lblStartError = nullptr;
    QLabel* HTMLabel2 = nullptr;
    QLabel* HTMLabel3 = nullptr;
    QLabel* imgInfo = nullptr;
    QLabel* lblCheckState = nullptr; // up to date and when last checked, or how many new versions
    QTreeWidget* lvStanje = nullptr; // offered modules (installed -> offered, size, what changed) and installed ones
    QLabel* lblDownloadHeading = nullptr;
    QTreeWidget* lvUpdProgData = nullptr;
    QLabel* lblDownloadFigures = nullptr; // bytes, speed and time left of the current download
    QLabel* imgStop2 = nullptr;
    QLabel* lblProveraError = nullptr;
    CircularProgress* AdvCircularProgress1 = nullptr;
    QStackedWidget* PageLog = nullptr;
    QWidget* tabLog = nullptr;
    QWidget* tabUpdater = nullptr;
    QWidget* tabListografLog = nullptr;
    QLabel* lblLog = nullptr;
    RunLogGrid* asgLog = nullptr;
    QPushButton* btnKopirajIzvestaj = nullptr; // the run log as text to the clipboard
    QPushButton* btnSacuvajZaPodrsku = nullptr; // one archive of the logs and settings for support
    QLabel* lblEndAction = nullptr; // what the two did
    QLabel* lblUpdaterLog = nullptr;
    QLabel* lblUpdaterLogFile = nullptr;
    // Where the database updater's log grid goes (its layout takes the grid).
    QWidget* updaterLogArea = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* lblListografLog = nullptr;
    QLabel* lblListografLogFile = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QToolButton* AdvToolButton1 = nullptr;
    QToolButton* AdvToolButton2 = nullptr;
    QToolButton* AdvToolButton3 = nullptr;
    QToolButton* AdvToolButton4 = nullptr;
    QToolButton* AdvToolButton5 = nullptr;
    QToolButton* AdvToolButton6 = nullptr;
    QPushButton* Image2 = nullptr;
    QPushButton* btnPodesavanja = nullptr;
    QPushButton* btnIzlaz = nullptr;
};

// Builds the controls into the window, gives the window its size, font and
// look, and hands back the pointers; the window owns the widgets.
MainWindowWidgets buildMainWindowLayout(QWidget* window);

// The countdown label's style with its text colour.
QString countdownStyle(const QColor& text);

} // namespace vz
