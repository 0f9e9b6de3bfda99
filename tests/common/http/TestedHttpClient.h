#pragma once

// The HTTP client a test built from these sources runs against. The HTTP
// tests are built twice: against the client the program uses (plain HTTP of
// its own, https through libcurl) and against libcurl's client alone, so both
// roads keep the same behaviour.
#ifdef VZ_TEST_CURL_HTTP
#include "platform/http/CurlHttpClient.h"
#else
#include "platform/http/PlainHttpClient.h"
#endif

namespace vz::test {

#ifdef VZ_TEST_CURL_HTTP
using TestedHttpClient = CurlHttpClient;
#else
using TestedHttpClient = PlainHttpClient;
#endif

} // namespace vz::test
