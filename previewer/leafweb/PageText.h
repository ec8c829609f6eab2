// The reader's page picture: white 8-bit grey BMPs with lines of text in a built-in 5 x 7
// pixel font (printable ASCII; any other character is drawn as '?'), scaled by whole pixels.
#ifndef LEAFWEB_PAGETEXT_H
#define LEAFWEB_PAGETEXT_H

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace leafweb {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
// A character cell is the glyph and a column of space; a line the glyph and three rows.
constexpr int kCellWidth = kGlyphWidth + 1;
constexpr int kLineHeight = kGlyphHeight + 3;

// The rows of the glyph of aCharacter, top first; bit 4 is the leftmost pixel.
const unsigned char *glyphRows(QChar aCharacter);

// aText broken into lines of at most aColumns characters: at spaces where it can, inside a
// word that is longer than a line.
QStringList wrapText(const QString &aText, int aColumns);

// The picture that says this reader cannot show the book aFileName: the words and the file
// name centred between the margins from a third of the height down. Sides are 1 to 8192.
QByteArray cannotShowPicture(int aWidth, int aHeight, int aLeftMargin, int aRightMargin, const QString &aFileName);

// The words of that picture.
extern const char *const kCannotShowText;

}  // namespace leafweb

#endif
