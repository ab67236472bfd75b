// Handing a finished PDF to a CUPS queue through libcups.
#pragma once

#include <QString>

namespace planora {

struct SubmitResult {
    int jobId = 0;  // the queue's job number; 0 when nothing was sent
    QString error;  // German
};

// Sends the PDF as one job of `copies` copies on paper of the given size (in millimetres, as it
// lies), with every scaling by the printer's filters switched off, so that the sheets print at
// the size they were drawn.
SubmitResult submitPdf(const QString& queue, const QString& pdfPath, const QString& title,
                       int copies, double paperWidthMm, double paperHeightMm);

// The CUPS media name for a paper size: the PWG name of a standard size ("iso_a3_297x420mm"),
// else a custom size ("custom_200x300mm").
QString mediaName(double widthMm, double heightMm);

}  // namespace planora
