#pragma once

#include "platform/http/HttpClient.h"

#include <QBuffer>
#include <QByteArray>

#include <functional>
#include <optional>

namespace vz::test {

struct Fetched {
    HttpResponse response;
    QByteArray body;
};

// One GET into memory.
inline Fetched fetch(HttpClient& client, const QString& url, const HttpProgress& progress = {})
{
    Fetched fetched;
    QBuffer buffer(&fetched.body);
    buffer.open(QIODevice::WriteOnly);
    fetched.response = client.get(url, buffer, progress);
    return fetched;
}

// The HttpError that `call` raised; none when it returned normally.
inline std::optional<HttpError> httpErrorOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const HttpError& error) {
        return error;
    }
    return std::nullopt;
}

// The HttpError of a GET into `received`; none when it succeeded. What
// arrived before the failure stays in `received`.
inline std::optional<HttpError> fetchError(HttpClient& client, const QString& url, QByteArray& received)
{
    return httpErrorOf([&] {
        QBuffer buffer(&received);
        buffer.open(QIODevice::WriteOnly);
        client.get(url, buffer);
    });
}

// Bytes 0..255 repeated: a binary body with NULs and CR LF in it.
inline QByteArray binaryBody(qsizetype size)
{
    QByteArray body(size, '\0');
    for (qsizetype i = 0; i < size; ++i) {
        body[i] = static_cast<char>(i % 256);
    }
    return body;
}

} // namespace vz::test
