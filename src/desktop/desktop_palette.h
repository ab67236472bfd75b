// The windows' colours follow the desktop's light or dark preference. Qt 6.4 reads no such
// preference itself (its colour scheme support came with 6.5), so the program asks the desktop
// portal (org.freedesktop.appearance "color-scheme": 1 prefers dark, 2 prefers light, 0 none),
// which GNOME and KDE desktops on Debian 12 answer, and listens for its changes; without a
// portal a GTK_THEME ending in ":dark" counts as a dark preference. A dark preference gives the
// application a dark palette unless the platform's palette is dark already; any other answer
// gives back the platform's palette. The drawing keeps its own colours (see the view colours).
#pragma once

#include <QDBusVariant>
#include <QObject>
#include <QPalette>
#include <QString>

#include <optional>

namespace planora {

enum class DesktopScheme { NoPreference, Dark, Light };

// The desktop's preference from the portal's value (when it answered) and GTK_THEME.
DesktopScheme desktopSchemeFrom(std::optional<unsigned> portalValue, const QString& gtkTheme);

// Whether text is lighter than the window behind it.
bool paletteIsDark(const QPalette& palette);
// A dark palette for every role the widgets use.
QPalette darkPalette();
// The palette for the application under `scheme`, given the platform's own palette.
QPalette paletteForDesktop(DesktopScheme scheme, const QPalette& platform);

// Asks the desktop once (without waiting for the answer) and follows its changes for as long as
// it lives. Does nothing where there is no session bus.
class DesktopPaletteFollower : public QObject {
    Q_OBJECT
  public:
    explicit DesktopPaletteFollower(QObject* parent = nullptr);

  private slots:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

  private:
    void apply(std::optional<unsigned> portalValue);

    QPalette platform_;
    QString gtkTheme_;
};

}  // namespace planora
