#pragma once

#include "platform/Error.h"

#include "config/UnattendedPolicy.h"
#include "config/firebird/FbConnection.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace vz {

class InstallSettingsError : public Error {
public:
    using Error::Error;
};

// The installation file: how to reach the CONFIG database and which hosts to
// ping. Found through VAZAZEZADUZ_CONF, else beside the program file, else in
// /etc/vazazezaduz/. The database password is never stored here: it comes
// from ISC_PASSWORD or from a password file that only its owner can read.
struct InstallSettings {
    static constexpr auto FileName = "vazazezaduz.conf";

    QString sourcePath; // the file read; empty when none was found
    QString server = QStringLiteral("localhost");
    QString database = QStringLiteral("ConfigKNT");
    QString user = QStringLiteral("SYSDBA");
    QString passwordFile;
    QStringList pingHosts; // empty: the built-in list
    bool requireDigest = false; // [Updates] RequireDigest: install only files with a matching SHA256
    // [Reports] DailyInventory: with the installation's consent, at most one
    // report a day of the program's and the modules' versions.
    bool dailyInventory = false;
    // [Trust] PublicKeys: Ed25519 public keys (32 raw bytes each) the update
    // description must be signed with; none: descriptions are read unsigned.
    QList<QByteArray> trustedKeys;
    // [Trust] RootKeys: keys that sign the list of publishing keys beside the
    // description; with any, the keys come from that list and PublicKeys is
    // not read.
    QList<QByteArray> rootKeys;
    bool requireSignature = false; // [Trust] RequireSignature: refuse to start without trusted keys
    int maxSignatureDays = 90; // [Trust] MaxSignatureDays: an expiry further ahead is refused
    // [Trust] RequireLocation: only signatures that name where they are valid.
    bool requireLocation = false;
    QString channel; // [Trust] Channel: the name signatures are made for; empty: the description's location
    // [Trust] StateFolder: the machine-wide folder of the trust marks (the
    // highest serial, the time floor); read from a file, /var/lib/vazazezaduz
    // unless set; empty: only the user's settings keep them.
    QString trustStateFolder;
    // [Unattended]: the service's policy. A bad value there stops only the
    // service, so it is kept as text here for the service to say.
    UnattendedPolicy unattended;
    QString unattendedError;
    // Two large public portals and the maker's own site, in the order of use.
    static constexpr auto BuiltInPingHosts = "www.google.com;www.wikipedia.org;www.tavrin.rs";
    // The hosts to ping: the configured ones, else the built-in list.
    QStringList pingList() const;
    QString defaultUpdaterPath = QStringLiteral("C:\\PoslovanjeKNT\\Programi\\Zovarir\\Zovarir.exe");
    QString defaultListografPath = QStringLiteral("C:\\PoslovanjeKNT\\Programi\\Listograf\\Listograf.exe");

    // Reads the first installation file found; defaults when there is none.
    // Throws InstallSettingsError for a file that exists but cannot be read.
    static InstallSettings load(const QString& programFolder);
    // The same with the machine-wide folder given, so that a test does not
    // depend on what the machine it runs on has installed.
    static InstallSettings load(const QString& programFolder, const QString& machineFolder);
    static constexpr auto MachineFolder = "/etc/vazazezaduz";
    static InstallSettings fromFile(const QString& path);

    // The connection settings with the password. Throws InstallSettingsError
    // when the password file is missing, unreadable, or readable by others.
    ConnectionSettings connectionSettings() const;
};

} // namespace vz
