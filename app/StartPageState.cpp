/*
 * Fills the start page's summary line and tree from one check result, then fetches release notes
 * files on a worker thread and adds each text under its offer as it arrives. The worker touches no
 * widget: it posts each result to the application object, whose thread updates the tree. Two marks
 * decide whether a late result still counts: the alive flag, cleared on destruction, and the
 * generation number, raised by each show(). The destructor and show() must therefore run on the
 * window's thread.
 */
#include "app/StartPageState.h"

#include "discovery/ReleaseNotes.h"
#include "logging/progress/TransferFigures.h"
#include "support/RegionalSettings.h"

#include <QCoreApplication>
#include <QLabel>
#include <QThread>
#include <QTreeWidget>

namespace vz {

namespace {

constexpr int ModuleRole = Qt::UserRole + 1;

QTreeWidgetItem* notesItem(QTreeWidgetItem* offer, const QString& text)
{
    auto* item = new QTreeWidgetItem(offer, QStringList {text});
    // Spanning takes effect only on an item already in a tree, which is why the item is created
    // with its parent.
    item->setFirstColumnSpanned(true);
    item->setToolTip(0, text);
    return item;
}

} // namespace

StartPageState::StartPageState(
    QLabel* summary, QTreeWidget* list, const RegionalSettings& regional, ClientFactory newClient, QObject* parent)
    : QObject(parent)
    , m_summary(summary)
    , m_list(list)
    , m_regional(regional)
    , m_newClient(std::move(newClient))
{
}

StartPageState::~StartPageState()
{
    // A fetch still under way ends by itself; what it finds goes nowhere.
    *m_alive = false;
}

QString StartPageState::sizeText(qint64 size)
{
    // A negative size means none was given; 0 still gets a text.
    return size < 0 ? QString() : TransferFigures::bytesText(size);
}

QString StartPageState::summaryText(const TCheckState& state, const RegionalSettings& regional)
{
    const QString checked = regional.formatDateTime(state.checkedAt);
    if (state.offers.isEmpty()) {
        return QStringLiteral("Sistem je ažuran. Poslednja provera: %1").arg(checked);
    }
    return QStringLiteral("Dostupne su nove verzije (%1). Poslednja provera: %2").arg(state.offers.size()).arg(checked);
}

void StartPageState::show(const TCheckState& state)
{
    // Makes fetches started earlier stale. If 2 files of generation 1 are still on their way, the
    // pending count restarts at 0 here, and notesArrived() drops their results without touching
    // the new count.
    ++m_generation;
    m_fetching = 0;
    m_summary->setText(summaryText(state, m_regional));
    m_summary->setAccessibleDescription(m_summary->text());
    m_list->clear();
    // clear() has deleted the group item, and without offers no new one is made, so the old
    // pointer must not stay.
    m_offersGroup = nullptr;

    struct NotesFile {
        qint32 module;
        QString url;
        QString sha256;
    };
    QList<NotesFile> files;
    if (!state.offers.isEmpty()) {
        m_offersGroup = new QTreeWidgetItem(m_list, QStringList {QStringLiteral("Nove verzije")});
        m_offersGroup->setFirstColumnSpanned(true);
        for (const TOfferLine& offer : state.offers) {
            auto* item = new QTreeWidgetItem(m_offersGroup,
                QStringList {
                    offer.name, offer.installed + QStringLiteral(" → ") + offer.offered, sizeText(offer.size)});
            item->setData(0, ModuleRole, offer.Modul);
            if (!offer.notes.isEmpty()) {
                notesItem(item, offer.notes);
            }
            if (!offer.notesUrl.isEmpty()) {
                files.append({offer.Modul, offer.notesUrl, offer.notesSha256});
            }
        }
    }
    auto* installed = new QTreeWidgetItem(m_list, QStringList {QStringLiteral("Instalirano")});
    installed->setFirstColumnSpanned(true);
    for (const TInstalledLine& line : state.installed) {
        new QTreeWidgetItem(installed, QStringList {line.name, line.version});
    }
    m_list->expandAll();

    if (files.isEmpty() || !m_newClient) {
        return;
    }
    const int generation = m_generation;
    m_fetching = int(files.size());
    // Never waited for: a slow server keeps only this thread.
    QThread* worker = QThread::create([this, alive = m_alive, files, generation, newClient = m_newClient] {
        const std::unique_ptr<HttpClient> http = newClient();
        for (const NotesFile& file : files) {
            QString error;
            const std::optional<QString> text = fetchReleaseNotes(*http, file.url, file.sha256, error);
            // A failed fetch becomes a text as well, so the reader sees the reason and the file
            // still counts as arrived.
            const QString shown = text ? *text : QStringLiteral("Beleške o izmenama nisu dostupne: ") + error;
            // The context is qApp, not this, because this object may be gone by now; the captured
            // pointer is used only after the flag has been read.
            QMetaObject::invokeMethod(
                qApp,
                [this, alive, generation, module = file.module, shown] {
                    if (*alive) {
                        notesArrived(generation, module, shown);
                    }
                },
                Qt::QueuedConnection);
        }
    });
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void StartPageState::notesArrived(int generation, qint32 module, const QString& text)
{
    if (generation != m_generation || !m_offersGroup) {
        return; // a newer check has replaced the list
    }
    // Counted down before the search, so a module without a row does not stay pending.
    --m_fetching;
    for (int i = 0; i < m_offersGroup->childCount(); ++i) {
        QTreeWidgetItem* offer = m_offersGroup->child(i);
        if (offer->data(0, ModuleRole).toInt() == module) {
            offer->setExpanded(true);
            notesItem(offer, text)->setExpanded(true);
            return;
        }
    }
}

} // namespace vz
