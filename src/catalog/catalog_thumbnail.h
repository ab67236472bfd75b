// The catalogue's small preview of a drawing: the whole drawing in black on white, as PNG bytes.
#pragma once

#include <QByteArray>

#include "drawing_model.h"

namespace planora {

// Needs a QGuiApplication; may be called on any thread. Empty when the picture cannot be made.
QByteArray catalogThumbnailPng(const ElementStore& store, int size);

}  // namespace planora
