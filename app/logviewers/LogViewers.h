#pragma once

#include "config/LoadedSettings.h"

#include <QObject>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QWidget;

namespace vz {

class UpdaterLogGrid;

// The end page's controls the viewers fill; the main window owns them all.
struct LogViewerWidgets {
    QWidget* updaterLogArea = nullptr; // takes asgUpdaterLog into its layout
    QLabel* lblUpdaterLogFile = nullptr;
    QLabel* Label1 = nullptr; // "< Nema podataka za prikaz >" over the grid
    QLabel* lblListografLogFile = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
};

// The viewers of the two external programs' newest logs on the end page. Reads UpdaterPath and ListografPath from
// the state at each call. A log that is missing, cannot be read or is not in
// its format shows "< Nema podataka za prikaz >"; nothing here throws.
class LogViewers final : public QObject {
    Q_OBJECT

public:
    static QString noDataText() { return QStringLiteral("< Nema podataka za prikaz >"); }

    LogViewers(const LoadedSettings& state, const LogViewerWidgets& widgets, QObject* parent = nullptr);

    UpdaterLogGrid* asgUpdaterLog() const { return m_grid; }

    void ShowUpdaterLog();
    void ShowListografLog();
    void Skupiprikaz1Click();
    void ProsiriPrikaz1Click();

private:
    void showNoUpdaterLog(const QString& path);
    void showListografPath(const QString& path);

    const LoadedSettings& m_state;
    LogViewerWidgets m_widgets;
    UpdaterLogGrid* m_grid = nullptr;
};

} // namespace vz
