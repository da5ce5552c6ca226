#pragma once

#include <QColor>
#include <QQuickPaintedItem>

// A filled rounded rectangle that keeps itself at least minimumHeight tall;
// when it had to grow, nudge tells by how much (half the growth, whole
// pixels).
class ScrollRectangle : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(double minimumHeight READ minimumHeight WRITE setMinimumHeight NOTIFY minimumHeightChanged)
    Q_PROPERTY(double nudge READ nudge WRITE setNudge NOTIFY nudgeChanged)
public:
    explicit ScrollRectangle(QQuickItem *parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor &color);
    double radius() const { return m_radius; }
    // Radius and minimum height change only when their whole part does.
    void setRadius(double radius);
    double minimumHeight() const { return m_minimumHeight; }
    void setMinimumHeight(double minimumHeight);
    double nudge() const { return m_nudge; }
    // Only a positive value with another whole part is taken, truncated.
    void setNudge(double nudge);

    void paint(QPainter *painter) override;

signals:
    void colorChanged();
    void radiusChanged();
    void minimumHeightChanged();
    void nudgeChanged();

public slots:
    void onAppearanceChanged();

private:
    QColor m_color{255, 255, 255, 255};
    double m_radius = 0;
    double m_minimumHeight = 0;
    double m_nudge = 0;
};
