// The windows' font: Tahoma 8 points (11 pixels at 96 dots per inch), or a close sans-serif.
#pragma once

class QFont;

// Registers Tahoma (regular and bold) with the application where the system carries it outside the
// font paths. Call once after the QApplication exists. Never fails; without Tahoma, WindowFont
// falls back.
void RegisterWindowFont();

// Tahoma at 11 pixels, regular; a close sans-serif at 11 pixels where Tahoma is missing.
QFont WindowFont();
