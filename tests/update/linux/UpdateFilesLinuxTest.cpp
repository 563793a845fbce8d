// The update-file cases that only Linux can arrange: the file writer's cases, run as another
// user in forked children and on mounts.
#include "update/UpdateFiles.h"

#include "platform/Exceptions.h"
#include "support/FileWriterCases.h"

#include "UpdateFilesFixture.h"

#include <string>

namespace {

// The record's rewrite meets the file writer's cases as the user who runs the updater; a
// failure's text names the record and the system's reason.
TEST_F(UpdateFilesTest, RewriteWritesOnlyWhatTheUserMayWrite) {
    RunFileWriterCases({[](const std::string& target) {
                            try {
                                RewriteInstalledRecord(target, "new\nbytes");
                                return TWriteOutcome{true, {}};
                            } catch (const Exception& e) {
                                return TWriteOutcome{false, e.what()};
                            }
                        },
                        "new\r\nbytes", true});
}

}  // namespace
