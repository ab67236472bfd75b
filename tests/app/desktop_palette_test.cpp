// The windows' palette and the desktop's light or dark preference, and the document list column
// following a palette that changes while the program runs.
#include <gtest/gtest.h>

#include <QApplication>

#include "desktop_palette.h"
#include "document_list_widget.h"

using namespace planora;

TEST(DesktopPalette, DarkPreferenceGivesADarkPaletteAndAnyOtherTheDesktopsOwn) {
    EXPECT_EQ(desktopSchemeFrom(1u, QString()), DesktopScheme::Dark);
    EXPECT_EQ(desktopSchemeFrom(2u, QStringLiteral("Adwaita:dark")), DesktopScheme::Light)
        << "the portal's answer counts before the environment";
    EXPECT_EQ(desktopSchemeFrom(0u, QString()), DesktopScheme::NoPreference);
    EXPECT_EQ(desktopSchemeFrom(std::nullopt, QStringLiteral("Adwaita:dark")), DesktopScheme::Dark);
    EXPECT_EQ(desktopSchemeFrom(std::nullopt, QStringLiteral("Adwaita")),
              DesktopScheme::NoPreference);

    QPalette light;
    light.setColor(QPalette::Window, QColor(239, 239, 239));
    light.setColor(QPalette::WindowText, Qt::black);
    ASSERT_FALSE(paletteIsDark(light));
    EXPECT_TRUE(paletteIsDark(paletteForDesktop(DesktopScheme::Dark, light)));
    EXPECT_EQ(paletteForDesktop(DesktopScheme::Light, light), light);
    EXPECT_EQ(paletteForDesktop(DesktopScheme::NoPreference, light), light);
    // A platform palette that is dark already stays as the desktop made it.
    QPalette ownDark = darkPalette();
    ownDark.setColor(QPalette::Highlight, Qt::darkGreen);
    EXPECT_EQ(paletteForDesktop(DesktopScheme::Dark, ownDark), ownDark);
}

TEST(DesktopPalette, DocumentListColumnFollowsAPaletteChangeWhileRunning) {
    const QPalette before = QApplication::palette();
    DocumentListWidget list;
    list.show();
    EXPECT_EQ(list.palette().color(QPalette::Base), before.color(QPalette::Button));
    QApplication::setPalette(darkPalette());
    QApplication::processEvents();  // the change reaches the widgets as an event
    EXPECT_EQ(list.palette().color(QPalette::Base), darkPalette().color(QPalette::Button));
    EXPECT_EQ(list.palette().color(QPalette::Text), darkPalette().color(QPalette::Text));
    QApplication::setPalette(before);
    QApplication::processEvents();
    EXPECT_EQ(list.palette().color(QPalette::Base), before.color(QPalette::Button));
}
