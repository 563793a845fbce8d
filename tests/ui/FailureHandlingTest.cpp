// How failures reach the user: what a guard makes of the standard library's failures, and the
// failure box that an event handler's failure shows.
#include "platform/Exceptions.h"
#include "support/ScriptedDialogs.h"
#include "ui/Application.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <typeinfo>
#include <vector>

namespace {

// Each failure as a guard that catches Exception meets it, and the failure box it gives when no
// guard takes it (none for the silent failure).
TEST(FailureHandlingTest, StandardFailuresReachTheGuardsAsExceptions) {
    const std::string systemText = std::system_error(ENOSPC, std::generic_category(), "x").what();
    const struct {
        const char* Name;
        std::function<void()> Raise;
        const std::type_info& Caught;
        std::string Message;
        std::optional<QString> Box;
    } cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); }, typeid(EOutOfMemory), "Out of memory",
         "Out of memory."},
        {"another standard failure", [] { throw std::length_error("basic_string::_M_create"); },
         typeid(Exception), "basic_string::_M_create", "basic_string::_M_create."},
        {"a system failure", [] { throw std::system_error(ENOSPC, std::generic_category(), "x"); },
         typeid(Exception), systemText, QString::fromStdString(systemText) + "."},
        {"one of ours, kept whole", [] { throw EFOpenError("/nowhere", "No such file"); },
         typeid(EFOpenError), "Cannot open file \"/nowhere\". No such file",
         "Cannot open file \"/nowhere\". No such file."},
        {"the silent failure", [] { throw EAbort(); }, typeid(EAbort), "Operation aborted",
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            MapStandardFailures(c.Raise);
            ADD_FAILURE() << "nothing was thrown";
        } catch (const Exception& e) {
            EXPECT_EQ(typeid(e), c.Caught) << typeid(e).name();
            EXPECT_EQ(e.Message(), c.Message);
        }

        TScriptedDialogs dialogs;
        Guarded(c.Raise);
        std::vector<TRecordedBox> expected;
        if (c.Box) expected.push_back({TRecordedBox::Failure, ApplicationTitle(), *c.Box});
        EXPECT_EQ(dialogs.Boxes, expected);
    }
}

// Failures outside the hierarchy are not the guards' to take: they pass on unchanged.
TEST(FailureHandlingTest, AFailureOfAnotherKindPassesThroughUnchanged) {
    EXPECT_THROW(MapStandardFailures([] { throw 42; }), int);
    EXPECT_EQ(MapStandardFailures([] { return 7; }), 7);
}

// A handler connected with GuardedSlot runs with its signal's arguments, and its failure ends
// at the failure box instead of crossing Qt's frames.
TEST(FailureHandlingTest, AGuardedSlotRunsItsHandlerUnderTheGuard) {
    class TReceiver : public QObject {
      public:
        void Clicked(bool checked) {
            Checked = checked;
            throw std::bad_alloc();
        }
        bool Checked = false;
    };
    TScriptedDialogs dialogs;
    QPushButton button;
    button.setCheckable(true);
    TReceiver receiver;
    GuardedSlot(&button, &QAbstractButton::clicked, &receiver, &TReceiver::Clicked);

    button.click();

    EXPECT_TRUE(receiver.Checked);
    EXPECT_EQ(dialogs.Boxes, std::vector<TRecordedBox>(
                                 {{TRecordedBox::Failure, ApplicationTitle(), "Out of memory."}}));
}

}  // namespace
