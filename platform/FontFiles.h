// Where this platform keeps a Tahoma that the font system does not index.
#pragma once

// The font files to register when no Tahoma is installed, ended by nullptr; those missing are
// passed over.
extern const char* const TahomaFontFiles[];
