#pragma once

#include <curl/curl.h>

namespace vz {

// The functions of libcurl this program calls, without their curl_ prefix.
// libcurl is loaded at the first transfer rather than with the program: it
// brings the TLS, Kerberos and LDAP libraries, whose loading would otherwise
// come before the window shows.
#define VZ_CURL_FUNCTIONS(X)                                                                                           \
    X(easy_init)                                                                                                       \
    X(easy_cleanup)                                                                                                    \
    X(easy_reset)                                                                                                      \
    X(easy_perform)                                                                                                    \
    X(easy_setopt)                                                                                                     \
    X(easy_getinfo)                                                                                                    \
    X(easy_strerror)                                                                                                   \
    X(slist_append)                                                                                                    \
    X(slist_free_all)

struct CurlLibrary {
#define VZ_CURL_MEMBER(name) decltype(&::curl_##name) name = nullptr;
    VZ_CURL_FUNCTIONS(VZ_CURL_MEMBER)
#undef VZ_CURL_MEMBER
};

// libcurl, opened and initialised on the first call. The library is opened
// once per process: when it is missing or lacks a function, this call and
// every later one raise HttpError without opening it again; a failed global
// initialisation is tried again at the next call.
const CurlLibrary& libcurl();

} // namespace vz
