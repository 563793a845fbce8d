// What screen readers and other accessibility tools are told of the controls that Qt cannot
// describe by itself: windows drawn without the system's frame, and pictures and labels that
// act as buttons.
#pragma once

#include <functional>

class QAbstractScrollArea;
class QString;
class QWidget;

// Tells accessibility tools that `window`, a top-level window without the system's frame, is a
// frame all the same, named by its title, as a window with a title bar is. Never throws but for
// memory.
void ExposeAsFrame(QWidget* window);

// Tells accessibility tools that `control` is a push button named `name`, described by its
// tooltip, whose press action runs `press` as a click does. The press runs from the message
// loop, after the tool's request has been answered, so that a box or a modal window it shows
// keeps no tool waiting. `control` still never takes the keyboard focus. Never throws but for
// memory.
void ExposeAsButton(QWidget* control, const QString& name, std::function<void()> press);

// Names the scroll bars of `area` after the field they scroll, `name`. Never throws but for
// memory.
void NameScrollBars(QAbstractScrollArea* area, const QString& name);
