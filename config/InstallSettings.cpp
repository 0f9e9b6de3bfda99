/*
 * Finds the installation file, reads it into an InstallSettings and builds the database connection
 * settings from that. load picks the first candidate that exists and hands it to fromFile, which
 * strips comments, lets TIniFile parse the text and then lays the values found over the defaults
 * of the struct. A wrong value ends the load with InstallSettingsError, except in the unattended
 * policy, whose error is kept as text. The password file is not opened while loading:
 * connectionSettings reads it when called, so its errors appear there.
 */
#include "config/InstallSettings.h"

#include "config/IniFile.h"
#include "platform/SystemErrorText.h"
#include "support/Ed25519.h"
#include "support/Win1250.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vz {

namespace {

const QString DatabaseSection = QStringLiteral("Database");
const QString NetworkSection = QStringLiteral("Network");
const QString ProgramsSection = QStringLiteral("Programs");
const QString UpdatesSection = QStringLiteral("Updates");
const QString TrustSection = QStringLiteral("Trust");
constexpr qsizetype PublicKeyBytes = 32;
// Ten years: beyond that a bound on a signature's validity means nothing.
constexpr int MaxSignatureDaysLimit = 3650;
// A few dozen lines are expected; the cap keeps a wrong path (a device, a log) from being read whole.
constexpr qint64 MaxFileBytes = qint64 {1024} * 1024;
// Bounds the read of the password's line, so that a file without line breaks is not taken into
// memory whole.
constexpr qint64 MaxPasswordBytes = 4096;

// Quotes a path for a message, doubling the apostrophes inside: a'b becomes 'a''b', so the end of
// the path stays visible.
QString quoted(const QString& path)
{
    return QLatin1Char('\'') + QString(path).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

QString userName(uint id)
{
    // getpwuid returns storage that its next call may overwrite. The name is copied into a QString
    // before returning, which lets one message hold the names of two users. An id without an
    // account is shown as its number.
    const passwd* entry = ::getpwuid(id);
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(id);
}

QString readPasswordFile(const QString& path)
{
    struct stat status { };
    // stat follows symbolic links, so the type, owner and rights checked below are those of the
    // target, not of the link.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        // Saved at once, since building the message may make calls that change errno.
        const int error = errno;
        if (error == ENOENT) {
            throw InstallSettingsError(
                QStringLiteral("Fajl sa lozinkom baze ne postoji: %1").arg(quoted(path)).toStdString());
        }
        throw InstallSettingsError(QStringLiteral("Fajl sa lozinkom baze %1 ne može da se pročita: %2")
                                       .arg(quoted(path), systemErrorText(error))
                                       .toStdString());
    }
    // Tested before the open: opening a named pipe for reading could wait for a writer, and a
    // folder has no first line.
    if (!S_ISREG(status.st_mode)) {
        throw InstallSettingsError(
            QStringLiteral("Fajl sa lozinkom baze %1 nije običan fajl.").arg(quoted(path)).toStdString());
    }
    // Only the user the program runs as may read the password: the file is
    // that user's, with rights 600 (a root-owned file cannot be read by a
    // desktop user, and one readable by a group is not secret).
    if (status.st_uid != ::geteuid()) {
        throw InstallSettingsError(QStringLiteral("Fajl sa lozinkom baze %1 pripada korisniku '%2', a program radi "
                                                  "kao '%3'. Fajl treba da pripada korisniku koji pokreće program "
                                                  "(chown %3 i chmod 600).")
                                       .arg(quoted(path), userName(status.st_uid), userName(::geteuid()))
                                       .toStdString());
    }
    // Any right of the group or of others is refused, not just reading. 0640 leaves 040 under the
    // mask and fails; 0600 and 0400 leave 0 and pass.
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        throw InstallSettingsError(QStringLiteral(
            "Fajl sa lozinkom baze %1 smeju da čitaju i drugi korisnici. Dozvolite pristup samo vlasniku (chmod 600).")
                                       .arg(quoted(path))
                                       .toStdString());
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw InstallSettingsError(QStringLiteral("Fajl sa lozinkom baze %1 ne može da se pročita: %2")
                                       .arg(quoted(path), systemErrorText(errno))
                                       .toStdString());
    }
    // The first line is the password; a trailing line break is not part of it.
    QString password
        = QString::fromUtf8(file.readLine(MaxPasswordBytes)).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    // Just the line break characters were removed, so blanks at either end belong to the password.
    // A file whose first line is blank counts as empty even when text follows on the second.
    if (password.isEmpty()) {
        throw InstallSettingsError(QStringLiteral("Fajl sa lozinkom baze %1 je prazan: prvi red treba da bude lozinka.")
                                       .arg(quoted(path))
                                       .toStdString());
    }
    return password;
}

// A byte-order mark names the encoding; otherwise UTF-8, as Linux files are
// written, unless the bytes are not UTF-8: then the Windows code page.
QString decoded(const QByteArray& bytes)
{
    if (const std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*marked);
        return decoder.decode(bytes);
    }
    // Stateless makes an unfinished sequence at the end of the input an error instead of something
    // kept for a next call. A Windows-1250 file ending in 0xE8 (č), which begins a three-byte
    // sequence in UTF-8, is thus recognized as not being UTF-8.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        return text;
    }
    return fromAnsi(bytes);
}

// The line without its comment. A ';' or '#' that begins the value or follows
// a blank starts a comment, so "host1;host2 ; hosts" keeps its list; inside a
// quoted value it is text. Lines that are comments as a whole go entirely.
QString withoutComment(const QString& line)
{
    const QString trimmed = line.trimmed();
    // The '#' form has to go here, because TIniFile knows just ';' as a comment and would read
    // "#Server=x" as a key named "#server".
    if (trimmed.startsWith(QLatin1Char(';')) || trimmed.startsWith(QLatin1Char('#'))) {
        return {};
    }
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    // A section header may keep its trailing comment: TIniFile ignores what follows the ']'.
    if (equals < 0 || trimmed.startsWith(QLatin1Char('['))) {
        return line;
    }
    qsizetype start = equals + 1;
    while (start < line.size() && line[start].isSpace()) {
        ++start;
    }
    // The search for a comment starts behind a closed quoted value: in Channel="a ; b" ; note the
    // first ';' is passed over and the second one cuts. A quote that is never closed leaves the
    // search at the start of the value, as for plain text.
    qsizetype from = start;
    if (start < line.size() && (line[start] == QLatin1Char('"') || line[start] == QLatin1Char('\''))) {
        const qsizetype close = line.indexOf(line[start], start + 1);
        if (close > 0) {
            from = close + 1;
        }
    }
    for (qsizetype i = from; i < line.size(); ++i) {
        // The test i == start lets a comment stand in place of a value: "Server= ; local" becomes
        // "Server= ", a key that is present and empty. The look at i - 1 stays inside the line,
        // since i is at least one past the '='.
        if ((line[i] == QLatin1Char(';') || line[i] == QLatin1Char('#')) && (i == start || line[i - 1].isSpace())) {
            return line.left(i);
        }
    }
    return line;
}

// Our own file, unlike the update description file, may carry comments after
// the values; they go before the INI rules see the text.
TIniFile readInstallationFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        throw InstallSettingsError(QStringLiteral("Instalacioni fajl %1 ne može da se pročita: %2")
                                       .arg(quoted(path), systemErrorText(errno))
                                       .toStdString());
    }
    // One byte more than the limit is asked for, so that a file of exactly 1048576 bytes passes
    // and a longer one is noticed without reading it to its end.
    const QByteArray bytes = file.read(MaxFileBytes + 1);
    if (bytes.size() > MaxFileBytes) {
        throw InstallSettingsError(QStringLiteral("Instalacioni fajl %1 je veći od %2 bajtova.")
                                       .arg(quoted(path))
                                       .arg(MaxFileBytes)
                                       .toStdString());
    }
    // CR LF comes first in the pattern; otherwise its CR would match alone and each such break
    // would give an extra empty line.
    QStringList lines = decoded(bytes).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (QString& line : lines) {
        line = withoutComment(line);
    }
    // The text is decoded already, so it enters at fromText; fromBytes would apply its own rule
    // for the encoding.
    return TIniFile::fromText(lines.join(QLatin1Char('\n')));
}

// A yes/no switch of the installation file is 0 or 1; anything else stops
// the start rather than being taken for "off".
bool readSwitch(const TIniFile& ini, const QString& path, const QString& section, const QString& key, bool byDefault)
{
    // Just a missing key gives the default. A key with nothing after the '=' goes on to the check
    // and is refused like any other wrong value.
    if (!ini.hasKey(section, key)) {
        return byDefault;
    }
    const QString value = ini.readString(section, key);
    if (value == QStringLiteral("0") || value == QStringLiteral("1")) {
        return value == QStringLiteral("1");
    }
    throw InstallSettingsError(
        QStringLiteral("Instalacioni fajl %1: vrednost [%2] %3='%4' nije ispravna, dozvoljeno je 0 ili 1.")
            .arg(quoted(path), section, key, value)
            .toStdString());
}

// Base64 of 32 bytes each, separated by ";"; a key that is anything else
// stops the start, since a typing error would otherwise refuse every update.
QList<QByteArray> readPublicKeys(const TIniFile& ini, const QString& path, const QString& name)
{
    QList<QByteArray> keys;
    for (const QString& entry : ini.readString(TrustSection, name).split(QLatin1Char(';'))) {
        const QString text = entry.trimmed();
        // Skips what a trailing or doubled ";" leaves, and the single empty entry that a missing
        // key gives; the list is then empty, not an error.
        if (text.isEmpty()) {
            continue;
        }
        // By default the decoder skips characters that are not base64, so a mistyped key could
        // still decode; with this flag it fails. 32 bytes are 44 characters with the padding.
        const QByteArray::FromBase64Result key
            = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!key || key.decoded.size() != PublicKeyBytes) {
            throw InstallSettingsError(
                QStringLiteral("Instalacioni fajl %1: javni ključ '%2' u [%3] %4 nije ispravan (očekuje se "
                               "base64 zapis od %5 bajta).")
                    .arg(quoted(path), text, TrustSection, name)
                    .arg(PublicKeyBytes)
                    .toStdString());
        }
        // Reached with exactly 32 bytes. The right length does not make a key usable, so a
        // non-empty text from this check stops the load as well.
        const QString fault = ed25519::publicKeyFault(key.decoded);
        if (!fault.isEmpty()) {
            throw InstallSettingsError(
                QStringLiteral("Instalacioni fajl %1: javni ključ '%2' u [%3] %4 nije upotrebljiv: %5.")
                    .arg(quoted(path), text, TrustSection, name, fault)
                    .toStdString());
        }
        keys << key.decoded;
    }
    return keys;
}

} // namespace

InstallSettings InstallSettings::load(const QString& programFolder)
{
    return load(programFolder, QLatin1String(MachineFolder));
}

InstallSettings InstallSettings::load(const QString& programFolder, const QString& machineFolder)
{
    QStringList candidates;
    const QString fromEnvironment = qEnvironmentVariable("VAZAZEZADUZ_CONF");
    if (!fromEnvironment.isEmpty()) {
        candidates << fromEnvironment;
    }
    // The order of the list is the precedence: the environment's path, the program folder, the
    // machine folder.
    candidates << QDir(programFolder).filePath(QLatin1String(FileName))
               << QDir(machineFolder).filePath(QLatin1String(FileName));
    for (const QString& candidate : candidates) {
        if (QFileInfo::exists(candidate)) {
            // The first file that exists decides. If it is refused, the exception leaves load and
            // the later candidates are not tried, so a broken file is not hidden by another one.
            return fromFile(candidate);
        }
    }
    return {};
}

InstallSettings InstallSettings::fromFile(const QString& path)
{
    const TIniFile ini = readInstallationFile(path);
    InstallSettings settings;
    settings.sourcePath = path;
    // Overwrites a field when the key is there, even with an empty value. That is how "Server="
    // clears the default "localhost", while leaving the line out keeps it.
    const auto take = [&ini](const QString& section, const QString& key, QString& field) {
        if (ini.hasKey(section, key)) {
            field = ini.readString(section, key);
        }
    };
    // An empty Server opens the database file with the embedded engine.
    take(DatabaseSection, QStringLiteral("Server"), settings.server);
    take(DatabaseSection, QStringLiteral("Database"), settings.database);
    take(DatabaseSection, QStringLiteral("User"), settings.user);
    take(DatabaseSection, QStringLiteral("PasswordFile"), settings.passwordFile);
    take(ProgramsSection, QStringLiteral("DefaultUpdaterPath"), settings.defaultUpdaterPath);
    take(ProgramsSection, QStringLiteral("DefaultListografPath"), settings.defaultListografPath);
    // A missing key, or one with nothing but separators, leaves the list empty, which pingList
    // answers with the built-in hosts.
    for (const QString& host : ini.readString(NetworkSection, QStringLiteral("PingHosts")).split(QLatin1Char(';'))) {
        if (!host.trimmed().isEmpty()) {
            settings.pingHosts << host.trimmed();
        }
    }
    settings.requireDigest = readSwitch(ini, path, UpdatesSection, QStringLiteral("RequireDigest"), false);
    settings.dailyInventory = readSwitch(ini, path, QStringLiteral("Reports"), QStringLiteral("DailyInventory"), false);
    settings.trustedKeys = readPublicKeys(ini, path, QStringLiteral("PublicKeys"));
    settings.rootKeys = readPublicKeys(ini, path, QStringLiteral("RootKeys"));
    settings.requireSignature = readSwitch(ini, path, TrustSection, QStringLiteral("RequireSignature"), false);
    settings.requireLocation = readSwitch(ini, path, TrustSection, QStringLiteral("RequireLocation"), false);
    take(TrustSection, QStringLiteral("Channel"), settings.channel);
    // Set here and not in the struct, so settings made without a file keep the folder empty. The
    // take below can still clear it with "StateFolder=".
    settings.trustStateFolder = QStringLiteral("/var/lib/vazazezaduz");
    take(TrustSection, QStringLiteral("StateFolder"), settings.trustStateFolder);
    // TIniFile trims outside the quotes only, so a quoted value may still begin or end with
    // blanks.
    settings.trustStateFolder = settings.trustStateFolder.trimmed();
    settings.channel = settings.channel.trimmed();
    if (ini.hasKey(TrustSection, QStringLiteral("MaxSignatureDays"))) {
        const QString days = ini.readString(TrustSection, QStringLiteral("MaxSignatureDays"));
        bool ok = false;
        settings.maxSignatureDays = days.toInt(&ok);
        // toInt wants the whole text to be a number: "30 days" and an empty value clear ok.
        // Without the key the 90 of the struct stays.
        if (!ok || settings.maxSignatureDays < 1 || settings.maxSignatureDays > MaxSignatureDaysLimit) {
            throw InstallSettingsError(QStringLiteral("Instalacioni fajl %1: vrednost [%2] MaxSignatureDays='%3' nije "
                                                      "ispravna, dozvoljeno je od 1 do %4.")
                                           .arg(quoted(path), TrustSection, days)
                                           .arg(MaxSignatureDaysLimit)
                                           .toStdString());
        }
    }
    // Has to follow both readPublicKeys calls, since it looks at their results; a key in either
    // list is enough.
    if (settings.requireSignature && settings.trustedKeys.isEmpty() && settings.rootKeys.isEmpty()) {
        throw InstallSettingsError(QStringLiteral("Instalacioni fajl %1: [%2] RequireSignature=1 traži bar jedan javni "
                                                  "ključ u PublicKeys ili RootKeys.")
                                       .arg(quoted(path), TrustSection)
                                       .toStdString());
    }
    try {
        // When fromIni throws, the assignment does not happen: unattended keeps its initial value
        // and a caller has to look at unattendedError to learn of it.
        settings.unattended = UnattendedPolicy::fromIni(ini, path);
    } catch (const UnattendedPolicyError& error) {
        settings.unattendedError = error.message();
    }
    // A relative path counts from the folder of the installation file, not from the working
    // directory: "db.pwd" named in /etc/vazazezaduz/vazazezaduz.conf is /etc/vazazezaduz/db.pwd.
    // An empty path must stay empty, because connectionSettings takes it as the sign to use
    // ISC_PASSWORD.
    if (!settings.passwordFile.isEmpty() && QFileInfo(settings.passwordFile).isRelative()) {
        settings.passwordFile = QFileInfo(path).absoluteDir().filePath(settings.passwordFile);
    }
    return settings;
}

QStringList InstallSettings::pingList() const
{
    return pingHosts.isEmpty() ? QString::fromLatin1(BuiltInPingHosts).split(QLatin1Char(';')) : pingHosts;
}

ConnectionSettings InstallSettings::connectionSettings() const
{
    ConnectionSettings connection;
    connection.server = server;
    connection.database = database;
    connection.user = user;
    // Read anew on each call, so a changed password file takes effect at the next one. With a file
    // configured ISC_PASSWORD is not consulted, and a failure of the file is thrown rather than
    // replaced by the variable.
    connection.password
        = passwordFile.isEmpty() ? qEnvironmentVariable("ISC_PASSWORD") : readPasswordFile(passwordFile);
    return connection;
}

} // namespace vz
