// vazazezaduz-publish: the publisher's side of signed update descriptions.
//
//   vazazezaduz-publish keygen [--key <file>]
//   vazazezaduz-publish sign <description> [--key <file>] [--expires 30d] [--serial N] [--location <where>]
//   vazazezaduz-publish sign <description> --key <file> --key <file> ...   (k of n keys)
//   vazazezaduz-publish keylist <description> --root <file> [--expires 365d] [--version N] [--threshold K] <key>...
//   vazazezaduz-publish verify <description> <public key> [--signature <file>]
//   vazazezaduz-publish verify <description> --root <root public key> [--signature <file>]
//   vazazezaduz-publish digest <file>
//   vazazezaduz-publish delta <old file> <new file> <patch> [--from <version>] [--url <location>]
//   vazazezaduz-publish rollout <description> <section> [<percent>] [--customer <id>] [--key <file>] [--expires 30d]
//
// Exit codes: 0 done; 1 the signature was refused (verify); 2 wrong usage;
// 3 a file or the key could not be read or written.
#include "config/IniFile.h"
#include "discovery/KeyList.h"
#include "discovery/ReleaseNotes.h"
#include "discovery/SignedEnvelope.h"
#include "discovery/TrustPolicy.h"
#include "discovery/UpdateFileSize.h"
#include "support/Ed25519.h"
#include "support/FileVersion.h"
#include "support/Rollout.h"
#include "support/SimpleVersion.h"
#include "tools/publish/RolloutEdit.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zstd.h>

namespace {

// main returns these as the process status, so changing a number changes what a calling script
// sees. Usage and FileError leave a command through fail(), while Refused is an ordinary return
// value of verify.
enum ExitCode { Done = 0, Refused = 1, Usage = 2, FileError = 3 };

constexpr auto DefaultKeyFile = "vazazezaduz-publish.key";
constexpr auto KeyEnvironment = "VAZAZEZADUZ_PUBLISH_KEY";
constexpr qint64 MaxKeyFileBytes = 64 * 1024;
// Both defaults are turned into text such as "30d" and go through expiryFrom like a typed value,
// so they must stay within its range of 1 to 99999 days.
constexpr int DefaultValidDays = 30;
constexpr int DefaultKeyListDays = 365;
// The program refuses a patch whose window is above 2 GiB; old and new files must fit in it.
constexpr qint64 MaxDeltaFileBytes = qint64(1) << 30;
constexpr int DeltaLevel = 19;

const char* const HelpText = "Upotreba: vazazezaduz-publish <naredba> [opcije]\n"
                             "\n"
                             "  keygen [--key <fajl>]\n"
                             "      Pravi novi par ključeva za potpisivanje. Privatni ključ ide u <fajl>\n"
                             "      (samo za vlasnika, 0600) i nikada se ne ispisuje; javni ključ ide u\n"
                             "      fajl istog imena sa nastavkom .pub i ispisuje se za [Trust] PublicKeys.\n"
                             "  sign <opis> [--key <fajl>] [--expires 30d|12h|2026-05-01T00:00:00Z] [--serial N]\n"
                             "       [--location <lokacija opisa ili ime kanala>]\n"
                             "      Potpisuje opis ažuriranja: pravi <opis>.sig. Serijski broj je za jedan\n"
                             "      veći od poslednjeg (iz fajla .serial pored ključa i iz <opis>.sig koji je\n"
                             "      već tu, bilo kojim ključem); manji ili isti --serial se odbija. Rok\n"
                             "      važenja je 30 dana ako nije zadat. --location upisuje u potpisani deo\n"
                             "      gde opis važi (instalacija čita samo opis potpisan za svoju lokaciju).\n"
                             "      Sa više opcija --key opis potpisuje svaki od tih ključeva (kad lista\n"
                             "      ključeva traži više potpisa, Threshold).\n"
                             "  keylist <opis> --root <fajl> [--expires 365d] [--version N] [--threshold K]\n"
                             "          <javni ključ ili .pub fajl>...\n"
                             "      Pravi listu ključeva za potpis <opis>.keys i potpisuje je korenskim\n"
                             "      ključem (--root, napravljen naredbom keygen). Verzija je za jedan veća\n"
                             "      od poslednje (iz <opis>.keys i fajla .version pored korenskog ključa);\n"
                             "      manja ili ista --version se odbija. Ključ koji nije na novoj listi je\n"
                             "      opozvan. --threshold: koliko ključeva sa liste mora da potpiše opis.\n"
                             "  verify <opis> <javni ključ ili .pub fajl> [--signature <fajl>]\n"
                             "  verify <opis> --root <korenski javni ključ> [--signature <fajl>]\n"
                             "      Proverava potpis <opis>.sig (i listu ključeva <opis>.keys) kao što to\n"
                             "      radi program.\n"
                             "  digest <fajl>\n"
                             "      Ispisuje redove SHA256= i Size= za sekciju modula.\n"
                             "  delta <stari fajl> <novi fajl> <zakrpa> [--from <verzija>] [--url <lokacija>]\n"
                             "      Pravi zakrpu (zstd, stari fajl kao rečnik) koja od instaliranog starog\n"
                             "      fajla gradi novi, i ispisuje redove Delta.<verzija>=, DeltaSHA256.<verzija>=\n"
                             "      i DeltaSize.<verzija>= za sekciju modula. Verzija je verzija starog fajla\n"
                             "      ako --from nije zadat; lokacija je ime zakrpe ako --url nije zadat.\n"
                             "  notes <fajl> [--url <lokacija>]\n"
                             "      Proverava beleške o izmenama (UTF-8 tekst, najviše 64 KiB) i ispisuje\n"
                             "      redove NotesURL= i NotesSHA256= za sekciju modula; lokacija je ime\n"
                             "      fajla ako --url nije zadat. Kratak tekst ide u ključ Notes= bez fajla.\n"
                             "  rollout <opis> <sekcija> [<procenat>] [--customer <id>] [--key <fajl>]\n"
                             "          [--expires 30d]\n"
                             "      Postavlja Rollout=<procenat> (0 do 100) u sekciji i ponovo potpisuje\n"
                             "      opis sledećim serijskim brojem (kad pored njega postoji .sig ili je\n"
                             "      zadat --key); 0 zaustavlja uvođenje. Sa --customer ispisuje od kog\n"
                             "      udela se verzija iz sekcije nudi tom kupcu.\n"
                             "\n"
                             "Ključ je <fajl> iz --key, inače iz promenljive VAZAZEZADUZ_PUBLISH_KEY,\n"
                             "inače vazazezaduz-publish.key u tekućoj fascikli.\n"
                             "Izlazni kod: 0 uspeh, 1 potpis nije prihvaćen, 2 pogrešna upotreba,\n"
                             "3 greška sa fajlom ili ključem.\n";

// A failure with its exit code and its text for the user.
struct Failure {
    ExitCode code;
    QString text;
};

// Failure has no base class, so the catch blocks for std::exception, CryptoError and
// RolloutEditError inside the commands let it pass up to main. [[noreturn]] lets a function such
// as expiryFrom end with a call to this and no return.
[[noreturn]] void fail(ExitCode code, const QString& text)
{
    throw Failure {code, text};
}

void print(FILE* stream, const QString& text)
{
    std::fputs(text.toUtf8().constData(), stream);
}

QString quoted(const QString& path)
{
    return QLatin1Char('\'') + path + QLatin1Char('\'');
}

// The command line: positional arguments and "--name value" options.
struct Arguments {
    QStringList positional;
    QMap<QString, QString> options; // the first value of each
    QMap<QString, QStringList> repeated; // every value of an option that may be given more than once
};

// An argument that starts with "--" must be in `allowed` and takes the next argument as its value,
// whatever that looks like; the rest is positional, a single-dash word too. A repeat is refused
// unless the name is in `repeatable`, which permits the repetition and nothing more: the name must
// be in `allowed` as well. With `--key a --key b`, options holds a, and repeated holds a and b.
Arguments parseArguments(const QStringList& arguments, const QStringList& allowed, const QStringList& repeatable = {})
{
    Arguments parsed;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (!argument.startsWith(QStringLiteral("--"))) {
            parsed.positional << argument;
            continue;
        }
        if (!allowed.contains(argument)) {
            fail(Usage, QStringLiteral("nepoznata opcija %1").arg(argument));
        }
        if (i + 1 >= arguments.size()) {
            fail(Usage, QStringLiteral("opcija %1 traži vrednost").arg(argument));
        }
        if (parsed.options.contains(argument) && !repeatable.contains(argument)) {
            fail(Usage, QStringLiteral("opcija %1 je zadata dva puta").arg(argument));
        }
        const QString value = arguments.at(++i);
        if (!parsed.options.contains(argument)) {
            parsed.options.insert(argument, value);
        }
        parsed.repeated[argument].append(value);
    }
    return parsed;
}

QByteArray readFile(const QString& path, qint64 maxBytes, const QString& what)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(FileError, QStringLiteral("%1 %2 ne može da se pročita: %3").arg(what, quoted(path), file.errorString()));
    }
    // One byte more than allowed is asked for, so a file of exactly maxBytes passes and a longer
    // one is noticed without reading all of it. With a limit of 64, a file of 500 bytes gives 65
    // and is refused.
    const QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes) {
        fail(FileError, QStringLiteral("%1 %2 je veći od %3 bajtova").arg(what, quoted(path)).arg(maxBytes));
    }
    return bytes;
}

bool anythingAt(const QString& path)
{
    struct stat info { };
    // lstat looks at the link itself, so a symbolic link whose target is missing still counts as
    // something there. writeNewFile would refuse such a name too.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Writes a new file, never over an existing one and never through a link.
void writeNewFile(const QString& path, const QByteArray& content, mode_t mode)
{
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL makes the check and the creation one step, so a file that appears after a caller's
    // anythingAt() is still not overwritten.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        fail(FileError,
            QStringLiteral("fajl %1 ne može da se napravi: %2")
                .arg(quoted(path), QString::fromLocal8Bit(std::strerror(errno))));
    }
    // open() reduces the mode by the process umask; fchmod sets it exactly. Both come before the
    // first byte is written, so a private key does not sit in a file with wider permissions for a
    // moment.
    bool written = ::fchmod(fd, mode) == 0;
    for (qsizetype done = 0; written && done < content.size();) {
        // write() may take only a part of the bytes, so the loop goes on from `done`. An
        // interrupted call is repeated; another error or a zero return ends the loop as a failure.
        // With empty content the loop does not run, and the empty file counts as written.
        const ssize_t step = ::write(fd, content.constData() + done, static_cast<size_t>(content.size() - done));
        if (step < 0 && errno == EINTR) {
            continue;
        }
        written = step > 0;
        done += written ? step : 0;
    }
    const int error = errno;
    // fsync comes before the close, and so before the rename in replaceFile: the new name must not
    // reach the disk ahead of the content. A failed close counts as a failure as well, and the
    // partial file is removed.
    written = written && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written) {
        ::unlink(name.constData());
        fail(FileError,
            QStringLiteral("fajl %1 ne može da se upiše: %2")
                .arg(quoted(path), QString::fromLocal8Bit(std::strerror(error))));
    }
}

// Replaces a file as a whole: written beside it first, then renamed over it.
void replaceFile(const QString& path, const QByteArray& content, mode_t mode)
{
    // The temporary sits in the same folder, since rename() works within one file system and there
    // swaps the file in one step: a reader sees the old content or the new. A leftover .new of an
    // earlier run has to go first, because writeNewFile refuses an existing name. If `path` is a
    // symbolic link, the link itself is replaced, not its target.
    const QString temporary = path + QStringLiteral(".new");
    ::unlink(QFile::encodeName(temporary).constData());
    writeNewFile(temporary, content, mode);
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::unlink(QFile::encodeName(temporary).constData());
        fail(FileError,
            QStringLiteral("fajl %1 ne može da se zameni: %2")
                .arg(quoted(path), QString::fromLocal8Bit(std::strerror(error))));
    }
}

// The paths that belong to one key. `serial` names the record of the last serial number signed
// with it; for a root key, keylist uses that path just to derive the name of its version record.
struct KeyFiles {
    QString privateKey;
    QString publicKey;
    QString serial;
};

KeyFiles keyFilesOf(QString key)
{
    // The order of choice is the argument, the environment variable, then the default name in the
    // current folder. An empty value counts as not given. The names beside it follow from the
    // key's: release.key gives release.pub and release.serial, and a name without the .key ending
    // is kept whole as the base.
    if (key.isEmpty()) {
        key = qEnvironmentVariable(KeyEnvironment);
    }
    if (key.isEmpty()) {
        key = QString::fromLatin1(DefaultKeyFile);
    }
    const QString base = key.endsWith(QStringLiteral(".key")) ? key.chopped(4) : key;
    return {key, base + QStringLiteral(".pub"), base + QStringLiteral(".serial")};
}

KeyFiles keyFiles(const Arguments& arguments)
{
    return keyFilesOf(arguments.options.value(QStringLiteral("--key")));
}

// Every --key given, or the one key file of keyFiles().
QList<KeyFiles> signingKeys(const Arguments& arguments)
{
    QList<KeyFiles> keys;
    for (const QString& key : arguments.repeated.value(QStringLiteral("--key"))) {
        keys.append(keyFilesOf(key));
    }
    // Also the way in for rollout, which hands sign an Arguments object with `options` filled and
    // `repeated` empty: its key is then found through options.
    if (keys.isEmpty()) {
        keys.append(keyFiles(arguments));
    }
    return keys;
}

vz::ed25519::PrivateKey loadPrivateKey(const QString& path)
{
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        fail(
            FileError, QStringLiteral("privatni ključ %1 ne postoji (napravite ga naredbom keygen)").arg(quoted(path)));
    }
    // stat follows links, so the mode of the key file itself is what counts here. One permission
    // bit for group or others is enough to refuse: 0600 and 0400 pass, 0640 does not. The check
    // comes before the content is read.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        fail(FileError,
            QStringLiteral("privatni ključ %1 smeju da čitaju i drugi korisnici; dozvolite pristup samo "
                           "vlasniku (chmod 600)")
                .arg(quoted(path)));
    }
    try {
        return vz::ed25519::PrivateKey::fromPem(readFile(path, MaxKeyFileBytes, QStringLiteral("Privatni ključ")));
    } catch (const vz::CryptoError& error) {
        fail(FileError,
            QStringLiteral("%1 nije Ed25519 privatni ključ (%2)").arg(quoted(path), QString::fromUtf8(error.what())));
    }
}

// Accepts 0, or up to 18 digits without a sign or a leading zero; "007", "-1" and "+5" give
// nothing. The digit limit keeps the value below 10^18, which fits in qint64, so toLongLong cannot
// overflow.
std::optional<qint64> wholeNumber(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("^(0|[1-9][0-9]{0,17})$"));
    if (!digits.match(text).hasMatch()) {
        return std::nullopt;
    }
    return text.toLongLong();
}

// No file means nothing has been signed yet: the result is 0 and the first number becomes 1. A
// file that is there but holds no whole number stops the command, because going on from 0 would
// hand out numbers already used. keylist reads its version record through this as well.
qint64 lastSerial(const QString& path)
{
    if (!anythingAt(path)) {
        return 0;
    }
    const QString text = QString::fromUtf8(readFile(path, 64, QStringLiteral("Fajl sa serijskim brojem"))).trimmed();
    const std::optional<qint64> serial = wholeNumber(text);
    if (!serial) {
        fail(
            FileError, QStringLiteral("fajl sa serijskim brojem %1 ne sadrži ceo broj ('%2')").arg(quoted(path), text));
    }
    return *serial;
}

QDateTime expiryFrom(const QString& text, const QDateTime& now)
{
    // Counts run from 1 to 99999, so "0d" does not match. "12h" adds 12 * 3600 = 43200 seconds to
    // `now`.
    static const QRegularExpression relative(QStringLiteral("^([1-9][0-9]{0,4})([dh])$"));
    if (const QRegularExpressionMatch match = relative.match(text); match.hasMatch()) {
        const qint64 count = match.captured(1).toLongLong();
        return match.captured(2) == QStringLiteral("d") ? now.addDays(count) : now.addSecs(count * 3600);
    }
    // The pattern fixes the positions used below: 10 characters of date, then 8 of time from
    // position 11. It checks digits only, so 2026-02-30T00:00:00Z matches but gives an invalid
    // QDateTime and falls through to the failure. Whether the time has already passed is checked
    // by the callers, sign and keylist.
    static const QRegularExpression absolute(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));
    if (absolute.match(text).hasMatch()) {
        const QDateTime time(QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd")),
            QTime::fromString(text.mid(11, 8), QStringLiteral("HH:mm:ss")), QTimeZone::utc());
        if (time.isValid()) {
            return time;
        }
    }
    fail(Usage,
        QStringLiteral("--expires '%1' nije broj dana (30d), sati (12h) ni UTC vreme 2026-05-01T00:00:00Z").arg(text));
}

QByteArray publicKeyArgument(const QString& argument)
{
    // An existing file of that name wins over reading the argument as base64 text. Only its first
    // line is used, since keygen writes the key followed by a line break.
    QString text = argument;
    if (QFileInfo(argument).isFile()) {
        text = QString::fromLatin1(readFile(argument, 4096, QStringLiteral("Javni ključ")))
                   .section(QLatin1Char('\n'), 0, 0);
    }
    // Strict decoding refuses a stray character instead of skipping it, which is why the text is
    // trimmed first. A text that decodes well but to the wrong number of bytes gets the same
    // message.
    const QByteArray::FromBase64Result key
        = QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!key || key.decoded.size() != vz::ed25519::PublicKeyBytes) {
        fail(Usage,
            QStringLiteral("javni ključ '%1' nije base64 zapis od %2 bajta")
                .arg(text.trimmed())
                .arg(vz::ed25519::PublicKeyBytes));
    }
    return key.decoded;
}

int keygen(const Arguments& arguments)
{
    if (!arguments.positional.isEmpty()) {
        fail(Usage, QStringLiteral("keygen ne prima argumente osim --key"));
    }
    const KeyFiles files = keyFiles(arguments);
    // Both names are checked before anything is generated, so a leftover .pub does not leave a new
    // private key without its public file. A .serial that is already there is kept, and sign goes
    // on from its number.
    for (const QString& path : {files.privateKey, files.publicKey}) {
        if (anythingAt(path)) {
            fail(FileError, QStringLiteral("%1 već postoji; novi ključ se ne pravi preko starog").arg(quoted(path)));
        }
    }
    const vz::ed25519::PrivateKey key = vz::ed25519::PrivateKey::generate();
    const QByteArray publicKey = key.publicKey();
    writeNewFile(files.privateKey, key.toPem(), 0600);
    writeNewFile(files.publicKey, publicKey.toBase64() + '\n', 0644);
    print(stdout,
        QStringLiteral("Privatni ključ: %1 (samo za vlasnika; čuvajte ga van servera)\n"
                       "Javni ključ: %2\n"
                       "KeyId: %3\n"
                       "U instalacioni fajl: [Trust] PublicKeys=%4\n")
            .arg(files.privateKey, files.publicKey, QString::fromLatin1(vz::SignedEnvelope::keyIdOf(publicKey)),
                QString::fromLatin1(publicKey.toBase64())));
    return Done;
}

// The signature now beside the description; nothing when there is none or
// it cannot be read.
std::optional<vz::SignedEnvelope> publishedEnvelope(const QString& signature)
{
    QFile file(signature);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // The reason for a failed parse is not asked for (nullptr). Without an envelope, sign takes
    // its serial from the records beside the keys and has no former location to keep.
    return vz::SignedEnvelope::parse(file.read(vz::SignedEnvelope::MaxBytes + 1), nullptr);
}

// Argument checks and key loading come before the first write, so a refused argument or key leaves
// the old signature and the serial records as they were. After that come the signature, the
// records and the warnings, which do not change the exit code. rollout calls this as its last
// step.
int sign(const Arguments& arguments)
{
    if (arguments.positional.size() != 1) {
        fail(Usage, QStringLiteral("sign traži tačno jedan opis ažuriranja"));
    }
    const QString description = arguments.positional.at(0);
    const QList<KeyFiles> signers = signingKeys(arguments);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime expires = expiryFrom(
        arguments.options.value(QStringLiteral("--expires"), QStringLiteral("%1d").arg(DefaultValidDays)), now);
    if (expires <= now) {
        fail(Usage, QStringLiteral("rok važenja %1 je već prošao").arg(vz::SignedEnvelope::expiresText(expires)));
    }
    const QString signature = description + QStringLiteral(".sig");
    // Installations keep one mark over every key: the serial goes on from
    // the published signature too, whichever key made it, so a new key
    // starts above the old one's last serial.
    const std::optional<vz::SignedEnvelope> published = publishedEnvelope(signature);
    // The highest number found wins. With 7 in the published signature and records of 5 and 9
    // beside two keys, `last` is 9 and the new serial is 10. With none of them, `last` is 0 and
    // the first serial is 1.
    qint64 last = published ? published->serial : 0;
    for (const KeyFiles& files : signers) {
        last = std::max(last, lastSerial(files.serial));
    }
    qint64 serial = last + 1;
    if (arguments.options.contains(QStringLiteral("--serial"))) {
        const std::optional<qint64> given = wholeNumber(arguments.options.value(QStringLiteral("--serial")));
        if (!given) {
            fail(Usage,
                QStringLiteral("--serial '%1' nije ceo broj od 0 do %2")
                    .arg(arguments.options.value(QStringLiteral("--serial")))
                    .arg(vz::SignedEnvelope::MaxSerial));
        }
        // A typed serial may leave a gap but must not repeat or go back: after 9, 12 is accepted
        // and 9 is not.
        serial = *given;
        if (serial <= last) {
            fail(Usage,
                QStringLiteral("--serial %1 nije veći od poslednjeg potpisanog (%2); program odbija manji broj, a isti "
                               "broj prihvata samo za isti sadržaj")
                    .arg(serial)
                    .arg(last));
        }
    }
    if (serial > vz::SignedEnvelope::MaxSerial) {
        fail(Usage, QStringLiteral("serijski broj je dostigao najveću vrednost %1").arg(vz::SignedEnvelope::MaxSerial));
    }

    // Read once: the digest to be signed and the section warnings further down come from the same
    // bytes, even if the file changes meanwhile.
    const QByteArray bytes = readFile(description, vz::MaxUpdateFileBytes, QStringLiteral("Opis ažuriranja"));
    std::vector<vz::ed25519::PrivateKey> keys;
    QList<QByteArray> publicKeys;
    for (const KeyFiles& files : signers) {
        keys.push_back(loadPrivateKey(files.privateKey));
        // Compared by public key and not by path, so one key under two file names is caught.
        // Otherwise the envelope would list the same KeyId twice.
        if (publicKeys.contains(keys.back().publicKey())) {
            fail(Usage, QStringLiteral("ključ %1 je zadat dva puta").arg(quoted(files.privateKey)));
        }
        publicKeys.append(keys.back().publicKey());
    }
    if (keys.size() > size_t(vz::SignedEnvelope::MaxSigners)) {
        fail(Usage, QStringLiteral("opis može da potpiše najviše %1 ključeva").arg(vz::SignedEnvelope::MaxSigners));
    }
    // Where the description is valid, inside the signed part; a signature
    // made again keeps the published one's place unless told otherwise.
    const QByteArray location = arguments.options.contains(QStringLiteral("--location"))
        ? vz::SignedEnvelope::locationKey(arguments.options.value(QStringLiteral("--location")))
        : (published ? published->location : QByteArray());
    // The signature covers this digest and not the description's own bytes, so any later edit of
    // the description needs a new run of sign.
    const QByteArray descriptionDigest = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    QByteArrayList keyIds;
    // One key: the envelope installations of every version read; several:
    // the form that carries a signature of each (k of n keys).
    if (keys.size() == 1) {
        keyIds << vz::SignedEnvelope::keyIdOf(publicKeys.front());
        const QByteArray lines
            = vz::SignedEnvelope::signedLines(keyIds.front(), serial, expires, descriptionDigest, location);
        replaceFile(signature, vz::SignedEnvelope::compose(lines, keys.front().sign(lines)), 0644);
    } else {
        const QByteArray lines = vz::SignedEnvelope::severalSignedLines(serial, expires, descriptionDigest, location);
        QList<vz::SignedEnvelope::Signer> signatures;
        // All keys sign the same lines. These are made without a key id, unlike the form for one
        // key, so each id travels next to its signature.
        for (const vz::ed25519::PrivateKey& key : keys) {
            keyIds << vz::SignedEnvelope::keyIdOf(key.publicKey());
            signatures.append({keyIds.back(), key.sign(lines)});
        }
        replaceFile(signature, vz::SignedEnvelope::composeSeveral(lines, signatures), 0644);
    }
    // Written after the signature: if this fails, the published .sig already carries the number
    // and the next run reads it from there. Each key used gets the same serial, so a later run
    // with just one of them still goes on above it.
    for (const KeyFiles& files : signers) {
        replaceFile(files.serial, QByteArray::number(serial) + '\n', 0600);
    }

    // The program leaves out sections without a digest; better said now.
    const vz::TIniFile ini = vz::TIniFile::fromBytes(bytes);
    // A reminder for the publisher and not a refusal: the signature is already written at this
    // point. A key with an empty value is reported like a missing one.
    for (const QString& section : ini.sections()) {
        for (const QString& required : {QStringLiteral("SHA256"), QStringLiteral("Size")}) {
            if (ini.readString(section, required).isEmpty()) {
                print(stderr,
                    QStringLiteral("Upozorenje: sekcija [%1] nema %2; program je neće prihvatiti (vidite "
                                   "naredbu digest).\n")
                        .arg(section, required));
            }
        }
        if (!ini.readString(section, QStringLiteral("NotesURL")).isEmpty()
            && ini.readString(section, QStringLiteral("NotesSHA256")).isEmpty()) {
            print(stderr,
                QStringLiteral("Upozorenje: sekcija [%1] ima NotesURL bez NotesSHA256; program neće prikazati te "
                               "beleške (vidite naredbu notes).\n")
                    .arg(section));
        }
    }
    // Empty when neither --location nor the published signature gave a place.
    if (location.isEmpty()) {
        print(stderr,
            QStringLiteral("Upozorenje: bez --location potpis važi na svakoj lokaciji; instalacija sa [Trust] "
                           "RequireLocation=1 ga odbija.\n"));
    }
    // daysTo compares calendar dates, so the time of day does not count; both values are in UTC.
    if (now.daysTo(expires) > vz::TrustPolicy::DefaultMaxValidityDays) {
        print(stderr,
            QStringLiteral("Upozorenje: potpis važi više od %1 dana; program sa podrazumevanim podešavanjem "
                           "([Trust] MaxSignatureDays) ga odbija.\n")
                .arg(vz::TrustPolicy::DefaultMaxValidityDays));
    }
    print(stdout,
        QStringLiteral("Potpis: %1\nKeyId: %2\nSerial: %3\nExpires: %4\n%5")
            .arg(signature, QString::fromLatin1(keyIds.join(", ")))
            .arg(serial)
            .arg(vz::SignedEnvelope::expiresText(expires),
                location.isEmpty() ? QString() : QStringLiteral("Location: %1\n").arg(QString::fromLatin1(location))));
    return Done;
}

// The key list now beside the description; nothing when there is none or
// it cannot be read.
std::optional<vz::KeyList> publishedKeyList(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    // As with publishedEnvelope, a list that cannot be parsed counts as none. The record beside
    // the root key then decides the next version alone, and keylist has no former keys to report
    // as revoked.
    return vz::KeyList::parse(file.read(vz::KeyList::MaxBytes + 1), nullptr);
}

// Works like sign, one level up: the root key signs a numbered list of public keys, and the listed
// keys sign descriptions. The root key is loaded after the arguments have been checked, and the
// list is written before the version record, so the published list holds the number even if
// writing the record fails.
int keylist(const Arguments& arguments)
{
    if (arguments.positional.size() < 2) {
        fail(Usage, QStringLiteral("keylist traži opis ažuriranja i bar jedan javni ključ"));
    }
    if (!arguments.options.contains(QStringLiteral("--root"))) {
        fail(Usage, QStringLiteral("keylist traži --root <korenski ključ>"));
    }
    const QString description = arguments.positional.at(0);
    const KeyFiles root = keyFilesOf(arguments.options.value(QStringLiteral("--root")));
    // The ending ".serial" has 7 characters: for root.key the serial path is root.serial, and this
    // becomes root.version.
    const QString versionFile = root.serial.chopped(7) + QStringLiteral(".version");
    const QString output = description + QStringLiteral(".keys");
    QList<QByteArray> keys;
    for (const QString& argument : arguments.positional.mid(1)) {
        const QByteArray key = publicKeyArgument(argument);
        // publicKeyArgument has checked the encoding and the length; this asks whether the bytes
        // can serve as a key at all.
        const QString fault = vz::ed25519::publicKeyFault(key);
        if (!fault.isEmpty()) {
            fail(Usage, QStringLiteral("javni ključ '%1' nije upotrebljiv: %2").arg(argument, fault));
        }
        // keys.size() is the upper bound for --threshold below, so a key counted twice would allow
        // a threshold the distinct keys cannot meet: A and A again would permit 2.
        if (keys.contains(key)) {
            fail(Usage, QStringLiteral("javni ključ '%1' je naveden dva puta").arg(argument));
        }
        keys.append(key);
    }
    if (keys.size() > vz::KeyList::MaxKeys) {
        fail(Usage, QStringLiteral("lista može da ima najviše %1 ključeva").arg(vz::KeyList::MaxKeys));
    }
    int threshold = 1;
    if (arguments.options.contains(QStringLiteral("--threshold"))) {
        const std::optional<qint64> given = wholeNumber(arguments.options.value(QStringLiteral("--threshold")));
        // With three keys, 1 to 3 pass. 0 would ask for no signature at all, and 4 could not be
        // reached.
        if (!given || *given < 1 || *given > keys.size()) {
            fail(Usage,
                QStringLiteral("--threshold '%1' nije ceo broj od 1 do broja ključeva (%2)")
                    .arg(arguments.options.value(QStringLiteral("--threshold")))
                    .arg(keys.size()));
        }
        threshold = static_cast<int>(*given);
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime expires = expiryFrom(
        arguments.options.value(QStringLiteral("--expires"), QStringLiteral("%1d").arg(DefaultKeyListDays)), now);
    if (expires <= now) {
        fail(Usage, QStringLiteral("rok važenja %1 je već prošao").arg(vz::SignedEnvelope::expiresText(expires)));
    }
    // Installations refuse a lower version and the same one with other
    // content: the version goes on from the published list and the record.
    const std::optional<vz::KeyList> published = publishedKeyList(output);
    // The higher of the two counts, so a lost record or a list missing from the folder does not
    // set the version back as long as the other is there. A record of 4 and a published version 6
    // give 7.
    const qint64 last = std::max(lastSerial(versionFile), published ? published->version : 0);
    qint64 version = last + 1;
    if (arguments.options.contains(QStringLiteral("--version"))) {
        const std::optional<qint64> given = wholeNumber(arguments.options.value(QStringLiteral("--version")));
        // A 0 passes this check and is refused by the comparison with `last`, which is at least 0.
        if (!given || *given > vz::KeyList::MaxVersion) {
            fail(Usage,
                QStringLiteral("--version '%1' nije ceo broj od 1 do %2")
                    .arg(arguments.options.value(QStringLiteral("--version")))
                    .arg(vz::KeyList::MaxVersion));
        }
        version = *given;
        if (version <= last) {
            fail(Usage,
                QStringLiteral("--version %1 nije veća od poslednje liste (%2); program odbija manju verziju, a istu "
                               "prihvata samo za isti sadržaj")
                    .arg(version)
                    .arg(last));
        }
    }
    if (version > vz::KeyList::MaxVersion) {
        fail(Usage, QStringLiteral("verzija liste je dostigla najveću vrednost %1").arg(vz::KeyList::MaxVersion));
    }
    // Here --root names the root's private key, while verify takes the root's public key under the
    // same option.
    const vz::ed25519::PrivateKey rootKey = loadPrivateKey(root.privateKey);
    const QByteArray rootKeyId = vz::SignedEnvelope::keyIdOf(rootKey.publicKey());
    const QByteArray lines = vz::KeyList::signedLines(version, expires, threshold, keys, rootKeyId);
    replaceFile(output, vz::KeyList::compose(lines, rootKey.sign(lines)), 0644);
    replaceFile(versionFile, QByteArray::number(version) + '\n', 0600);
    // `published` was read before the output file was replaced, so it still holds the former list.
    // A key is revoked by being absent from the new list; there is no entry that says so, which is
    // why the two lists are compared here.
    if (published) {
        for (const QByteArray& key : published->keys) {
            if (!keys.contains(key)) {
                print(stdout,
                    QStringLiteral("Opozvan: %1 (opisi potpisani njime odbijaju se od sledeće provere)\n")
                        .arg(QString::fromLatin1(vz::SignedEnvelope::keyIdOf(key))));
            }
        }
    }
    QStringList ids;
    for (const QByteArray& key : keys) {
        ids << QString::fromLatin1(vz::SignedEnvelope::keyIdOf(key));
    }
    print(stdout,
        QStringLiteral("Lista ključeva: %1\nVersion: %2\nExpires: %3\nThreshold: %4\nKeys: %5\nRootKeyId: %6\n"
                       "U instalacioni fajl: [Trust] RootKeys=%7\n")
            .arg(output)
            .arg(version)
            .arg(vz::SignedEnvelope::expiresText(expires))
            .arg(threshold)
            .arg(ids.join(QStringLiteral(", ")), QString::fromLatin1(rootKeyId),
                QString::fromLatin1(rootKey.publicKey().toBase64())));
    return Done;
}

// There are two ways to learn which keys may sign: the public key argument with a threshold of 1,
// or the key list, which must itself be accepted under the root key before its keys and threshold
// are used. A refusal prints its reason and returns Refused; unreadable files and malformed keys
// go through fail() instead.
int verify(const Arguments& arguments)
{
    const bool withRoot = arguments.options.contains(QStringLiteral("--root"));
    if (arguments.positional.size() != (withRoot ? 1 : 2)) {
        fail(Usage, QStringLiteral("verify traži opis ažuriranja i javni ključ (ili --root <korenski javni ključ>)"));
    }
    const QString description = arguments.positional.at(0);
    QList<QByteArray> publicKeys;
    int threshold = 1;
    if (withRoot) {
        const QString listFile = description + QStringLiteral(".keys");
        const QByteArray rootKey = publicKeyArgument(arguments.options.value(QStringLiteral("--root")));
        // A missing list is a refusal, exit code 1, and not a file error: with --root nothing else
        // says which keys count.
        if (!QFileInfo(listFile).isFile()) {
            print(stderr, QStringLiteral("Nema liste ključeva %1.\n").arg(quoted(listFile)));
            return Refused;
        }
        const vz::KeyListVerdict list
            = vz::verifyKeyList(readFile(listFile, vz::KeyList::MaxBytes, QStringLiteral("Lista ključeva")), {rootKey},
                QDateTime::currentDateTimeUtc());
        if (!list.accepted()) {
            print(stderr, list.reason + QLatin1Char('\n'));
            return Refused;
        }
        print(stdout,
            QStringLiteral("Lista ključeva je ispravna.\nVersion: %1\nExpires: %2\nThreshold: %3\n")
                .arg(list.list.version)
                .arg(vz::SignedEnvelope::expiresText(list.list.expires))
                .arg(list.list.threshold));
        publicKeys = list.list.keys;
        threshold = list.list.threshold;
    } else {
        publicKeys = {publicKeyArgument(arguments.positional.at(1))};
    }
    const QString signature
        = arguments.options.value(QStringLiteral("--signature"), description + QStringLiteral(".sig"));
    // Read before the signature is looked for, so a description that cannot be read ends with exit
    // code 3 even when it has no signature either.
    const QByteArray bytes = readFile(description, vz::MaxUpdateFileBytes, QStringLiteral("Opis ažuriranja"));
    if (!QFileInfo(signature).isFile()) {
        print(stderr,
            QStringLiteral("Opis ažuriranja nije potpisan: nema fajla sa potpisom %1.\n").arg(quoted(signature)));
        return Refused;
    }
    // Not read through readFile, which would turn an oversized signature into a file error. At
    // most one byte above the limit is read, and the verdict is left to verifyEnvelope.
    QFile file(signature);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(FileError,
            QStringLiteral("fajl sa potpisom %1 ne može da se pročita: %2").arg(quoted(signature), file.errorString()));
    }
    const vz::EnvelopeVerdict verdict = vz::verifyEnvelope(
        file.read(vz::SignedEnvelope::MaxBytes + 1), bytes, publicKeys, QDateTime::currentDateTimeUtc(), threshold);
    if (!verdict.accepted()) {
        print(stderr, verdict.reason + QLatin1Char('\n'));
        return Refused;
    }
    print(stdout,
        QStringLiteral("Potpis je ispravan.\nKeyId: %1\nSerial: %2\nExpires: %3\n")
            .arg(QString::fromLatin1(verdict.keyId))
            .arg(verdict.serial)
            .arg(vz::SignedEnvelope::expiresText(verdict.expires)));
    return Done;
}

int digest(const Arguments& arguments)
{
    if (arguments.positional.size() != 1) {
        fail(Usage, QStringLiteral("digest traži tačno jedan fajl"));
    }
    const QString path = arguments.positional.at(0);
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        fail(FileError, QStringLiteral("fajl %1 ne može da se pročita: %2").arg(quoted(path), file.errorString()));
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Hashes the file piece by piece from the open device, so unlike the commands that use
    // readFile this one sets no size limit. false means that reading did not succeed.
    if (!hash.addData(&file)) {
        fail(FileError, QStringLiteral("fajl %1 ne može da se pročita: %2").arg(quoted(path), file.errorString()));
    }
    print(stdout,
        QStringLiteral("SHA256=%1\nSize=%2\n").arg(QString::fromLatin1(hash.result().toHex())).arg(file.size()));
    return Done;
}

int notes(const Arguments& arguments)
{
    if (arguments.positional.size() != 1) {
        fail(Usage, QStringLiteral("notes traži tačno jedan fajl"));
    }
    const QString path = arguments.positional.at(0);
    const QByteArray bytes = readFile(path, vz::MaxReleaseNotesBytes, QStringLiteral("Beleške o izmenama"));
    QString error;
    // The resulting text is not needed here; the call serves as the check of the bytes, and its
    // message goes into the failure. The size limit has already been applied by readFile.
    if (!vz::releaseNotesText(bytes, QString(), error)) {
        fail(FileError, QStringLiteral("%1: %2").arg(quoted(path), error));
    }
    const QString location = arguments.options.value(QStringLiteral("--url"), QFileInfo(path).fileName());
    // The digest is taken over the raw bytes, so the file has to be published byte for byte:
    // changed line endings alone give another digest.
    print(stdout,
        QStringLiteral("NotesURL=%1\nNotesSHA256=%2\n")
            .arg(location, QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())));
    return Done;
}

// Lets unique_ptr free the context on each way out of makePatch, also when checkZstd throws
// half-way.
struct CCtxDeleter {
    void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};

// zstd returns its errors in the same size_t as its results, so a value has to pass through here
// before it is used as a size.
void checkZstd(size_t result)
{
    if (ZSTD_isError(result)) {
        fail(FileError,
            QStringLiteral("zakrpa ne može da se napravi: %1").arg(QString::fromUtf8(ZSTD_getErrorName(result))));
    }
}

// What `zstd --patch-from` makes: the old file as a raw prefix and a window
// above the larger file, so that a byte of the new file reaches its old place.
QByteArray makePatch(const QByteArray& oldBytes, const QByteArray& newBytes)
{
    const std::unique_ptr<ZSTD_CCtx, CCtxDeleter> context(ZSTD_createCCtx());
    if (!context) {
        fail(FileError, QStringLiteral("zakrpa ne može da se napravi: nema dovoljno memorije"));
    }
    int windowLog = 10; // the smallest the format allows
    // Stops at the first power of two above the larger file. For 4 MiB (2^22) that is 23, a window
    // of 8 MiB; for 1000 bytes it stays at 10. A file of exactly MaxDeltaFileBytes (2^30) gives
    // 31, the 2 GiB window that is the upper end.
    while (windowLog < 31 && (qint64(1) << windowLog) <= std::max(oldBytes.size(), newBytes.size())) {
        ++windowLog;
    }
    checkZstd(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_compressionLevel, DeltaLevel));
    checkZstd(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_windowLog, windowLog));
    checkZstd(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_enableLongDistanceMatching, 1));
    checkZstd(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_checksumFlag, 1));
    checkZstd(ZSTD_CCtx_setParameter(context.get(), ZSTD_c_contentSizeFlag, 1));
    // The context refers to oldBytes without copying it, so the array must stay alive and
    // unchanged until ZSTD_compress2 has returned. A prefix holds for the next frame only, and
    // whoever unpacks the patch must supply the same old bytes.
    checkZstd(ZSTD_CCtx_refPrefix(context.get(), oldBytes.constData(), static_cast<size_t>(oldBytes.size())));
    // ZSTD_compressBound gives the largest size a single-pass compression of this input can need,
    // so the one call below has enough room even when nothing matches. The array is cut to the
    // real length afterwards.
    QByteArray patch(
        static_cast<qsizetype>(ZSTD_compressBound(static_cast<size_t>(newBytes.size()))), Qt::Uninitialized);
    const size_t size = ZSTD_compress2(context.get(), patch.data(), static_cast<size_t>(patch.size()),
        newBytes.constData(), static_cast<size_t>(newBytes.size()));
    checkZstd(size);
    patch.truncate(static_cast<qsizetype>(size));
    return patch;
}

int delta(const Arguments& arguments)
{
    if (arguments.positional.size() != 3) {
        fail(Usage, QStringLiteral("delta traži stari fajl, novi fajl i ime zakrpe"));
    }
    const QString oldFile = arguments.positional.at(0);
    const QString newFile = arguments.positional.at(1);
    const QString patchFile = arguments.positional.at(2);
    vz::TSimpleVersion from;
    // A given --from replaces the version stored in the old file, which is then not looked up; it
    // serves files that carry none.
    if (arguments.options.contains(QStringLiteral("--from"))) {
        const QString text = arguments.options.value(QStringLiteral("--from"));
        try {
            from = vz::StrToSimpleVersion(text);
        } catch (const std::exception&) {
            fail(Usage, QStringLiteral("--from '%1' nije verzija oblika 4.2.0.118").arg(text));
        }
    } else {
        from = vz::GetFileVersion(oldFile);
    }
    // The version is part of the names of the printed keys, so there is no going on without it.
    // The check comes before two files of up to 1 GiB each are read and compressed.
    if (!vz::IsVersionSet(from)) {
        fail(Usage,
            QStringLiteral("verzija starog fajla %1 ne može da se pročita; zadajte je opcijom --from")
                .arg(quoted(oldFile)));
    }
    // Asked early to spare a long compression; writeNewFile refuses an existing name once more at
    // the end.
    if (anythingAt(patchFile)) {
        fail(FileError,
            QStringLiteral("%1 već postoji; zakrpa se ne piše preko postojećeg fajla").arg(quoted(patchFile)));
    }
    const QByteArray oldBytes = readFile(oldFile, MaxDeltaFileBytes, QStringLiteral("Stari fajl"));
    const QByteArray newBytes = readFile(newFile, MaxDeltaFileBytes, QStringLiteral("Novi fajl"));
    const QByteArray patch = makePatch(oldBytes, newBytes);
    writeNewFile(patchFile, patch, 0644);

    const QString version = vz::SimpleVersionToStr(from);
    const QString location = arguments.options.value(QStringLiteral("--url"), QFileInfo(patchFile).fileName());
    print(stdout,
        QStringLiteral("Delta.%1=%2\nDeltaSHA256.%1=%3\nDeltaSize.%1=%4\n")
            .arg(version, location,
                QString::fromLatin1(QCryptographicHash::hash(patch, QCryptographicHash::Sha256).toHex()))
            .arg(patch.size()));
    print(stderr,
        QStringLiteral("Zakrpa %1: %2 bajtova umesto %3. Sekcija mora da ima i SHA256=%4 novog fajla.\n")
            .arg(quoted(patchFile))
            .arg(patch.size())
            .arg(newBytes.size())
            .arg(QString::fromLatin1(QCryptographicHash::hash(newBytes, QCryptographicHash::Sha256).toHex())));
    return Done;
}

QString shareText(const QString& customer, qint32 module, vz::TSimpleVersion version, std::optional<int> percent)
{
    // The bucket is worked out from customer, module and version together, so the answer holds for
    // this one version and has to be asked again for the next. firstShare turns the bucket into
    // the percentage from which the customer is offered the version.
    const int bucket = vz::Rollout::bucket(customer, module, version);
    QString text = QStringLiteral("Kupac '%1': modul %2, verzija %3 mu se nudi od Rollout=%4")
                       .arg(customer, QString::number(module), vz::SimpleVersionToStr(version))
                       .arg(vz::Rollout::firstShare(bucket));
    // Empty when parsePercent found no percentage in the section; the text then leaves out the
    // present state.
    if (percent) {
        text += vz::Rollout::offered(bucket, *percent) ? QStringLiteral(" (sada Rollout=%1: nudi se)").arg(*percent)
                                                       : QStringLiteral(" (sada Rollout=%1: ne nudi se)").arg(*percent);
    }
    return text + QLatin1Char('\n');
}

// Takes three forms: two positional arguments with --customer print the customer's share and write
// nothing, three set the percentage, and three with --customer do both. A change is made and
// checked in memory, then the description is replaced, then sign runs if it is to be signed again.
int rollout(const Arguments& arguments)
{
    const qsizetype count = arguments.positional.size();
    const bool showOnly = count == 2 && arguments.options.contains(QStringLiteral("--customer"));
    if (count != 3 && !showOnly) {
        fail(Usage, QStringLiteral("rollout traži opis, sekciju i procenat (ili --customer)"));
    }
    const QString description = arguments.positional.at(0);
    const QString section = arguments.positional.at(1).trimmed();
    const std::optional<qint32> module = [&section]() -> std::optional<qint32> {
        bool ok = false;
        const int value = section.toInt(&ok);
        return ok ? std::optional<qint32>(value) : std::nullopt;
    }();
    if (!module) {
        fail(Usage, QStringLiteral("sekcija '%1' nije oznaka modula").arg(section));
    }
    std::optional<int> percent;
    if (!showOnly) {
        percent = vz::Rollout::parsePercent(arguments.positional.at(2));
        if (!percent) {
            fail(Usage, QStringLiteral("procenat '%1' nije ceo broj od 0 do 100").arg(arguments.positional.at(2)));
        }
    }
    const QByteArray bytes = readFile(description, vz::MaxUpdateFileBytes, QStringLiteral("Opis ažuriranja"));
    const vz::TIniFile before = vz::TIniFile::fromBytes(bytes);
    vz::TSimpleVersion version;
    // The version is read even when just the percentage changes, so a section without a readable
    // Ver stops here, before anything is written.
    try {
        version = vz::StrToSimpleVersion(before.readString(section, QStringLiteral("Ver")));
    } catch (const std::exception&) {
        fail(FileError, QStringLiteral("sekcija [%1] nema ispravnu verziju Ver").arg(section));
    }
    // Empty at this point means the form that only shows: the other form has already failed on a
    // bad percentage.
    if (!percent) {
        const std::optional<int> now = vz::Rollout::parsePercent(before.readString(section, QStringLiteral("Rollout")));
        print(stdout, shareText(arguments.options.value(QStringLiteral("--customer")), *module, version, now));
        return Done;
    }

    // An existing .sig no longer matches once the description changes, so it has to be made again;
    // a given --key asks for a signature even where there was none.
    const bool resign
        = anythingAt(description + QStringLiteral(".sig")) || arguments.options.contains(QStringLiteral("--key"));
    if (resign) {
        // A key that cannot be used must stop the change before the description does.
        loadPrivateKey(keyFiles(arguments).privateKey);
    }
    QByteArray changed;
    try {
        changed = vz::publish::setRolloutKey(bytes, section, *percent);
    } catch (const vz::publish::RolloutEditError& error) {
        fail(FileError, QString::fromUtf8(error.what()));
    }
    // Reads the edited bytes back before they are written. If two sections share the name, the
    // edit and the reader may settle on different ones; the values then differ and the command
    // stops with the description untouched.
    if (vz::TIniFile::fromBytes(changed).readString(section, QStringLiteral("Rollout")) != QString::number(*percent)) {
        fail(FileError,
            QStringLiteral("Rollout u sekciji [%1] ne može pouzdano da se izmeni (dupla sekcija?)").arg(section));
    }
    const QFileInfo info(description);
    // replaceFile creates a new file, so the mode must be given again. Only the read bit for
    // others decides: a 0644 file stays 0644, and a 0640 one becomes 0600.
    replaceFile(description, changed, info.permissions() & QFileDevice::ReadOther ? 0644 : 0600);
    print(stdout, QStringLiteral("Sekcija [%1]: Rollout=%2\n").arg(section).arg(*percent));
    if (arguments.options.contains(QStringLiteral("--customer"))) {
        print(stdout, shareText(arguments.options.value(QStringLiteral("--customer")), *module, version, percent));
    }
    if (!resign) {
        print(stderr,
            QStringLiteral("Upozorenje: opis nije potpisan (nema %1.sig); potpišite ga naredbom sign.\n")
                .arg(description));
        return Done;
    }
    // A command line for sign, put together here. `repeated` stays empty, so signingKeys falls
    // back to the key in options. --serial is not passed on, so the next number is used, and
    // without --location sign keeps the place from the published signature.
    Arguments signing;
    signing.positional << description;
    for (const QString& option : {QStringLiteral("--key"), QStringLiteral("--expires"), QStringLiteral("--location")}) {
        if (arguments.options.contains(option)) {
            signing.options.insert(option, arguments.options.value(option));
        }
    }
    return sign(signing);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.size() == 1
        && (arguments[0] == QStringLiteral("--help") || arguments[0] == QStringLiteral("-h")
            || arguments[0] == QStringLiteral("help"))) {
        std::fputs(HelpText, stdout);
        return Done;
    }
    try {
        if (arguments.isEmpty()) {
            fail(Usage, QStringLiteral("naredba nije zadata"));
        }
        const QString command = arguments.at(0);
        const QStringList rest = arguments.mid(1);
        // Looked for before parseArguments, which would refuse --help as an unknown option.
        if (rest.contains(QStringLiteral("--help"))) {
            std::fputs(HelpText, stdout);
            return Done;
        }
        if (command == QStringLiteral("keygen")) {
            return keygen(parseArguments(rest, {QStringLiteral("--key")}));
        }
        if (command == QStringLiteral("sign")) {
            // The second list lets --key repeat, each one adding a signer. The name must stand in
            // the first list too, because parseArguments checks that one for each option.
            return sign(parseArguments(rest,
                {QStringLiteral("--key"), QStringLiteral("--expires"), QStringLiteral("--serial"),
                    QStringLiteral("--location")},
                {QStringLiteral("--key")}));
        }
        if (command == QStringLiteral("keylist")) {
            return keylist(parseArguments(rest,
                {QStringLiteral("--root"), QStringLiteral("--expires"), QStringLiteral("--version"),
                    QStringLiteral("--threshold")}));
        }
        if (command == QStringLiteral("verify")) {
            return verify(parseArguments(rest, {QStringLiteral("--signature"), QStringLiteral("--root")}));
        }
        if (command == QStringLiteral("digest")) {
            return digest(parseArguments(rest, {}));
        }
        if (command == QStringLiteral("notes")) {
            return notes(parseArguments(rest, {QStringLiteral("--url")}));
        }
        if (command == QStringLiteral("rollout")) {
            // --expires and --location play no part in the percentage; they are taken here to be
            // handed on to sign.
            return rollout(parseArguments(rest,
                {QStringLiteral("--customer"), QStringLiteral("--key"), QStringLiteral("--expires"),
                    QStringLiteral("--location")}));
        }
        if (command == QStringLiteral("delta")) {
            return delta(parseArguments(rest, {QStringLiteral("--from"), QStringLiteral("--url")}));
        }
        fail(Usage, QStringLiteral("nepoznata naredba '%1'").arg(command));
    } catch (const Failure& failure) {
        print(stderr, QStringLiteral("vazazezaduz-publish: %1\n").arg(failure.text));
        if (failure.code == Usage) {
            std::fputs("Pomoć: vazazezaduz-publish --help\n", stderr);
        }
        return failure.code;
    } catch (const std::exception& error) {
        // Reached by exceptions that no command turned into a Failure. They carry no exit code of
        // their own, so FileError stands for them.
        print(stderr, QStringLiteral("vazazezaduz-publish: %1\n").arg(QString::fromUtf8(error.what())));
        return FileError;
    }
}
