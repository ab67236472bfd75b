// An output file written safely, as a device the writers can stream into: SafeOutput (temporary
// file in the target's folder, checked writes and close, rename when complete, removed on every
// way out, signals included) behind a QIODevice.
#pragma once

#include <QIODevice>
#include <string>

#include "safe_output.h"

namespace planora {

class OutputFile final : public QIODevice {
  public:
    explicit OutputFile(std::string target);
    ~OutputFile() override;  // removes the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary file and opens the device for writing. False when it cannot be made.
    bool begin();
    // Closes the temporary file and renames it to the target. False (and the temporary file
    // removed) when any write, the close or the rename failed.
    bool commit();
    // Gives up: removes the temporary file.
    void discard();

    bool failed() const { return file_.failed(); }
    bool isSequential() const override { return true; }

  protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

  private:
    SafeOutput file_;
};

}  // namespace planora
