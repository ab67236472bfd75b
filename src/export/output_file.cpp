/*
 * Adapts SafeOutput to a write-only, sequential QIODevice: begin creates the temporary file and
 * opens the device, writes go straight to SafeOutput, and commit or discard close the device
 * first; the destructor calls discard.
 */
#include "output_file.h"

#include <utility>

namespace planora {

OutputFile::OutputFile(std::string target) : file_(std::move(target)) {}

OutputFile::~OutputFile() {
    discard();
}

bool OutputFile::begin() {
    return file_.begin() && open(QIODevice::WriteOnly);
}

qint64 OutputFile::readData(char*, qint64) {
    return -1;
}

qint64 OutputFile::writeData(const char* data, qint64 size) {
    if (size < 0 || !file_.write(data, static_cast<std::size_t>(size))) {
        return -1;
    }
    return size;
}

bool OutputFile::commit() {
    if (isOpen()) {
        QIODevice::close();
    }
    return file_.commit();
}

void OutputFile::discard() {
    if (isOpen()) {
        QIODevice::close();
    }
    file_.discard();
}

}  // namespace planora
