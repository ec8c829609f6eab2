// The outside programs a preview of a book file needs, and the words that tell the user which
// of them are missing.
#ifndef PREVIEWER_PREVIEWPROGRAMS_H
#define PREVIEWER_PREVIEWPROGRAMS_H

#include <string>

#include <QString>
#include <QStringList>

class DeviceProfile;

// One sentence for each program that a preview of aFileName on aDevice needs and that is not
// there, in the order they would run: the e-book compiler for a book that is compiled first,
// then the reader the registry gives the (compiled) book's type on the device: the render
// server or the HTML reader (a program file that can be run), or the local reader (started
// outside this program: it must be listening). Empty when nothing is missing, and for a type
// or a reader of no outside program.
QStringList missingPreviewPrograms(const std::string &aFileName, const DeviceProfile *aDevice);

// The message box's title and its text above those sentences.
QString missingProgramsTitle();
QString missingProgramsText();

#endif
