// The About window: a borderless picture that the hash window shows modally from its "?" mark.
#pragma once

#include "hash/Controls.h"

#include <QDialog>

class TForm2 : public QDialog {
    Q_OBJECT
  public:
    // Builds the window, 500 x 250 without a frame, captioned "About", showing the About
    // picture. It stays hidden until ShowModal. Never throws: a picture that cannot be shown
    // reaches the failure box, and the window works without it.
    explicit TForm2(QWidget* parent = nullptr);

    // Shows the window modally, the program's other windows taking no input meanwhile, and
    // returns when a click on the picture, one of its keys or a quit request ends the display;
    // the window is then hidden and can be shown again. Returns QDialog::Rejected: every ending
    // is a cancel.
    int ShowModal();

    TImage* Image1;

    // Ends the modal display as a cancel and hides the window. Never throws.
    void Image1Click();

  protected:
    void showEvent(QShowEvent* event) override;
    // Escape, Enter and Space close the window as a click on its picture does.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    bool FPlaced = false;
};
