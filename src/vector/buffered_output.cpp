/*
 * Formats numbers through std::to_chars and hands out the buffer block by block, recording the
 * first failed write.
 */
#include "buffered_output.h"

#include <charconv>
#include <cmath>

namespace planora {

BufferedOutput::BufferedOutput(QIODevice* out, std::size_t blockSize)
    : out_(out), blockSize_(blockSize) {
    buffer_.reserve(blockSize_ + 4096);
}

BufferedOutput& BufferedOutput::integer(long long v) {
    // The longest long long, with its minus sign, takes 20 characters, so 24 always suffices.
    char text[24];
    const auto r = std::to_chars(text, text + sizeof text, v);
    return *this << std::string_view(text, static_cast<std::size_t>(r.ptr - text));
}

BufferedOutput& BufferedOutput::number(double v, bool fixed) {
    if (!std::isfinite(v)) {
        return *this << '0';
    }
    char text[400];  // a fixed double needs up to 309 digits before the point
    const auto r = fixed ? std::to_chars(text, text + sizeof text, v, std::chars_format::fixed)
                         : std::to_chars(text, text + sizeof text, v);
    // A number that does not fit the buffer is written as '0', as non-finite values are.
    if (r.ec != std::errc()) {
        return *this << '0';
    }
    return *this << std::string_view(text, static_cast<std::size_t>(r.ptr - text));
}

bool BufferedOutput::flush() {
    if (!buffer_.empty() && out_ != nullptr && !failed_ &&
        out_->write(buffer_.data(), static_cast<qint64>(buffer_.size())) !=
            static_cast<qint64>(buffer_.size())) {
        failed_ = true;
    }
    // Bytes are counted even when nothing reaches a device (no device, or after a failure), so
    // offset() keeps growing.
    written_ += buffer_.size();
    buffer_.clear();
    return !failed_;
}

}  // namespace planora
