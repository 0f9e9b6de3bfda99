#include "discovery/check/UpdateCheck.h"

#include "config/ConfigDatabase.h"
#include "config/Inventory.h"
#include "config/LoadedSettings.h"
#include "config/Parameters.h"
#include "discovery/UpdateFileReader.h"
#include "discovery/UpdateFileSize.h"
#include "discovery/WindowState.h"
#include "discovery/check/InventoryReport.h"
#include "discovery/check/UpdateCheckView.h"
#include "logging/RunLog.h"
#include "platform/BuildVersion.h"
#include "platform/Clock.h"
#include "platform/SettingsStore.h"
#include "platform/http/HttpClient.h"
#include "support/DateTime.h"
#include "support/LocalProgInfo.h"
#include "support/SimpleVersion.h"
#include "support/UpdateOffer.h"

#include <QCryptographicHash>
#include <QVariantMap>

#include <algorithm>
#include <optional>
#include <utility>

namespace vz {

namespace {

// The raw 32 bytes, used only to compare files with one another and not for display.
QByteArray digest(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

} // namespace

UpdateCheck::UpdateCheck(UpdateOffer& offer, const LoadedSettings& loaded, WindowState& window, UpdateCheckView& view,
    RunLog& log, ConfigDatabase& dm, SettingsStore& settings, const Clock& clock, RegionalSettings regional,
    ClientFactory newClient, QList<QByteArray> trustedKeys, RemoteLogSender sendRemoteLog, TrustRules trustRules)
    : m_offer(offer)
    , m_loaded(loaded)
    , m_window(window)
    , m_view(view)
    , m_log(log)
    , m_dm(dm)
    , m_settings(settings)
    , m_clock(clock)
    , m_regional(std::move(regional))
    , m_newClient(std::move(newClient))
    , m_trust(std::move(trustedKeys), settings, clock, std::move(trustRules))
    , m_sendRemoteLog(std::move(sendRemoteLog))
    , m_fetcher(m_newClient)
{
    QObject::connect(&m_fetcher, &DescriptionFetcher::fetched, &m_fetcher, [this](const FetchedDescription& result) {
        fetched(result);
        m_view.checkFinished();
    });
}

QString UpdateCheck::besideLocation(const QString& location, const QString& suffix)
{
    const QString trimmed = location.trimmed();
    qsizetype end = trimmed.size();
    for (const QChar stop : {QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = trimmed.indexOf(stop);
        if (at >= 0 && at < end) {
            end = at;
        }
    }
    return trimmed.left(end) + suffix + trimmed.mid(end);
}

QString UpdateCheck::signatureLocation(const QString& location)
{
    return besideLocation(location, QStringLiteral(".sig"));
}

QString UpdateCheck::keyListLocation(const QString& location)
{
    return besideLocation(location, QStringLiteral(".keys"));
}

void UpdateCheck::CheckForUpdates()
{
    if (m_fetcher.busy()) {
        return;
    }
    if (m_retryAt.isValid()) {
        const qint64 left = m_clock.now().secsTo(m_retryAt);
        // A clock moved back by hand must not stretch the pause.
        if (left > 0 && left <= RetryPauseSecs) {
            return;
        }
        m_retryAt = {};
    }
    if (m_serverPauseUntil.isValid()) {
        const qint64 left = m_clock.now().secsTo(m_serverPauseUntil);
        if (left > 0 && left <= MaxServerPauseSecs && m_pausedLocation == m_loaded.UpdFileLocation) {
            return;
        }
        m_serverPauseUntil = {};
    }
    m_log.AddLogEntry(QStringLiteral("Internet konekcija aktivna"), TLogKind::lkInfo);
    m_window.fProcessingUpdFile = true;
    if (m_loaded.UpdFileLocation.trimmed().isEmpty()) {
        m_view.ShowStageError(true, QStringLiteral("Nije definisana putanja do podataka za ažuriranje"));
        m_view.setStartEnabled(false);
        m_view.checkFinished();
        return;
    }

    DescriptionRequest request;
    request.location = m_loaded.UpdFileLocation;
    // Validators of another location (the settings changed it) mean nothing here.
    if (m_validatorsFor == m_loaded.UpdFileLocation) {
        request.conditions = m_validators;
        request.signatureConditions = m_signatureValidators;
    } else {
        forgetValidators();
    }
    request.withSignature = m_trust.enabled();
    request.signatureLocation = signatureLocation(m_loaded.UpdFileLocation);
    request.withKeyList = m_trust.usesKeyList();
    request.keyListLocation = keyListLocation(m_loaded.UpdFileLocation);
    if (m_keyList.location == m_loaded.UpdFileLocation) {
        request.keyListConditions = m_keyList.validators;
    } else {
        m_keyList = {};
    }
    if (!m_fetcher.start(request)) {
        // Stopped: the program is closing and no result will come.
        m_window.fProcessingUpdFile = false;
    }
}

void UpdateCheck::stop()
{
    m_fetcher.stop();
}

void UpdateCheck::fetched(const FetchedDescription& result)
{
    using Outcome = FetchedDescription::Outcome;
    offerKeyList(result);
    switch (result.outcome) {
    case Outcome::TooLarge:
        // Refused like a file that cannot be read: no use fetching it again.
        forgetValidators();
        refuseUpdateFile(QByteArrayLiteral("too large"), result.error);
        return;
    case Outcome::Failed:
        noteServerPause(result);
        downloadFailed(result.error, result.tooSlow);
        return;
    case Outcome::Empty:
        forgetValidators();
        failedReading(QByteArrayLiteral("empty"),
            QStringLiteral("Server nije poslao podatke za ažuriranje (prazan odgovor ili bez dužine)."));
        continueInterruptedRun();
        return;
    case Outcome::NotModified: {
        if (m_validatorsFor.isEmpty()) {
            downloadFailed(QStringLiteral("Server je odgovorio 304 bez uslovnog zahteva."));
            return;
        }
        if (result.signatureFailed) {
            noteServerPause(result);
            downloadFailed(result.error, result.tooSlow);
            return;
        }
        // The same file as last time: it ends as that reading ended, under
        // the signature now published (a renewed one is taken at once).
        const QString location = m_validatorsFor;
        const HttpRequest validators = m_validators;
        const QByteArray bytes = m_lastBytes;
        const bool sameSignature = !m_trust.enabled() || result.signatureNotModified;
        const FetchedEnvelope envelope = sameSignature ? m_lastEnvelope : result.envelope;
        const HttpRequest signatureValidators = sameSignature ? m_signatureValidators : signatureValidatorsOf(result);
        forgetValidators();
        if (received(bytes, envelope, result.serverDate)) {
            keepValidators(location, validators, bytes, envelope, signatureValidators);
        }
        return;
    }
    case Outcome::Received:
        forgetValidators();
        if (result.signatureFailed) {
            noteServerPause(result);
            downloadFailed(result.error, result.tooSlow);
            return;
        }
        if (received(result.bytes, result.envelope, result.serverDate)
            && (!result.etag.isEmpty() || !result.lastModified.isEmpty())) {
            HttpRequest validators;
            validators.ifNoneMatch = result.etag;
            validators.ifModifiedSince = result.lastModified;
            keepValidators(
                m_loaded.UpdFileLocation, validators, result.bytes, result.envelope, signatureValidatorsOf(result));
        }
        return;
    }
}

void UpdateCheck::offerKeyList(const FetchedDescription& result)
{
    m_offeredKeyList = {};
    if (!m_trust.usesKeyList()) {
        return;
    }
    if (!result.keyListNotModified) {
        m_offeredKeyList.location = m_loaded.UpdFileLocation;
        m_offeredKeyList.validators.ifNoneMatch = result.keyListEtag;
        m_offeredKeyList.validators.ifModifiedSince = result.keyListLastModified;
        m_offeredKeyList.list = result.keyList;
    } else if (m_keyList.location == m_loaded.UpdFileLocation) {
        m_offeredKeyList = m_keyList;
    } else {
        m_offeredKeyList.list.unavailable = QStringLiteral("server je odgovorio 304 bez uslovnog zahteva");
    }
}

HttpRequest UpdateCheck::signatureValidatorsOf(const FetchedDescription& result)
{
    HttpRequest validators;
    validators.ifNoneMatch = result.signatureEtag;
    validators.ifModifiedSince = result.signatureLastModified;
    return validators;
}

bool UpdateCheck::received(const QByteArray& bytes, const FetchedEnvelope& envelope, const QDateTime& serverDate)
{
    m_slowReported = false;
    m_lastFailureLogged.clear();
    const bool trusted = m_trust.enabled();
    if (trusted && !signatureAccepted(envelope, bytes, serverDate)) {
        return false;
    }
    if (!readUpdateData(bytes, trusted)) {
        return false;
    }
    const bool settled = !m_offer.ImaNovaVerzija && m_loggedFailure.isEmpty();
    continueInterruptedRun();
    return settled;
}

void UpdateCheck::keepValidators(const QString& location, const HttpRequest& validators, const QByteArray& bytes,
    const FetchedEnvelope& envelope, const HttpRequest& signatureValidators)
{
    m_validatorsFor = location;
    m_validators = validators;
    m_signatureValidators = signatureValidators;
    m_lastBytes = bytes;
    m_lastEnvelope = envelope;
}

void UpdateCheck::forgetValidators()
{
    m_validatorsFor.clear();
    m_validators = {};
    m_signatureValidators = {};
    m_lastBytes.clear();
    m_lastEnvelope = {};
}

void UpdateCheck::noteServerPause(const FetchedDescription& result)
{
    if (result.status != 429 && result.status != 503) {
        return;
    }
    const QDateTime now = m_clock.now();
    const std::optional<qint64> seconds = HttpClient::retryAfterSeconds(result.retryAfter, now);
    if (!seconds || *seconds <= 0) {
        return;
    }
    m_serverPauseUntil = now.addSecs(std::min<qint64>(*seconds, MaxServerPauseSecs));
    m_pausedLocation = m_loaded.UpdFileLocation;
    // Said once for the pause; the checks it holds back say nothing.
    m_log.AddLogEntry(QStringLiteral("Server za ažuriranje traži pauzu (HTTP %1); sledeća provera u %2.")
                          .arg(result.status)
                          .arg(m_serverPauseUntil.toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))),
        TLogKind::lkInfo);
}

void UpdateCheck::downloadFailed(const QString& reason, bool tooSlow)
{
    // A trickling server is said once until a check succeeds again; the
    // next check comes at the next tick, as after any failed download.
    if (tooSlow && !std::exchange(m_slowReported, true)) {
        m_log.AddLogEntry(
            QStringLiteral("Greška u preuzimanju podataka za ažuriranje: %1").arg(reason), TLogKind::lkError);
        sendRemote(QStringLiteral("Update description download too slow: %1").arg(reason));
    }
    // Every other failure once while it stays the same, not at every tick.
    if (!tooSlow && reason != std::exchange(m_lastFailureLogged, reason)) {
        m_log.AddLogEntry(
            QStringLiteral("Greška u preuzimanju podataka za ažuriranje: %1").arg(reason), TLogKind::lkError);
    }
    m_view.ShowStageError(true, QStringLiteral("Greška u preuzimanju podataka za ažuriranje. ") + reason);
    m_view.setStartEnabled(false);
    m_window.fProcessingUpdFile = false;
}

bool UpdateCheck::signatureAccepted(
    const FetchedEnvelope& envelope, const QByteArray& description, const QDateTime& serverDate)
{
    const EnvelopeVerdict verdict
        = m_trust.check(envelope, description, serverDate, m_loaded.UpdFileLocation, m_offeredKeyList.list);
    // Only an accepted list is asked for conditionally: a refused one is fetched whole again.
    m_keyList = verdict.keyListVersion > 0 ? m_offeredKeyList : KeptKeyList {};
    if (verdict.accepted()) {
        noteApproachingExpiry(verdict);
        if (verdict.keyListVersion > 0
            && std::exchange(m_loggedKeyList, verdict.keyListVersion) != verdict.keyListVersion) {
            m_log.AddLogEntry(
                QStringLiteral("Lista ključeva za potpis je prihvaćena (verzija %1).").arg(verdict.keyListVersion),
                TLogKind::lkOk);
        }
        const QByteArray acceptance = verdict.keyId + ' ' + QByteArray::number(verdict.serial);
        if (acceptance != m_loggedAcceptance) {
            m_loggedAcceptance = acceptance;
            m_log.AddLogEntry(
                QStringLiteral("Potpis opisa ažuriranja je ispravan (ključ %1, serijski broj %2, važi do %3).")
                    .arg(QString::fromLatin1(verdict.keyId))
                    .arg(verdict.serial)
                    .arg(SignedEnvelope::expiresText(verdict.expires)),
                TLogKind::lkOk);
        }
        return true;
    }
    m_loggedAcceptance.clear();
    QByteArray fileKey = digest(description) + digest(envelope.bytes) + verdict.reason.toUtf8();
    if (verdict.check == EnvelopeCheck::Expired || verdict.check == EnvelopeCheck::ClockBehind) {
        fileKey = QByteArrayLiteral("signature expired");
        // Once per start: a forgotten publication must not flood the logs.
        if (std::exchange(m_expiryReported, true)) {
            m_loggedFailure = fileKey;
        }
    }
    refuseUpdateFile(fileKey, verdict.reason,
        QStringLiteral("Update description refused (%1): %2")
            .arg(QLatin1String(EnvelopeVerdict::checkName(verdict.check)), verdict.reason));
    return false;
}

void UpdateCheck::noteApproachingExpiry(const EnvelopeVerdict& verdict)
{
    const QDateTime now = m_clock.now();
    if (verdict.keyListVersion > 0 && now.secsTo(verdict.keyListExpires) < KeyListNoticeSecs
        && std::exchange(m_keyListNoticeDay, now.date()) != now.date()) {
        const QString expires = SignedEnvelope::expiresText(verdict.keyListExpires);
        m_log.AddLogEntry(
            QStringLiteral("Lista ključeva za potpis uskoro ističe (verzija %1, važi do %2); izdavač treba da objavi "
                           "novu.")
                .arg(verdict.keyListVersion)
                .arg(expires),
            TLogKind::lkInfo);
        sendRemote(
            QStringLiteral("Update key list expires soon: %1 (version %2)").arg(expires).arg(verdict.keyListVersion));
    }
    if (now.secsTo(verdict.expires) >= ExpiryNoticeSecs) {
        return;
    }
    // Once a day, so the publisher hears of it before installations refuse.
    const QDate today = now.date();
    if (m_expiryNoticeDay == today) {
        return;
    }
    m_expiryNoticeDay = today;
    const QString expires = SignedEnvelope::expiresText(verdict.expires);
    m_log.AddLogEntry(QStringLiteral("Potpis opisa ažuriranja uskoro ističe (važi do %1, ključ %2, serijski broj %3); "
                                     "izdavač treba da ga obnovi.")
                          .arg(expires, QString::fromLatin1(verdict.keyId))
                          .arg(verdict.serial),
        TLogKind::lkInfo);
    sendRemote(QStringLiteral("Update description signature expires soon: %1 (key %2, serial %3)")
                   .arg(expires, QString::fromLatin1(verdict.keyId))
                   .arg(verdict.serial));
}

void UpdateCheck::sendRemote(const QString& text)
{
    if (!m_sendRemoteLog || text.isEmpty()) {
        return;
    }
    try {
        m_sendRemoteLog(text);
    } catch (const std::exception&) {
        // The run log has it; a report that cannot go changes nothing.
    }
}

void UpdateCheck::failedReading(const QByteArray& fileKey, const QString& reason, const QString& remoteText)
{
    if (fileKey != m_loggedFailure) {
        m_loggedFailure = fileKey;
        m_log.AddLogEntry(QStringLiteral("Greška u obradi podataka za ažuriranje: %1 Nova provera za %2 minuta.")
                              .arg(reason, QString::number(RetryPauseSecs / 60)),
            TLogKind::lkError);
        sendRemote(remoteText);
    }
    m_retryAt = m_clock.now().addSecs(RetryPauseSecs);
    m_window.fProcessingUpdFile = false;
}

bool UpdateCheck::readUpdateData(const QByteArray& bytes, bool signedFile)
{
    try {
        m_view.ShowStageError(false, QString());
        const Inventory inventory(m_dm, m_regional);
        UpdateFileReader reader(m_offer, m_loaded, inventory, m_regional);
        reader.setSigned(signedFile);
        reader.setCustomerId(customerId());
        if (!reader.parseUpdateData(bytes)) {
            refuseUpdateFile(digest(bytes) + reader.lastError().toUtf8(), reader.lastError());
            return false;
        }
        m_loggedFailure.clear();
        reportInventory();
        // Said once per distinct file, not at every tick.
        const QByteArray skipsKey = reader.skippedSections().isEmpty() ? QByteArray() : digest(bytes);
        if (skipsKey != m_loggedSkips) {
            m_loggedSkips = skipsKey;
            for (const QString& skipped : reader.skippedSections()) {
                m_log.AddLogEntry(skipped, TLogKind::lkError);
            }
        }
        const QByteArray heldKey = reader.heldBack().isEmpty() ? QByteArray() : digest(bytes);
        if (heldKey != m_loggedHeldBack) {
            m_loggedHeldBack = heldKey;
            for (const QString& held : reader.heldBack()) {
                m_log.AddLogEntry(held, TLogKind::lkInfo);
            }
        }
        m_view.showCheckState(checkState());
        if (m_offer.ImaNovaVerzija) {
            ShowUpdateNotice();
            m_view.setStartEnabled(true);
            if (m_view.trayIconVisible()) {
                m_view.showTrayBalloon(QStringLiteral("Nova verzija je dostupna"));
            }
            InsertWebMessage(QStringLiteral("Nova verzija je dostupna."));
            reportOffers(digest(bytes));
        } else {
            m_window.fProcessingUpdFile = false;
        }
        return true;
    } catch (const std::exception& error) {
        // The notice is best effort; the check stays pending as it got, and says why.
        m_log.AddLogEntry(
            QStringLiteral("Greška u obradi podataka za ažuriranje: %1").arg(QString::fromUtf8(error.what())),
            TLogKind::lkError);
    }
    return false;
}

QString UpdateCheck::customerId()
{
    try {
        return readCustomerIdFrom(m_dm);
    } catch (const std::exception&) {
        // Without the identification every section with a share reads as for an empty one.
        return {};
    }
}

void UpdateCheck::reportOffers(const QByteArray& fileKey)
{
    if (!m_sendRemoteLog || fileKey == m_reportedOffers) {
        return;
    }
    m_reportedOffers = fileKey;
    for (const auto& record : m_offer.UpdProgInfoList) {
        try {
            m_sendRemoteLog(QStringLiteral("New version: offered modulid: %1, version: %2")
                                .arg(QString::number(record->Modul), SimpleVersionToStr(record->Version)));
        } catch (const std::exception&) {
            // Best effort, as every report.
        }
    }
}

void UpdateCheck::reportInventory()
{
    if (!m_sendRemoteLog) {
        return;
    }
    const QString text = InventoryReport(m_settings, m_clock, m_dailyInventory)
                             .due(QString::fromLatin1(buildVersion()), m_offer.LocalProgInfoList);
    if (text.isEmpty()) {
        return;
    }
    try {
        m_sendRemoteLog(text);
    } catch (const std::exception&) {
        // Best effort; tomorrow's goes as usual.
    }
}

void UpdateCheck::refuseUpdateFile(const QByteArray& fileKey, const QString& reason, const QString& remoteText)
{
    QString text = QStringLiteral("Greška u obradi podataka za ažuriranje");
    if (!reason.isEmpty()) {
        text += QStringLiteral(". ") + reason;
    }
    m_view.ShowStageError(true, text);
    m_view.setStartEnabled(false);
    // What was taken before the failure is of no use: Start stays off.
    m_offer.clearUpdateRecords();
    failedReading(fileKey, reason, remoteText);
}

void UpdateCheck::continueInterruptedRun()
{
    if (!m_view.startEnabled() || !m_settings.readBool(SettingName::UpdateContinue, false)) {
        return;
    }
    try {
        m_settings.writeBool(SettingName::UpdateContinue, false);
    } catch (const SettingsError&) {
        // Carrying on matters more than the flag; a stale flag only repeats
        // the start without the dialog once more.
    }
    m_window.bStartDelay = true;
    m_view.btnStartClick();
}

void UpdateCheck::ShowUpdateNotice()
{
    QString notice;
    for (const auto& record : m_offer.UpdProgInfoList) {
        const QString name = GetModuleDisplayName(m_offer.LocalProgInfoList, record->Modul);
        if (name.isEmpty()) {
            continue;
        }
        const QString newVersion = SimpleVersionToStr(record->Version);
        const QString oldVersion = SimpleVersionToStr(record->OldVersion);
        const QString oldDate = m_regional.formatDate(qDateTimeFromDateTime(record->OldDate).date());
        m_view.addUpdateListRow(name, newVersion);
        notice += QStringLiteral("%1: %2 (%3) => %4\r\n").arg(name, oldVersion, oldDate, newVersion);
    }
    if (!notice.trimmed().isEmpty()) {
        m_view.showInfoImage(QStringLiteral("Nove verzije|") + notice + QStringLiteral("\r\n\r\n|0"), notice);
    }
    m_view.repaintUpdateList();
}

TCheckState UpdateCheck::checkState() const
{
    // A version, or the date where the comparison is by date.
    const auto shown = [this](TSimpleVersion version, TDateTime date) {
        if (m_loaded.CheckType != 0 && IsDateSet(date)) {
            return m_regional.formatDate(qDateTimeFromDateTime(date).date());
        }
        return SimpleVersionToStr(version);
    };
    TCheckState result;
    result.checkedAt = m_clock.now();
    for (const TLocalProgInfo& local : m_offer.LocalProgInfoList) {
        const QString name = GetModuleDisplayName(m_offer.LocalProgInfoList, local.Modul);
        if (!name.isEmpty()) {
            result.installed.append({name, shown(local.Version, local.FileDate)});
        }
    }
    for (const auto& record : m_offer.UpdProgInfoList) {
        TOfferLine line;
        line.Modul = record->Modul;
        line.name = GetModuleDisplayName(m_offer.LocalProgInfoList, record->Modul);
        if (line.name.isEmpty()) {
            line.name = QStringLiteral("Modul %1").arg(record->Modul);
        }
        line.installed = shown(record->OldVersion, record->OldDate);
        line.offered = shown(record->Version, record->Date);
        line.size = record->size;
        line.notes = record->notes;
        line.notesUrl = record->notesUrl;
        line.notesSha256 = record->notesSha256;
        result.offers.append(line);
    }
    return result;
}

void UpdateCheck::InsertWebMessage(const QString& text)
{
    if (text.trimmed().isEmpty()) {
        return;
    }
    try {
        m_dm.recordWebMessage(m_clock.now(), text);
    } catch (const std::exception&) {
        // A missing message row must not disturb the check.
    }
}

} // namespace vz
