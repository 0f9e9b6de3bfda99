#pragma once

#include "discovery/check/CheckState.h"
#include "platform/http/HttpClient.h"

#include <QObject>

#include <functional>
#include <memory>

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace vz {

class RegionalSettings;

// The start page's state at a glance: "up to date" with the time of the last
// check, or how many new versions there are; the offered modules (installed
// and offered version, size, what changed) and the installed ones, in a list
// the keyboard reaches. Release notes files are fetched off the window's
// thread and shown when they arrive.
class StartPageState final : public QObject {
    Q_OBJECT

public:
    using ClientFactory = std::function<std::unique_ptr<HttpClient>()>;

    StartPageState(QLabel* summary, QTreeWidget* list, const RegionalSettings& regional, ClientFactory newClient,
        QObject* parent = nullptr);
    ~StartPageState() override;

    void show(const TCheckState& state);

    // The summary line of a state.
    static QString summaryText(const TCheckState& state, const RegionalSettings& regional);
    // "48,0 MB" for a Size; empty when none was given.
    static QString sizeText(qint64 size);

    // Notes files of the last state not yet shown.
    int notesPending() const { return m_fetching; }

private:
    void notesArrived(int generation, qint32 module, const QString& text);

    QLabel* m_summary;
    QTreeWidget* m_list;
    const RegionalSettings& m_regional;
    ClientFactory m_newClient;
    QTreeWidgetItem* m_offersGroup = nullptr;
    int m_generation = 0;
    int m_fetching = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true); // read on the window's thread only
};

} // namespace vz
