#include "platform/http/CurlLibrary.h"

#include "platform/DynamicLibrary.h"
#include "platform/http/HttpClient.h"

#include <QStringList>

namespace vz {

namespace {

template <typename Function>
void resolve(const DynamicLibrary& library, const char* name, Function& into, QStringList& missing)
{
    into = reinterpret_cast<Function>(library.symbol(name));
    if (into == nullptr) {
        missing << QString::fromLatin1(name);
    }
}

CurlLibrary load()
{
    // Loaded once and kept: handles and curl's global state outlive any caller.
    static const DynamicLibrary* const library = new DynamicLibrary({"libcurl.so.4"});
    if (!library->isLoaded()) {
        throw HttpError(QStringLiteral("The HTTP library (libcurl) cannot be loaded: %1").arg(library->errorText()));
    }
    CurlLibrary curl;
    QStringList missing;
    resolve(*library, "curl_easy_init", curl.easy_init, missing);
    resolve(*library, "curl_easy_cleanup", curl.easy_cleanup, missing);
    resolve(*library, "curl_easy_reset", curl.easy_reset, missing);
    resolve(*library, "curl_easy_perform", curl.easy_perform, missing);
    resolve(*library, "curl_easy_setopt", curl.easy_setopt, missing);
    resolve(*library, "curl_easy_getinfo", curl.easy_getinfo, missing);
    resolve(*library, "curl_easy_strerror", curl.easy_strerror, missing);
    resolve(*library, "curl_slist_append", curl.slist_append, missing);
    resolve(*library, "curl_slist_free_all", curl.slist_free_all, missing);
    decltype(&::curl_global_init) globalInit = nullptr;
    resolve(*library, "curl_global_init", globalInit, missing);
    if (!missing.isEmpty()) {
        throw HttpError(QStringLiteral("The HTTP library (libcurl) lacks %1").arg(missing.join(QStringLiteral(", "))));
    }
    // Once, before any handle.
    if (globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
        throw HttpError(QStringLiteral("The HTTP library could not be initialised"));
    }
    return curl;
}

} // namespace

const CurlLibrary& curlLibrary()
{
    static const CurlLibrary loaded = load();
    return loaded;
}

} // namespace vz
