/*
 * Turns the tracked screen's logical DPI and pixel ratio into the scale values. Construction
 * tracks the primary screen and takes the start-up baseline; later DPI changes and screen moves
 * recompute against it. New values are stored before the signals go out, so a handler reads the
 * new ones.
 */
#include "ScreenResolutionMonitor.h"

#include "ZemvoQuickLog.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace {
constexpr double kBaseDpi = 96.0;
constexpr double kBaseFontScale = 0.75;
} // namespace

// For example, a start at 144 DPI gives scale 1.5 and fontScale 0.75; a later change to 192 DPI
// gives scale 2.0 and fontScale 2.0 / 1.5 * 0.75 = 1.0.
ScreenResolutionMonitor::Scaling ScreenResolutionMonitor::compute(double logicalDpi, double ratio, bool startup,
                                                                  double startupScale)
{
    Scaling s;
    s.dpi = int(logicalDpi);
    // Six significant digits absorb rounding noise: 1.0000001 becomes "1" and so gives the empty
    // text, while 1.25 stays "1.25".
    const QString ratioText = QString::number(ratio, 'g', 6);
    s.imageScaleStr = ratioText == QLatin1String("1") ? QString() : ratioText;
    s.scale = s.dpi / kBaseDpi;
    // A start-up scale of practically zero is treated like a start, which avoids dividing by it.
    if (startup || std::fabs(startupScale) < 1e-12)
        s.fontScale = kBaseFontScale;
    else
        s.fontScale = s.scale / startupScale * kBaseFontScale;
    s.imageScale = ratio;
    return s;
}

ScreenResolutionMonitor::ScreenResolutionMonitor(QObject *parent)
    : QObject(parent)
{
    track(QGuiApplication::primaryScreen());
    refreshScaling(true);
}

void ScreenResolutionMonitor::track(QScreen *screen)
{
    // The QPointer turns null when the screen is destroyed, and refreshScaling and checkDpi then
    // leave the last values in place.
    m_screen = screen;
    if (screen)
        connect(screen, &QScreen::logicalDotsPerInchChanged, this, &ScreenResolutionMonitor::checkDpi);
}

void ScreenResolutionMonitor::refreshScaling()
{
    refreshScaling(false);
}

// Every change is announced, whether the values moved or not: the window
// re-reads them after a screen change.
void ScreenResolutionMonitor::refreshScaling(bool startup)
{
    QScreen *screen = m_screen.data();
    if (!screen)
        return;
    qCDebug(lcQuick) << "phy dpi " << int(screen->physicalDotsPerInchX()) << "screen " << screen->geometry()
                     << "dpiX " << int(screen->logicalDotsPerInchX()) << "devicePixelRatio"
                     << screen->devicePixelRatio();
    m_scaling = compute(screen->logicalDotsPerInchX(), screen->devicePixelRatio(), startup, m_startupScale);
    qCDebug(lcQuick) << "Screen Resolution Monitor: scale " << m_scaling.scale;
    qCDebug(lcQuick) << "Screen Resolution Monitor: imageScaleStr " << m_scaling.imageScaleStr;
    qCDebug(lcQuick) << "Screen Resolution Monitor: fontScale " << m_scaling.fontScale;
    emit imageScaleStrChanged();
    emit imageScaleChanged();
    emit fontScaleChanged();
    emit scaleChanged();
    // Only a start-up pass moves the baseline that later font scales are divided by.
    if (startup)
        m_startupScale = m_scaling.scale;
}

// The screen's own value is compared, not the signal's argument, against
// the truncated DPI of the last computation.
void ScreenResolutionMonitor::checkDpi(double dpi)
{
    qCDebug(lcQuick) << "DPI changed: new=" << dpi << " old= " << m_scaling.dpi;
    if (m_screen && !qFuzzyCompare(m_screen->logicalDotsPerInch(), double(m_scaling.dpi)))
        refreshScaling(false);
}

void ScreenResolutionMonitor::screenChanged(QString screenName)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens) {
        if (screen->name() != screenName)
            continue;
        // The old connection goes first, so the previous screen no longer triggers checks and
        // choosing the same screen again does not connect it twice.
        if (m_screen)
            disconnect(m_screen.data(), &QScreen::logicalDotsPerInchChanged, this,
                       &ScreenResolutionMonitor::checkDpi);
        track(screen);
        refreshScaling(false);
    }
    qCDebug(lcQuick) << "Screen Resolution Monitor: screen changed";
}
