#pragma once

#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QString>


// The window's scale factors from the screen it is on: `scale` for sizes
// (logical DPI / 96), `fontScale` for point sizes (relative to the scale at
// start-up), `imageScale` and `imageScaleStr` for images (the device pixel
// ratio; the text is empty at ratio 1). Follows the screen's DPI changes
// and the window's moves to another screen.
class ScreenResolutionMonitor : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double scale READ scale NOTIFY scaleChanged)
    Q_PROPERTY(double fontScale READ fontScale NOTIFY fontScaleChanged)
    Q_PROPERTY(QString imageScaleStr READ imageScaleStr NOTIFY imageScaleStrChanged)
    Q_PROPERTY(double imageScale READ imageScale NOTIFY imageScaleChanged)
public:
    // What one computation yields for a screen.
    struct Scaling {
        int dpi = 0;
        double scale = 1.0;
        double fontScale = 1.0;
        QString imageScaleStr;
        double imageScale = 1.0;
    };
    // logicalDpi and ratio of the screen; startupScale the scale computed
    // at start-up (ignored when startup is true).
    static Scaling compute(double logicalDpi, double ratio, bool startup, double startupScale);

    explicit ScreenResolutionMonitor(QObject *parent = nullptr);

    double scale() const { return m_scaling.scale; }
    double fontScale() const { return m_scaling.fontScale; }
    QString imageScaleStr() const { return m_scaling.imageScaleStr; }
    double imageScale() const { return m_scaling.imageScale; }
    QScreen *trackedScreen() const { return m_screen.data(); }

signals:
    void scaleChanged();
    void fontScaleChanged();
    void imageScaleChanged();
    void imageScaleStrChanged();

public slots:
    void refreshScaling(bool startup);
    void refreshScaling();
    void checkDpi(double dpi);
    void screenChanged(QString screenName);

private:
    void track(QScreen *screen);

    Scaling m_scaling;
    double m_startupScale = 1.0;
    QPointer<QScreen> m_screen;
};
