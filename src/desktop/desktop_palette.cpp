/*
 * Decides the application palette from the desktop's colour-scheme preference and keeps it
 * current. The free functions turn a portal value and GTK_THEME into a DesktopScheme, and that
 * scheme into a palette. DesktopPaletteFollower feeds them first with no portal value, then with
 * the answer to one asynchronous Read call, and afterwards with every SettingChanged signal for
 * the colour scheme. Each update goes through apply, which always starts from the palette captured
 * at construction.
 */
#include "desktop_palette.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace planora {

namespace {

constexpr char kPortalService[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kSettingsInterface[] = "org.freedesktop.portal.Settings";
constexpr char kAppearance[] = "org.freedesktop.appearance";
constexpr char kColourScheme[] = "color-scheme";

// The portal wraps the value in one variant (ReadOne) or two (Read).
std::optional<unsigned> schemeValue(QVariant value) {
    // At most three layers are unwrapped, which covers either shape; a value that is then no
    // unsigned number gives nullopt, which counts like no answer.
    for (int depth = 0; depth < 3 && value.canConvert<QDBusVariant>(); ++depth) {
        value = value.value<QDBusVariant>().variant();
    }
    bool ok = false;
    const unsigned number = value.toUInt(&ok);
    return ok ? std::optional<unsigned>(number) : std::nullopt;
}

}  // namespace

// A portal answer decides on its own: 1 is dark, 2 is light, and any other number, 0 included,
// gives no preference even if GTK_THEME ends in ":dark". GTK_THEME is looked at only when the
// portal gave nothing.
DesktopScheme desktopSchemeFrom(std::optional<unsigned> portalValue, const QString& gtkTheme) {
    if (portalValue == 1u) {
        return DesktopScheme::Dark;
    }
    if (portalValue == 2u) {
        return DesktopScheme::Light;
    }
    if (!portalValue && gtkTheme.endsWith(QStringLiteral(":dark"), Qt::CaseInsensitive)) {
        return DesktopScheme::Dark;
    }
    return DesktopScheme::NoPreference;
}

// Compares the lightness of text against that of the window, e.g. text at 230 on a window at 53
// counts as dark; equal lightness does not.
bool paletteIsDark(const QPalette& palette) {
    return palette.color(QPalette::WindowText).lightness() >
           palette.color(QPalette::Window).lightness();
}

QPalette darkPalette() {
    const QColor window(53, 53, 53);
    const QColor base(35, 35, 35);
    const QColor text(230, 230, 230);
    const QColor disabled(127, 127, 127);
    QPalette p;
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabled);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::red);
    p.setColor(QPalette::Light, window.lighter(150));
    p.setColor(QPalette::Midlight, window.lighter(125));
    p.setColor(QPalette::Mid, window.darker(125));
    p.setColor(QPalette::Dark, window.darker(200));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, QColor(42, 130, 218));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(100, 170, 240));
    p.setColor(QPalette::LinkVisited, QColor(170, 130, 230));
    // The disabled text roles share one grey, so disabled widgets stand apart from active ones on
    // the dark background.
    for (QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText}) {
        p.setColor(QPalette::Disabled, role, disabled);
    }
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(80, 80, 80));
    return p;
}

QPalette paletteForDesktop(DesktopScheme scheme, const QPalette& platform) {
    if (scheme == DesktopScheme::Dark && !paletteIsDark(platform)) {
        return darkPalette();
    }
    return platform;
}

DesktopPaletteFollower::DesktopPaletteFollower(QObject* parent)
    : QObject(parent),
      platform_(QApplication::palette()),
      gtkTheme_(qEnvironmentVariable("GTK_THEME")) {
    apply(std::nullopt);  // GTK_THEME until the portal answers
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus, the palette stays as chosen from GTK_THEME and no change is followed.
    if (!bus.isConnected()) {
        return;
    }
    bus.connect(QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
                QString::fromLatin1(kSettingsInterface), QStringLiteral("SettingChanged"), this,
                SLOT(settingChanged(QString, QString, QDBusVariant)));
    QDBusMessage ask = QDBusMessage::createMethodCall(
        QString::fromLatin1(kPortalService), QString::fromLatin1(kPortalPath),
        QString::fromLatin1(kSettingsInterface), QStringLiteral("Read"));
    ask << QString::fromLatin1(kAppearance) << QString::fromLatin1(kColourScheme);
    // The call times out after 2000 ms; the watcher is a child of this object and is deleted once
    // it has finished.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                const QDBusPendingReply<QVariant> reply = *call;
                // An error or timeout leaves the palette chosen from GTK_THEME in place.
                if (!reply.isError()) {
                    apply(schemeValue(reply.value()));
                }
                call->deleteLater();
            });
}

void DesktopPaletteFollower::settingChanged(const QString& group, const QString& key,
                                            const QDBusVariant& value) {
    // Other portal settings arrive through the same signal and are ignored.
    if (group == QLatin1String(kAppearance) && key == QLatin1String(kColourScheme)) {
        apply(schemeValue(value.variant()));
    }
}

void DesktopPaletteFollower::apply(std::optional<unsigned> portalValue) {
    const QPalette wanted = paletteForDesktop(desktopSchemeFrom(portalValue, gtkTheme_), platform_);
    // Sets the palette only when it differs from the current one, so repeated answers with the
    // same value change nothing.
    if (wanted != QApplication::palette()) {
        QApplication::setPalette(wanted);
    }
}

}  // namespace planora
