// The time signature verification adds to one update check.
//
// Usage: bench_trust [description KiB] [rounds]   (default 10 KiB, 2000 rounds)
//
// A description of the given size is signed once with a new key; then each
// round does what the check does between the download and the parsing: the
// envelope read, the Ed25519 verification, the SHA-256 of the description,
// the expiry, and the serial looked up in (and, the first time, written to)
// a per-user settings file. The verification without the settings file is
// timed apart, and so is the check of an installation with a root key: the
// key list of 16 keys (each a curve point checked) verified with the root
// key, then a description signed by 2 of them. The fastest and the median
// round of each are printed.
#include "discovery/KeyList.h"
#include "discovery/SignedEnvelope.h"
#include "discovery/TrustPolicy.h"
#include "platform/Clock.h"
#include "platform/QSettingsStore.h"
#include "support/Ed25519.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

struct Figures {
    double fastest = 0;
    double median = 0;
};

template <typename Work>
Figures timeRounds(int rounds, Work work)
{
    std::vector<double> micros;
    micros.reserve(static_cast<size_t>(rounds));
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer timer;
        timer.start();
        if (!work()) {
            std::fprintf(stderr, "bench_trust: a round was refused\n");
            std::exit(1);
        }
        micros.push_back(static_cast<double>(timer.nsecsElapsed()) / 1000.0);
    }
    std::sort(micros.begin(), micros.end());
    return {micros.front(), micros[micros.size() / 2]};
}

// A description of about `bytes`: sections as a publisher writes them.
QByteArray description(qsizetype bytes)
{
    QByteArray text = "; izdanje za benchmark\r\n";
    for (int id = 1; text.size() < bytes; ++id) {
        text += "[" + QByteArray::number(id) + "]\r\nVer=4.2.0." + QByteArray::number(id)
            + "\r\nDatVer=12.3.2026 10:15:00\r\nURL=http://127.0.0.1/moduli/Modul" + QByteArray::number(id)
            + ".exe\r\nSHA256=" + QCryptographicHash::hash(QByteArray::number(id), QCryptographicHash::Sha256).toHex()
            + "\r\nSize=1048576\r\n";
    }
    return text.left(bytes);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    const qsizetype kibibytes = arguments.size() > 1 ? arguments[1].toLongLong() : 10;
    const int rounds = arguments.size() > 2 ? arguments[2].toInt() : 2000;
    if (kibibytes <= 0 || rounds <= 0) {
        std::fputs("usage: bench_trust [description KiB] [rounds]\n", stderr);
        return 2;
    }

    const QByteArray text = description(kibibytes * 1024);
    const vz::ed25519::PrivateKey key = vz::ed25519::PrivateKey::generate();
    const QDateTime expires = QDateTime::currentDateTimeUtc().addDays(30);
    const QByteArray lines = vz::SignedEnvelope::signedLines(vz::SignedEnvelope::keyIdOf(key.publicKey()), 7, expires,
        QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
    vz::FetchedEnvelope envelope;
    envelope.outcome = vz::FetchedEnvelope::Outcome::Received;
    envelope.bytes = vz::SignedEnvelope::compose(lines, key.sign(lines));

    QTemporaryDir folder;
    vz::QSettingsStore store(folder.filePath(QStringLiteral("user.ini")));
    vz::SystemClock clock;
    vz::TrustPolicy policy({key.publicKey()}, store, clock);
    const QList<QByteArray> keys {key.publicKey()};

    const Figures pure = timeRounds(rounds,
        [&] { return vz::verifyEnvelope(envelope.bytes, text, keys, QDateTime::currentDateTimeUtc()).accepted(); });
    const Figures check = timeRounds(rounds, [&] { return policy.check(envelope, text).accepted(); });

    // A root key, a list of 16 publishing keys asking for 2, and a description signed by 2 of them.
    const vz::ed25519::PrivateKey root = vz::ed25519::PrivateKey::generate();
    std::vector<vz::ed25519::PrivateKey> publishers;
    QList<QByteArray> listed;
    for (int i = 0; i < 16; ++i) {
        publishers.push_back(vz::ed25519::PrivateKey::generate());
        listed.append(publishers.back().publicKey());
    }
    const QByteArray listLines
        = vz::KeyList::signedLines(1, expires.addDays(300), 2, listed, vz::SignedEnvelope::keyIdOf(root.publicKey()));
    vz::FetchedEnvelope keyList;
    keyList.outcome = vz::FetchedEnvelope::Outcome::Received;
    keyList.bytes = vz::KeyList::compose(listLines, root.sign(listLines));
    const QByteArray severalLines = vz::SignedEnvelope::severalSignedLines(
        8, expires, QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex());
    vz::FetchedEnvelope several;
    several.outcome = vz::FetchedEnvelope::Outcome::Received;
    several.bytes = vz::SignedEnvelope::composeSeveral(severalLines,
        {{vz::SignedEnvelope::keyIdOf(listed.at(3)), publishers[3].sign(severalLines)},
            {vz::SignedEnvelope::keyIdOf(listed.at(11)), publishers[11].sign(severalLines)}});
    QTemporaryDir rootFolder;
    vz::QSettingsStore rootStore(rootFolder.filePath(QStringLiteral("user.ini")));
    vz::TrustRules rules;
    rules.rootKeys = {root.publicKey()};
    vz::TrustPolicy rooted({}, rootStore, clock, rules);
    const Figures listOnly = timeRounds(rounds,
        [&] { return vz::verifyKeyList(keyList.bytes, rules.rootKeys, QDateTime::currentDateTimeUtc()).accepted(); });
    const Figures withList
        = timeRounds(rounds, [&] { return rooted.check(several, text, {}, {}, keyList).accepted(); });

    std::printf(
        "Signature verification of a %lld-byte description, %d rounds:\n", static_cast<long long>(text.size()), rounds);
    std::printf("  envelope, Ed25519 and SHA-256 only:          fastest %8.1f us, median %8.1f us\n", pure.fastest,
        pure.median);
    std::printf("  as in one check (with the serial's settings): fastest %8.1f us, median %8.1f us\n", check.fastest,
        check.median);
    std::printf("  key list of 16 keys, root key only:           fastest %8.1f us, median %8.1f us\n", listOnly.fastest,
        listOnly.median);
    std::printf("  root key: the list and 2 of its 16 keys:      fastest %8.1f us, median %8.1f us\n", withList.fastest,
        withList.median);
    return 0;
}
