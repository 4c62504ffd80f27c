#pragma once
// What every HTTP request of the program sets on its libcurl handle (the cloud
// database and the self-update alike): HTTP and HTTPS only, no redirect
// followed by libcurl, the peer's certificate and host name verified, no
// signals from libcurl's resolver.

#include <curl/curl.h>

// False when libcurl refused one of these settings: the request must not go.
bool Curl_Https_Seguro(CURL* h);
