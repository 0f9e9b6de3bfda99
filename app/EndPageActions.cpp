/*
 * Copies the run log to the clipboard and saves a support archive on a worker thread, with the
 * outcome written to the status label. A save goes from the file dialog to saveTo, on to the
 * worker, and comes back to this object's thread through a queued call to saved. saveTo sets
 * m_saving and saved clears it, so a path picked in between is ignored.
 */
#include "app/EndPageActions.h"

#include "app/MainWindowLayout.h"
#include "logging/RunLog.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QThread>

namespace vz {

EndPageActions::EndPageActions(
    QWidget* window, const MainWindowWidgets& ui, const RunLog& log, std::function<SupportPackageContent()> content)
    : QObject(window)
    , m_window(window)
    , m_status(ui.lblEndAction)
    , m_save(ui.btnSacuvajZaPodrsku)
    , m_log(log)
    , m_content(std::move(content))
{
    connect(ui.btnKopirajIzvestaj, &QPushButton::clicked, this, &EndPageActions::btnKopirajIzvestajClick);
    connect(ui.btnSacuvajZaPodrsku, &QPushButton::clicked, this, &EndPageActions::btnSacuvajZaPodrskuClick);
}

EndPageActions::~EndPageActions()
{
    // The worker posts its result through this object, so it must have ended before the object
    // goes.
    if (m_worker) {
        // The archive in the making is finished, never left half-written.
        m_worker->wait();
        delete m_worker;
    }
}

void EndPageActions::btnKopirajIzvestajClick()
{
    QGuiApplication::clipboard()->setText(m_log.model().reportText());
    m_status->setText(copiedText());
}

void EndPageActions::btnSacuvajZaPodrskuClick()
{
    auto* dialog = new QFileDialog(
        m_window, QStringLiteral("Sačuvaj za podršku"), QDir::homePath(), QStringLiteral("ZIP arhiva (*.zip)"));
    dialog->setObjectName(QStringLiteral("dlgSacuvajZaPodrsku"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("zip"));
    dialog->selectFile(QStringLiteral("vazazezaduz-podrska-%1.zip")
                           .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH.mm.ss"))));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, &EndPageActions::saveTo);
    dialog->open();
}

void EndPageActions::saveTo(const QString& path)
{
    if (m_saving || path.isEmpty()) {
        return;
    }
    m_saving = true;
    m_save->setEnabled(false);
    m_status->setText(QStringLiteral("Arhiva za podršku se pravi..."));
    // The earlier worker has posted its result but may still be finishing, and deleting a QThread
    // that still runs ends the program.
    if (m_worker) {
        m_worker->wait();
        delete m_worker;
    }
    // m_content is called here in the capture, on the calling thread; the worker gets only the
    // finished content.
    m_worker = QThread::create([this, path, content = m_content()] {
        QString error;
        try {
            SupportPackage::write(path, content);
        } catch (const std::exception& failure) {
            error = QString::fromUtf8(failure.what());
        }
        QMetaObject::invokeMethod(
            this, [this, path, error] { saved(path, error); }, Qt::QueuedConnection);
    });
    m_worker->start();
}

void EndPageActions::saved(const QString& path, const QString& error)
{
    m_saving = false;
    m_save->setEnabled(true);
    m_status->setText(error.isEmpty() ? savedText(path) : error);
}

} // namespace vz
