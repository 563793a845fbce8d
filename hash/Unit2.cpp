#include "Unit2.h"

#include "Fonts.h"

TForm2::TForm2(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
    setWindowTitle(QStringLiteral("About"));
    setFont(WindowFont());
    setFixedSize(500, 250);
}
