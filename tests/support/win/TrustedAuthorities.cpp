#include "support/TestHttpServer.h"

#include <stdlib.h>

void TrustAuthoritiesIn(const char* file) {
    // An empty value removes the variable.
    _putenv_s("SSL_CERT_FILE", file != nullptr ? file : "");
}
