// The status line and the document list on a screen with more device pixels than window pixels
// (the test run `window.scale_factor_2` sets QT_SCALE_FACTOR=2; they hold at any ratio): every
// status field shows its whole text, and the list shows thumbnails drawn at the device
// resolution while it keeps them at their own size.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include <cmath>

#include "document_list_widget.h"
#include "open_drawing.h"
#include "status_line.h"
#include "status_texts.h"
#include "viewer_state.h"

using namespace planora;

TEST(HiDpiStatusLine, EveryFieldShowsItsWholeTextAtTheScreensWidth) {
    // A window as wide as a 1600-pixel screen allows at a scale factor of 2.
    QWidget window;
    window.resize(800, 40);
    StatusLine line(&window);
    line.setGeometry(0, 0, 800, line.sizeHint().height());
    window.show();
    const QString texts[StatusLine::kParts] = {QStringLiteral("Abstand: 12,345 m"),
                                               QStringLiteral("haus-2500.akt"),
                                               QStringLiteral("2500"),
                                               QStringLiteral("13.12.2026 06:39"),
                                               fileSizeText(987654),
                                               layerCountText(118, 120)};
    for (int part = 0; part < StatusLine::kParts; ++part) {
        line.setText(part, texts[part]);
    }
    for (int part = 1; part < StatusLine::kParts; ++part) {
        const auto* label = line.findChild<QLabel*>(QStringLiteral("StatusPart%1").arg(part));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), texts[part]) << part;
        EXPECT_GE(label->contentsRect().width(),
                  label->fontMetrics().horizontalAdvance(texts[part]))
            << "part " << part << " cuts " << texts[part].toStdString();
        EXPECT_GE(label->geometry().left(), 0) << part;
        EXPECT_LE(label->geometry().right(), line.width() - 1) << part;
    }
    // A longer text than the usual one widens its part rather than being cut.
    line.setText(StatusSizePart, fileSizeText(1234567890123));
    const auto* size = line.findChild<QLabel*>(QStringLiteral("StatusPart4"));
    EXPECT_GE(size->contentsRect().width(), size->fontMetrics().horizontalAdvance(size->text()));
}

TEST(HiDpiDocumentList, ThumbnailsAreShownAtTheDeviceResolutionAndKeptAtTheirSize) {
    ViewerState state;
    OpenResult opened = openDrawing(PLANORA_EXAMPLES_DIR "/haus-2500.akt");
    ASSERT_TRUE(opened.ok());
    installDrawing(state, std::move(*opened.model));
    DocumentListWidget list;
    list.resize(158, 400);
    list.show();
    const qreal ratio = list.devicePixelRatioF();
    list.list().setThumbnailBackground(0xFFFFFF);
    ASSERT_EQ(list.addDrawing("haus-2500.akt", state.drawing, state.renderer), 0);

    const QSize size = list.list().thumbnailSize();
    ASSERT_EQ(list.list().thumbnails().size(), 1u);
    EXPECT_EQ(list.list().thumbnails()[0].size(), size) << "the kept thumbnail keeps its size";
    const QPixmap shown = list.item(0)->icon().pixmap(size, ratio);
    EXPECT_EQ(shown.devicePixelRatio(), ratio);
    const QSize deviceSize(static_cast<int>(std::ceil(size.width() * ratio)),
                           static_cast<int>(std::ceil(size.height() * ratio)));
    ASSERT_EQ(shown.size(), deviceSize);
    const QImage sharp = renderThumbnail(state.drawing, state.renderer, deviceSize, 0xFFFFFF);
    EXPECT_EQ(shown.toImage().convertToFormat(QImage::Format_RGB32),
              sharp.convertToFormat(QImage::Format_RGB32))
        << "the thumbnail on screen is drawn at " << ratio << " device pixels per pixel";
}
