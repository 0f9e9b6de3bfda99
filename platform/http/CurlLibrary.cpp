/*
 * Opens libcurl at run time, fills a table of function pointers from it and runs curl's global
 * initialisation, all within the first call of libcurl(). Later calls return the same table; a
 * step that fails raises HttpError instead.
 */
#include "platform/http/CurlLibrary.h"

#include "platform/DynamicLibrary.h"
#include "platform/http/HttpClient.h"

namespace vz {

namespace {

CurlLibrary load()
{
    // Loaded once and kept: handles and curl's global state outlive any caller.
    static const DynamicLibrary* const library = new DynamicLibrary({"libcurl.so.4"});
    if (!library->isLoaded()) {
        throw HttpError(QStringLiteral("The HTTP library (libcurl) cannot be loaded: %1").arg(library->errorText()));
    }
    CurlLibrary curl;
    QStringList missing;
#define VZ_CURL_RESOLVE(name) library->resolve("curl_" #name, curl.name, missing);
    // Names that do not resolve gather in one list, so the error below can report them together.
    VZ_CURL_FUNCTIONS(VZ_CURL_RESOLVE)
#undef VZ_CURL_RESOLVE
    decltype(&::curl_global_init) globalInit = nullptr;
    library->resolve("curl_global_init", globalInit, missing);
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

const CurlLibrary& libcurl()
{
    // Threads that arrive during the first load() wait for it; an exception leaves the static
    // unset.
    static const CurlLibrary loaded = load();
    return loaded;
}

} // namespace vz
