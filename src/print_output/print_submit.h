// Handing a PDF to a CUPS queue through libcups, written into the job as it is made: the job is
// created first, the document streams to the scheduler while the sheets are formatted, so that
// printing takes as long as writing the same PDF to a file, and no copy lands on disk here.
#pragma once

#include <QIODevice>
#include <QString>

namespace planora {

class CupsJobDevice final : public QIODevice {
  public:
    // Creates the job of `copies` copies on paper of the given size (millimetres, as it lies),
    // with every scaling by the printer's filters switched off, so that the sheets print at the
    // size they were drawn; opens the device for writing the PDF. Not open, with error(), when
    // the queue refused the job.
    CupsJobDevice(const QString& queue, const QString& title, int copies, double paperWidthMm,
                  double paperHeightMm);
    ~CupsJobDevice() override;  // cancels a job that was not finished
    CupsJobDevice(const CupsJobDevice&) = delete;
    CupsJobDevice& operator=(const CupsJobDevice&) = delete;

    int jobId() const { return jobId_; }
    QString error() const { return error_; }
    // Ends the document; false (with error()) when the queue did not take it whole. Once
    // printStopRequested() (print_stop.h), writes fail and finish() cancels the job instead.
    bool finish();
    // Takes the job back from the queue; false when the server did not confirm it.
    bool cancel();
    bool isSequential() const override { return true; }

  protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

  private:
    QByteArray queue_;
    struct _http_s* http_ = nullptr;  // a connection of its own, dropped to abort
    int jobId_ = 0;
    bool documentOpen_ = false;
    bool failed_ = false;
    QString error_;
};

// The CUPS media name for a paper size: the PWG name of a standard size ("iso_a3_297x420mm"),
// else a custom size ("custom_200x300mm").
QString mediaName(double widthMm, double heightMm);

}  // namespace planora
