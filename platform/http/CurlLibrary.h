#pragma once

#include <curl/curl.h>

namespace vz {

// The functions of libcurl this program calls. libcurl is loaded at the first
// transfer rather than with the program: it brings the TLS, Kerberos and LDAP
// libraries, whose loading would otherwise come before the window shows.
struct CurlLibrary {
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_reset) easy_reset = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
};

// libcurl, loaded and initialised on the first call; raises HttpError when it
// cannot be (the next call tries again).
const CurlLibrary& curlLibrary();

} // namespace vz
