#pragma once

#include "discovery/TrustPolicy.h"
#include "discovery/check/CheckState.h"
#include "discovery/check/DescriptionFetch.h"
#include "support/RegionalSettings.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace vz {

class Clock;
class HttpClient;
class RunLog;
class SettingsStore;
class ConfigDatabase;
class UpdateCheckView;
struct LoadedSettings;
struct UpdateOffer;
struct WindowState;

// The update check: fetches and reads the update description file, tells
// the user about new versions and records the news in CONFIG.
class UpdateCheck {
public:
    using ClientFactory = std::function<std::unique_ptr<HttpClient>()>;
    // A report to the web log; best effort.
    using RemoteLogSender = std::function<void(const QString&)>;

    // trustedKeys: the installation's public keys (32 raw bytes each); with
    // any, a description is read only with a valid signature beside it.
    // Reads into `offer`; a check on its way and the start without the
    // dialog are noted in `window`.
    UpdateCheck(UpdateOffer& offer, const LoadedSettings& loaded, WindowState& window, UpdateCheckView& view,
        RunLog& log, ConfigDatabase& dm, SettingsStore& settings, const Clock& clock, RegionalSettings regional,
        ClientFactory newClient, QList<QByteArray> trustedKeys = {}, RemoteLogSender sendRemoteLog = {},
        TrustRules trustRules = {});

    // Where the signature of the description at `location` is published:
    // the same address with ".sig" after the file name.
    static QString signatureLocation(const QString& location);
    // Where the key list of the description at `location` is published:
    // the same address with ".keys" after the file name.
    static QString keyListLocation(const QString& location);

    // A description that cannot be used (unreadable, empty) is fetched again
    // only after this pause, so one bad publication never silences the
    // updater and never makes it hammer the server.
    static constexpr int RetryPauseSecs = 5 * 60;

    // The longest pause a server's Retry-After can impose.
    static constexpr int MaxServerPauseSecs = 60 * 60;

    // A signature that expires sooner than this is announced once a day.
    static constexpr int ExpiryNoticeSecs = 3 * 24 * 60 * 60;
    // A key list sooner than this: a new one needs the root key, kept offline.
    static constexpr int KeyListNoticeSecs = 14 * 24 * 60 * 60;

    // Starts a check; the download runs on a thread of its own and the rest
    // follows on this thread when it is over. Does nothing while a check is
    // outstanding.
    void CheckForUpdates();
    bool checkOutstanding() const { return m_fetcher.busy(); }
    // Ends a check in progress without its continuation; the program is closing.
    void stop();
    void ShowUpdateNotice();
    // The start page's state at a glance after a reading: installed and offered modules.
    TCheckState checkState() const;
    // Never raises; an empty text inserts nothing.
    void InsertWebMessage(const QString& text);
    // With the installation's consent: a daily inventory report after a check that read the description.
    void setDailyInventory(bool consented) { m_dailyInventory = consented; }

private:
    void fetched(const FetchedDescription& result);
    // The description as read in full, or the one a 304 answer stands for.
    // True when it was read and offered nothing new: a later 304 may stand for it.
    bool received(const QByteArray& bytes, const FetchedEnvelope& envelope, const QDateTime& serverDate);
    // The key list an answer stands for: the one it brought, or the one
    // accepted before when the list answered 304.
    void offerKeyList(const FetchedDescription& result);
    void keepValidators(const QString& location, const HttpRequest& validators, const QByteArray& bytes,
        const FetchedEnvelope& envelope, const HttpRequest& signatureValidators);
    static HttpRequest signatureValidatorsOf(const FetchedDescription& result);
    void noteApproachingExpiry(const EnvelopeVerdict& verdict);
    // A report to the web log, best effort.
    void sendRemote(const QString& text);
    // A 429 or 503 with Retry-After: no request to that server until then.
    void noteServerPause(const FetchedDescription& result);
    void forgetValidators();
    // False when the description may not be read; the refusal is then said.
    bool signatureAccepted(const FetchedEnvelope& envelope, const QByteArray& description, const QDateTime& serverDate);
    static QString besideLocation(const QString& location, const QString& suffix);
    // True when the file was read without a failure.
    bool readUpdateData(const QByteArray& bytes, bool signedFile);
    // `remoteText`: also reported to the web log, as often as it is logged.
    void refuseUpdateFile(const QByteArray& fileKey, const QString& reason, const QString& remoteText = {});
    void continueInterruptedRun();
    QString customerId();
    // Tells the web log once per description which releases it offers here.
    void reportOffers(const QByteArray& fileKey);
    void reportInventory();
    // Logs the failure unless it is the one logged last time (the same file
    // fetched again), and lets the next check come after the pause.
    void failedReading(const QByteArray& fileKey, const QString& reason, const QString& remoteText = {});
    void downloadFailed(const QString& reason, bool tooSlow = false);

    UpdateOffer& m_offer;
    const LoadedSettings& m_loaded;
    WindowState& m_window;
    UpdateCheckView& m_view;
    RunLog& m_log;
    ConfigDatabase& m_dm;
    SettingsStore& m_settings;
    const Clock& m_clock;
    const RegionalSettings m_regional;
    ClientFactory m_newClient;
    TrustPolicy m_trust;
    RemoteLogSender m_sendRemoteLog;
    DescriptionFetcher m_fetcher;
    QDateTime m_retryAt;
    QDateTime m_serverPauseUntil;
    QString m_pausedLocation;
    // The last description read in full that offered nothing new, with the
    // validators it came with: a 304 answer stands for it.
    QString m_validatorsFor; // the location they belong to; empty: none kept
    HttpRequest m_validators;
    HttpRequest m_signatureValidators;
    QByteArray m_lastBytes;
    FetchedEnvelope m_lastEnvelope;
    // A key list with the validators it came with: the one last accepted
    // (a 304 stands for it) and the one the check in progress judges.
    struct KeptKeyList {
        QString location; // empty: none
        HttpRequest validators;
        FetchedEnvelope list;
    };
    KeptKeyList m_keyList;
    KeptKeyList m_offeredKeyList;
    QByteArray m_loggedFailure;
    QByteArray m_loggedAcceptance; // the key and serial last logged as accepted
    qint64 m_loggedKeyList = 0; // the key list version last logged as accepted
    QByteArray m_loggedSkips; // the file whose left-out sections were logged last
    QByteArray m_loggedHeldBack; // the file whose held-back releases were logged last
    QByteArray m_reportedOffers; // the file whose offers went to the web log last
    bool m_dailyInventory = false;
    bool m_expiryReported = false; // an expired signature is reported once per start
    bool m_slowReported = false; // a too slow download was logged; cleared by a reading
    QString m_lastFailureLogged; // the last download failure logged; cleared by a reading
    QDate m_expiryNoticeDay; // the day the approaching expiry was last announced
    QDate m_keyListNoticeDay; // the same for the key list
};

} // namespace vz
