/*
 * Installs the entries of an update offer one by one. InstallUpdates() takes the program's own
 * entry first, since success there means a restart, and then the others in list order through
 * installEntry(). An entry is rebuilt from a patch or downloaded whole, checked, and then either
 * unpacked as a package or swapped in for the old file. The outcome steers the loop: Failed goes
 * on to the next entry, BrokenOff ends the run. m_state carries the current row and the failures,
 * and m_selfRefused carries a version refusal from selfVersionAccepted() back to installNewSelf().
 */
#include "run/install/Installer.h"

#include "config/ConfigDatabase.h"
#include "config/Parameters.h"
#include "logging/RunLog.h"
#include "platform/SettingsStore.h"
#include "run/RunState.h"
#include "run/RunText.h"
#include "run/install/ArchiveFuncs.h"
#include "run/install/InstallFiles.h"
#include "run/install/PatchFile.h"
#include "support/FileVersion.h"
#include "support/LocalProgInfo.h"

#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <utility>

namespace vz {

namespace {

const QString StatusError = QStringLiteral("Greška");
// A patch offer without DeltaSize still cannot take more than this.
constexpr qint64 MaxPatchBytes = qint64(1) << 30;

// These two modules come as archives to unpack, so no patch is tried for them. Every other module
// is a single file that replaces the installed one.
bool isPackage(qint32 module)
{
    return module == ModuleId::ConfigDatabase || module == ModuleId::BusinessDatabase;
}

} // namespace

// `options` is read for tempFolder and then moved into m_options. Members are initialised in the
// order of their declaration, so m_downloader has to stay declared before m_options.
Installer::Installer(RunState& state, RunLog& log, ConfigDatabase& dm, SettingsStore& settings, InstallView& view,
    ClientFactory newClient, RemoteLogSender sendRemoteLog, InstallOptions options)
    : m_state(state)
    , m_log(log)
    , m_dm(dm)
    , m_settings(settings)
    , m_view(view)
    , m_downloader(log, view, std::move(newClient), options.tempFolder)
    , m_sendRemoteLog(std::move(sendRemoteLog))
    , m_options(std::move(options))
{
}

// True does not mean that everything was installed: single failures are left in failedModules and
// packageFailed. False means the run was broken off, by a program file that could not be replaced
// or by an exception.
bool Installer::InstallUpdates()
{
    m_log.writeLine(QStringLiteral("GetFiles"));
    m_state.packageFailed = false;
    m_state.failedModules.clear();
    try {
        // Stays -1 when no new version of the program is announced, and then the loop below skips
        // no row. Otherwise installNewSelf() sets it, so that the entry is not installed a second
        // time.
        int selfIndex = -1;
        if (m_state.offer.NewVazaZezaduz) {
            const EntryOutcome self = installNewSelf(selfIndex);
            if (self == EntryOutcome::Installed) {
                return true; // the restarted program installs the rest
            }
            if (self == EntryOutcome::BrokenOff) {
                return false;
            }
        }
        const auto count = static_cast<int>(m_state.offer.UpdProgInfoList.size());
        for (int i = 0; i < count; ++i) {
            if (i == selfIndex) {
                continue;
            }
            // A Failed entry is already noted and reported by installEntry(), so the loop simply
            // moves on; only BrokenOff leaves the remaining entries untouched.
            if (installEntry(i) == EntryOutcome::BrokenOff) {
                return false;
            }
        }
    } catch (const std::exception& error) {
        // Nothing may end the installation unsaid.
        const QString reason = JoinLines(QString::fromUtf8(error.what()));
        m_log.AddLogEntry(QStringLiteral("Ažuriranje je prekinuto zbog greške: %1").arg(reason), TLogKind::lkError);
        // installEntry() stores its row before doing anything else, so an exception from its work
        // is charged to the right module.
        noteFailed(m_state.DownloadListIndex);
        try {
            if (m_sendRemoteLog) {
                m_sendRemoteLog(QStringLiteral("New version: files download broken off: %1").arg(reason));
            }
        } catch (const std::exception&) {
            // The run log has it; a report that cannot go changes nothing.
        }
        return false;
    }
    return true;
}

// Whenever the program's own file is not installed, NewVazaZezaduz is cleared, so the remaining
// modules are installed without a restart. Failed is also the answer when the list has no such
// entry or the entry is skipped on purpose; in those cases noteFailed() is not called and the
// module is not listed as failed.
Installer::EntryOutcome Installer::installNewSelf(int& self)
{
    const auto count = static_cast<int>(m_state.offer.UpdProgInfoList.size());
    self = -1;
    for (int i = 0; i < count && self < 0; ++i) {
        if (m_state.offer.UpdProgInfoList.at(static_cast<size_t>(i))->Modul == ModuleId::Self) {
            self = i;
        }
    }
    if (self >= 0 && m_options.selfPackageManaged) {
        skipPackagedSelf(self);
        return EntryOutcome::Failed;
    }
    const QString offerKey
        = self < 0 ? QString() : selfOfferKey(*m_state.offer.UpdProgInfoList.at(static_cast<size_t>(self)));
    if (self >= 0 && m_options.refusedSelfOffer && *m_options.refusedSelfOffer == offerKey) {
        // Refused once and said so; the same offer is not fetched again.
        m_state.offer.NewVazaZezaduz = false;
        m_view.SetUpdateListStatus(self, QStringLiteral("Preskočeno"));
        return EntryOutcome::Failed;
    }
    // Cleared before the attempt because selfVersionAccepted() only ever sets it. A failed
    // download or a wrong digest leaves it false, so such an offer may be tried again; only a
    // version refusal is remembered.
    m_selfRefused = false;
    const EntryOutcome outcome = self < 0 ? EntryOutcome::Failed : installEntry(self);
    if (m_selfRefused && m_options.refusedSelfOffer) {
        *m_options.refusedSelfOffer = offerKey;
    }
    if (outcome == EntryOutcome::Installed) {
        // Only a program that is really in place may restart and carry on by itself.
        if (m_state.startedWithoutDialog && count > 1) {
            // With a single entry nothing would be left for the restarted program, so the setting
            // is written only from two entries up.
            m_settings.writeBool(SettingName::UpdateContinue, true);
        }
        return outcome;
    }
    m_state.offer.NewVazaZezaduz = false;
    m_log.AddLogEntry(QStringLiteral("Nova verzija programa VazaZezaduz nije instalirana; ostali moduli se ažuriraju "
                                     "bez ponovnog pokretanja programa"),
        TLogKind::lkError);
    return outcome;
}

void Installer::skipPackagedSelf(int index)
{
    // Replacing the file would leave the package manager's record wrong; its next upgrade brings the new version.
    const TUpdateInfo& info = *m_state.offer.UpdProgInfoList.at(static_cast<size_t>(index));
    m_state.offer.NewVazaZezaduz = false;
    m_view.SetUpdateListStatus(index, QStringLiteral("Preskočeno"));
    m_log.AddLogEntry(QStringLiteral("Nova verzija programa VazaZezaduz (%1) se ne instalira: program je instaliran "
                                     "sistemskim menadžerom paketa i ažurira se preko njega; ostali moduli se "
                                     "ažuriraju bez ponovnog pokretanja programa")
                          .arg(SimpleVersionToStr(info.Version)),
        TLogKind::lkInfo);
    if (m_sendRemoteLog) {
        m_sendRemoteLog(QStringLiteral("New version: modulid: %1 skipped, installed by the system's package manager")
                            .arg(QString::number(info.Modul)));
    }
}

// Gets one entry, checks it and puts it in place. A refused file or a package that does not unpack
// gives Failed. A program file that cannot be replaced gives BrokenOff, which stops the entries
// after it too.
Installer::EntryOutcome Installer::installEntry(int i)
{
    // Set first, since the download progress acts on this row and the handler in InstallUpdates()
    // reads it after an exception.
    m_state.DownloadListIndex = i;
    QString downloaded;
    const TUpdateInfo& info = *m_state.offer.UpdProgInfoList.at(static_cast<size_t>(i));

    const QString target = FindLocalFileLocation(m_state.offer.LocalProgInfoList, info.Modul);
    qint64 patchBytes = -1;
    const bool patched = !isPackage(info.Modul) && rebuildFromPatch(info, target, downloaded, patchBytes);
    // A rebuilt file skips digestAccepted() because rebuildFromPatch() has compared its digest
    // already. A whole download must pass the digest before anything else looks into it. The
    // program's own file, from either route, must also be newer than the running one, and that is
    // read from the file last.
    if ((!patched && (!downloadWhole(info, downloaded) || !digestAccepted(info, downloaded)))
        || (info.Modul == ModuleId::Self && !selfVersionAccepted(target, downloaded))) {
        m_view.SetUpdateListStatus(i, StatusError);
        noteFailed(i);
        reportNotInstalled(info);
        return EntryOutcome::Failed;
    }
    m_log.AddLogEntry(QStringLiteral("Preuzet fajl: %1").arg(m_view.updateListCaption(i)), TLogKind::lkOk);
    if (patched) {
        m_log.AddLogEntry(QStringLiteral("Za modul %1 preuzeta je zakrpa od %2 bajtova umesto celog fajla")
                              .arg(QString::number(info.Modul), QString::number(patchBytes)),
            TLogKind::lkOk);
    }

    // For a package the work ends in this block: a failure does not stop the other entries, and
    // SetModuleVersion() is not called for it here.
    if (isPackage(info.Modul)) {
        if (ExtractArchive(downloaded, target, GetArchiveKind(info.URL), m_log)) {
            m_state.PokreniUpdater = true;
            // Unpacked: the package has done its work. One that failed stays for inspection.
            InstallFiles::removeFile(downloaded);
            return EntryOutcome::Installed;
        }
        m_state.packageFailed = true;
        m_log.AddLogEntry(QStringLiteral("Greška u raspakivanju fajla."), TLogKind::lkError);
        noteFailed(i);
        reportNotInstalled(info);
        return EntryOutcome::Failed;
    }

    const bool installed = installProgramFile(target, downloaded);
    if (installed || patched) {
        // A copy of it is in place now; the temporary folder (often memory) does not keep a second one.
        // A rebuilt file lies beside the target and always goes; a download that failed to install stays.
        InstallFiles::removeFile(downloaded);
    }
    if (!installed) {
        noteFailed(i);
        return EntryOutcome::BrokenOff;
    }
    // Written only once the file is in place, so a failed replacement cannot record the new
    // version. If the write itself fails the entry still counts as installed, and the log says
    // what is missing.
    if (!SetModuleVersion(info.Modul, SimpleVersionToStr(info.Version))) {
        m_log.AddLogEntry(QStringLiteral("Nije uspeo upis verzije za modul %1").arg(info.Modul), TLogKind::lkError);
    }
    return EntryOutcome::Installed;
}

bool Installer::downloadWhole(const TUpdateInfo& info, QString& downloaded)
{
    if (!m_downloader.DownloadFile(info.URL, downloaded, info.size)) {
        return false;
    }
    const QString expected = info.sha256.trimmed().toLower();
    // A second download is made only for a resumed file whose digest is known and differs. A file
    // fetched in one go is accepted here even when it does not match, because digestAccepted()
    // judges it next and would refuse a repeat just the same.
    if (!m_downloader.lastDownloadResumed() || expected.isEmpty() || InstallFiles::sha256Hex(downloaded) == expected) {
        return true;
    }
    // The kept part may belong to a build the server no longer has: one
    // whole download decides before the module is called failed.
    m_log.AddLogEntry(QStringLiteral("Nastavljeno preuzimanje za modul %1 ne odgovara zapisu SHA256; fajl se preuzima "
                                     "ceo iznova")
                          .arg(QString::number(info.Modul)),
        TLogKind::lkInfo);
    InstallFiles::removeFile(downloaded);
    downloaded.clear();
    // The second result is not compared here; the caller passes it to digestAccepted(), so there
    // is at most one repeat.
    return m_downloader.DownloadFile(info.URL, downloaded, info.size);
}

// Keeps each caption once, however often a module fails. An index outside the list is ignored,
// because the exception handler may call this before any entry has set a valid row.
void Installer::noteFailed(int index)
{
    if (index < 0 || index >= static_cast<int>(m_state.offer.UpdProgInfoList.size())) {
        return;
    }
    const QString caption = m_view.updateListCaption(index);
    if (!m_state.failedModules.contains(caption)) {
        m_state.failedModules.append(caption);
    }
}

void Installer::reportNotInstalled(const TUpdateInfo& info)
{
    // The vendor's fleet view counts a release's failures from this.
    if (m_sendRemoteLog) {
        m_sendRemoteLog(QStringLiteral("New version: modulid: %1 not installed, version: %2")
                            .arg(QString::number(info.Modul), SimpleVersionToStr(info.Version)));
    }
}

bool Installer::DownloadFile(const QString& url, QString& localFile)
{
    return m_downloader.DownloadFile(url, localFile);
}

// False for a blank version or when the database refuses the write. The remote report follows the
// write, so it tells only of versions that were really stored.
bool Installer::SetModuleVersion(int moduleId, const QString& version)
{
    if (version.trimmed().isEmpty()) {
        return false;
    }
    try {
        m_dm.setModuleVersion(moduleId, version);
    } catch (const std::exception&) {
        return false;
    }
    if (m_sendRemoteLog) {
        m_sendRemoteLog(QStringLiteral("New version: updated modulid: %1, new version: %2")
                            .arg(QString::number(moduleId), version));
    }
    return true;
}

// "/opt/app.exe" gives "/opt/app.old", "/opt/lib.so" gives "/opt/lib.so.old" and "/opt/a.exe/tool"
// gives "/opt/a.exe/tool.old". The match is case-sensitive, so "APP.EXE" becomes "APP.EXE.old".
// InstallRecovery looks for backups by this same rule; a change here would leave those already on
// disk unfound. An empty target gives an empty name, which means no backup.
QString Installer::backupName(const QString& target)
{
    if (target.isEmpty()) {
        return {};
    }
    const qsizetype slash = target.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = target.lastIndexOf(QLatin1Char('.'));
    if (dot > slash) {
        const QString extension = target.mid(dot);
        // Only the extension changes: a ".exe" inside a folder name must not move the backup elsewhere.
        if (extension == QLatin1String(".exe") || extension == QLatin1String(".dll")) {
            return target.left(dot) + QStringLiteral(".old");
        }
    }
    return target + QStringLiteral(".old");
}

// A missing digest is let through only when the description is unsigned and the options do not
// require one; a signed description must carry it in any case. On refusal the reason is logged and
// the file deleted, so the caller must not use the path afterwards.
bool Installer::digestAccepted(const TUpdateInfo& info, const QString& downloadedFile)
{
    // Lower case to match what sha256Hex() gives. A file that cannot be read yields an empty
    // digest, which never equals the non-empty one it is compared with below.
    const QString expected = info.sha256.trimmed().toLower();
    if (expected.isEmpty() && !m_options.digestRequired && !info.isSigned) {
        return true;
    }
    if (expected.isEmpty() && info.isSigned) {
        m_log.AddLogEntry(
            QStringLiteral("Potpisan opis ažuriranja nema SHA256 zapis za modul %1; fajl %2 nije instaliran")
                .arg(QString::number(info.Modul), quotedPath(downloadedFile)),
            TLogKind::lkError);
    } else if (expected.isEmpty()) {
        m_log.AddLogEntry(QStringLiteral("Za modul %1 nema SHA256 zapisa; fajl %2 nije instaliran")
                              .arg(QString::number(info.Modul), quotedPath(downloadedFile)),
            TLogKind::lkError);
    } else if (InstallFiles::sha256Hex(downloadedFile) == expected) {
        return true;
    } else {
        m_log.AddLogEntry(QStringLiteral("SHA256 fajla %1 ne odgovara zapisu za modul %2; fajl nije instaliran")
                              .arg(quotedPath(downloadedFile), QString::number(info.Modul)),
            TLogKind::lkError);
    }
    InstallFiles::removeFile(downloadedFile);
    return false;
}

// Applies a downloaded patch to the installed file and leaves the result under a hidden name
// beside it. False is not a failure of the module: the caller then downloads the whole file.
// `rebuilt` is set only on success, when the caller takes over the file and has to remove it.
bool Installer::rebuildFromPatch(const TUpdateInfo& info, const QString& target, QString& rebuilt, qint64& patchBytes)
{
    // A patch needs an installed file to start from and the digest of the finished file, the only
    // proof here that the result is right.
    if (!info.delta || info.sha256.isEmpty() || target.isEmpty() || !QFileInfo(target).isFile()) {
        return false;
    }
    const TDeltaOffer& delta = *info.delta;
    QString patch;
    QString output;
    try {
        // The smallest known limit wins and capKey names the field it came from. With a DeltaSize
        // of 5 MiB and a Size of 3 MiB the cap is 3 MiB under "Size"; with both negative, meaning
        // unknown, it is MaxPatchBytes.
        qint64 cap = delta.size >= 0 ? std::min(delta.size, MaxPatchBytes) : MaxPatchBytes;
        QString capKey = QStringLiteral("DeltaSize");
        if (info.size >= 0 && info.size < cap) {
            cap = info.size; // a patch larger than the file itself is of no use
            capKey = QStringLiteral("Size");
        }
        QString failure;
        // The limit only caps the patch; its own length is checked by its digest.
        if (!m_downloader.DownloadFile(delta.URL, patch, cap, &failure, capKey, false)) {
            throw PatchError(QStringLiteral("greška u preuzimanju sa lokacije %1").arg(failure));
        }
        patchBytes = QFileInfo(patch).size();
        // Checked before the patch is applied, so PatchFile works only on the bytes the
        // description names.
        if (InstallFiles::sha256Hex(patch) != delta.sha256.toLower()) {
            throw PatchError(QStringLiteral("SHA256 zakrpe ne odgovara zapisu DeltaSHA256"));
        }
        // Set before apply() runs, so the handler below can remove a half-written result. After a
        // kill, leftoverTemporaries() finds the file by this kind of name.
        output = InstallFiles::hiddenNewName(target);
        PatchFile::apply(target, patch, output, info.size);
        if (InstallFiles::sha256Hex(output) != info.sha256.trimmed().toLower()) {
            throw PatchError(QStringLiteral("SHA256 obnovljenog fajla ne odgovara zapisu za modul (instalirani fajl "
                                            "nije onaj od kog je zakrpa napravljena)"));
        }
        InstallFiles::removeFile(patch);
        rebuilt = output;
        return true;
    } catch (const std::exception& error) {
        InstallFiles::removeFile(patch);
        if (!output.isEmpty()) {
            InstallFiles::removeFile(output);
        }
        m_log.AddLogEntry(QStringLiteral("Zakrpa za modul %1 nije upotrebljena: %2; preuzima se ceo fajl")
                              .arg(QString::number(info.Modul), JoinLines(QString::fromUtf8(error.what()))),
            TLogKind::lkInfo);
        return false;
    }
}

// The offered file must be newer than both the installed file and the running program, as read
// from the files and not from the description. With 2.1 installed, 2.3 running and 2.2 offered,
// `running` rises to 2.3 and the offer is refused as older.
bool Installer::selfVersionAccepted(const QString& target, const QString& downloadedFile)
{
    // Whatever the comparison type, and however the description was made:
    // the program never steps back to an older file of its own.
    TSimpleVersion running = GetFileVersion(target);
    if (!m_options.runningProgram.isEmpty()) {
        const TSimpleVersion own = GetFileVersion(m_options.runningProgram);
        if (IsOlderVersion(running, own)) {
            running = own;
        }
    }
    // Strictly newer: a file of the running version would restart into the
    // same offer again and again.
    const TSimpleVersion offered = GetFileVersion(downloadedFile);
    if (IsOlderVersion(running, offered)) {
        return true;
    }
    // Tells installNewSelf() that the version was the reason, so it can remember the offer and not
    // fetch it again.
    m_selfRefused = true;
    const QString relation = IsOlderVersion(offered, running) ? QStringLiteral("je starija od pokrenute")
                                                              : QStringLiteral("je ista kao pokrenuta");
    m_log.AddLogEntry(
        QStringLiteral("Nova verzija programa VazaZezaduz (%1) %2 (%3); fajl %4 nije instaliran i neće "
                       "se ponovo preuzimati dok se opis ažuriranja ne promeni")
            .arg(SimpleVersionToStr(offered), relation, SimpleVersionToStr(running), quotedPath(downloadedFile)),
        TLogKind::lkError);
    if (m_sendRemoteLog) {
        m_sendRemoteLog(QStringLiteral("New version: modulid: 51 refused, file version %1 not newer than running %2")
                            .arg(SimpleVersionToStr(offered), SimpleVersionToStr(running)));
    }
    InstallFiles::removeFile(downloadedFile);
    return false;
}

// Identifies an offer by its version, date, address, digest and size; a change in one of them
// makes a new key, and the offer is tried again after a refusal. Seventeen digits keep two
// different floating-point dates apart as text.
QString Installer::selfOfferKey(const TUpdateInfo& info)
{
    return QStringList {SimpleVersionToStr(info.Version), QString::number(info.Date, 'g', 17), info.URL, info.sha256,
        QString::number(info.size)}
        .join(QLatin1Char('\n'));
}

// Only result.error decides. A backup that could not be made is logged, but the new file is in
// place by then and the entry goes on as installed. The downloaded file is only copied, so the
// caller still has to remove it.
bool Installer::installProgramFile(const QString& target, const QString& downloadedFile)
{
    const InstallFiles::ReplaceResult result
        = InstallFiles::replaceKeepingBackup(downloadedFile, target, backupName(target));
    if (result.backupError != 0) {
        logSystemError(QStringLiteral("Greška u pravljenju rezervne kopije fajla %1. %2"), target, result.backupError);
    }
    if (result.error == 0) {
        return true;
    }
    // The program file is untouched: the new one never took its name.
    logSystemError(QStringLiteral("Greška u kopiranju fajla %1. %2"), downloadedFile, result.error);
    m_log.AddLogEntry(QStringLiteral("Ažuriranje će biti prekinuto zbog grešaka"), TLogKind::lkError);
    return false;
}

// `format` takes the path as %1 and the system's text as %2. Both go in with one arg() call, so a
// "%2" inside a path is not mistaken for a marker.
void Installer::logSystemError(const QString& format, const QString& path, int error)
{
    m_log.AddLogEntry(format.arg(quotedPath(path), SysErrorText(static_cast<unsigned>(error))), TLogKind::lkError);
}

} // namespace vz
