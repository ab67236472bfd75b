// Number fields (spin boxes) of the program's dialogs in German, whatever the locale the program
// runs under: "10,0 mm" shown and "12,5" typed. Only the fields are set, so that the numbers
// written to files, QSettings and read from the command line keep their decimal point.
#pragma once

class QAbstractSpinBox;

namespace planora {

// Sets the German locale on `box`. A '.' typed there (an English keyboard, the number pad)
// becomes the decimal comma: in German '.' separates thousands, and "7.5" would be taken as 75.
void useGermanNumbers(QAbstractSpinBox* box);

}  // namespace planora
