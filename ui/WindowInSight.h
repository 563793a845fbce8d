// Bringing a window into the user's sight when work arrives for it from elsewhere (files that
// another start hands over), and asking for the user's attention where that is refused.
#pragma once

#include <functional>

class QWidget;

// How a window asks for the user's attention: by default QApplication::alert until the window
// is activated (on X11 the window's "demands attention" state, which taskbars show).
using TAskAttention = std::function<void(QWidget& window)>;
// Runs `look` once the window manager has had its time to answer the activation of `window`:
// by default after ActivationAnswerMs, on a timer that goes with the window. Tests run it when
// they have settled what the window manager answered.
using TAfterAnswer = std::function<void(QWidget& window, std::function<void()> look)>;

// How long the window manager has to answer a request to activate a window before the window
// asks for attention instead. An answer takes a round trip to the display server and back; a
// window manager that refuses a program the user did not just click (focus-stealing prevention)
// never answers at all.
inline constexpr int ActivationAnswerMs = 400;

// Brings the shown top-level `window` into sight: restores it when minimised (keeping whether it
// is maximised), raises it and asks the window manager to activate it (while a modal box of it
// is up, the box becomes active). When the window is still not active once the window manager
// has had its time (`afterAnswer`), calls `askAttention` (QApplication::alert when empty) once
// for it, unless it has been hidden meanwhile. A hidden window stays hidden and asks for
// nothing. Needs the QApplication; throws only std::bad_alloc.
void BringIntoSight(QWidget& window, TAskAttention askAttention = {},
                    TAfterAnswer afterAnswer = {});
