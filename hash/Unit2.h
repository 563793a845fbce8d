// The About window: a borderless window that the hash window opens from its "?" mark.
#pragma once

#include <QWidget>

class TForm2 : public QWidget {
    Q_OBJECT
  public:
    // Builds the window, 500 x 250 without a frame, captioned "About". Never throws.
    explicit TForm2(QWidget* parent = nullptr);
};
