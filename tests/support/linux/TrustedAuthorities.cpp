/*
 * Sets SSL_CERT_FILE for this process, or removes it for null.
 */
#include "support/TestHttpServer.h"

#include <cstdlib>

void TrustAuthoritiesIn(const char* file) {
    if (file != nullptr)
        ::setenv("SSL_CERT_FILE", file, 1);
    else
        ::unsetenv("SSL_CERT_FILE");
}
