// Gives this test process a login session of its own, so that the forms' single-instance name and
// published title never meet a developer's running Sumstone or a test running in parallel.
#include "support/PrivateSession.h"

namespace {

const TPrivateSession isolation;

}  // namespace
