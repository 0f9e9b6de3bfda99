/*
 * Feeds the same bytes to the key list parser and the envelope parser, checks the bounds of
 * whatever they read, and then passes the bytes to the verifiers, which must refuse them. Parsing
 * and verifying are checked separately, so a well-formed input may be read but still must not be
 * accepted.
 */
#include "FuzzSupport.h"

#include "discovery/KeyList.h"
#include "discovery/SignedEnvelope.h"
#include "support/Ed25519.h"

#include <QDateTime>
#include <QTimeZone>

// The key list beside a description and the envelope of the description
// itself, as a hostile server may send them: each is read or refused with a
// reason, and without the root's or a publisher's private key nothing is
// ever accepted.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using vz::fuzz::check;
    // Only the public half is kept and the private key is dropped at once, so no input can carry a
    // signature made with it. It is generated once per process and shared by all inputs.
    static const QByteArray rootKey = vz::ed25519::PrivateKey::generate().publicKey();
    // A fixed moment keeps the outcome for an input independent of the machine's clock.
    static const QDateTime now(QDate(2026, 4, 1), QTime(12, 0), QTimeZone::utc());
    const QByteArray input = vz::fuzz::bytes(data, size);

    QString error;
    const std::optional<vz::KeyList> list = vz::KeyList::parse(input, &error);
    // Checks both directions: a refusal without a reason fails, and so does a reason beside a list
    // that was read.
    check(list.has_value() == error.isEmpty(), "a refused list says why, a read one says nothing");
    if (list) {
        check(!list->keys.isEmpty() && list->keys.size() <= vz::KeyList::MaxKeys, "a list has 1 to 16 keys");
        check(list->threshold >= 1 && list->threshold <= list->keys.size(), "the threshold is within the keys");
        check(list->version >= 1 && list->version <= vz::KeyList::MaxVersion, "the version is within its bounds");
        check(list->signedPart.size() < input.size(), "the signed part is a part of the input");
        for (const QByteArray& key : list->keys) {
            check(vz::ed25519::publicKeyFault(key).isEmpty(), "every listed key is a usable point");
        }
    }
    check(!vz::verifyKeyList(input, {rootKey}, now).accepted(), "no list is accepted without the root key");

    // Without this, the reason left by a refused list could fail the check on an envelope that was
    // read.
    error.clear();
    const std::optional<vz::SignedEnvelope> envelope = vz::SignedEnvelope::parse(input, &error);
    check(envelope.has_value() == error.isEmpty(), "a refused envelope says why, a read one says nothing");
    if (envelope) {
        check(!envelope->signers.isEmpty() && envelope->signers.size() <= vz::SignedEnvelope::MaxSigners,
            "an envelope has 1 to 8 signatures");
        check(envelope->keyId == envelope->signers.front().keyId, "the first signer names the envelope");
    }
    check(!vz::verifyEnvelope(input, QByteArray(), {rootKey}, now, 1).accepted(),
        "no envelope is accepted without a publisher's key");
    return 0;
}
