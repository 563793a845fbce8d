// The hash window's pictures and the program icon, carried inside the program by hashskin.
#pragma once

class QIcon;
class QString;

// Resource paths of the pictures. Each is a JPEG shown at its natural size: load it with
// LoadJpeg (Jpeg.h). Linking hashskin is all it takes to have them.
namespace HashSkin {
inline constexpr char Face[] = ":/skins/hash/face.jpg";                // body, 340 x 340
inline constexpr char MinimizeMark[] = ":/skins/hash/minimize.jpg";    // minimize, 7 x 7
inline constexpr char CloseMark[] = ":/skins/hash/close.jpg";          // closebutton, 7 x 7
inline constexpr char OpenFileButton[] = ":/skins/hash/openfile.jpg";  // openfile, 60 x 15
inline constexpr char SaveLogButton[] = ":/skins/hash/savelog.jpg";    // savelog, 60 x 15
inline constexpr char UpdateButton[] = ":/skins/hash/update.jpg";      // aboutbox, 60 x 15
inline constexpr char ClearLogButton[] = ":/skins/hash/clearlog.jpg";  // clearlog, 60 x 15
inline constexpr char About[] = ":/skins/hash/about.jpg";  // Image1 of TForm2, 500 x 250
// The note that the About picture shows, as ASCII text, its lines ended by "\n".
inline constexpr char AboutNoteFile[] = ":/skins/hash/about-note.txt";
// The program icon: 16, 32, 48 and 64 pixels, each in 16 colours, 24-bit and 32-bit colour.
inline constexpr char IconFile[] = ":/skins/hash/Sumstone.ico";

// The program icon for the application and both windows, holding the 32-bit image of each
// size. Returns an icon without images only when Qt's ico reader is missing; never throws.
QIcon ProgramIcon();
// The words that the About picture shows beside the product name: its version line, then its
// note, one line each, joined by "\n". Never throws but for memory.
QString AboutText();
}  // namespace HashSkin
