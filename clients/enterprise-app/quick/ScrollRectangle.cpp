/*
 * Paints the rectangle and corrects its height when its size, colour or minimum height changes.
 * The connected signals all lead to onAppearanceChanged, which may raise the height, publish a new
 * nudge and ask for a repaint.
 */
#include "ScrollRectangle.h"

#include <QPainter>

#include <cmath>

namespace {
bool sameWholePart(double a, double b)
{
    // Truncates toward zero, so 4.2 and 4.9 count as equal, and so do -0.5 and 0.5.
    return std::trunc(a) == std::trunc(b);
}
} // namespace

ScrollRectangle::ScrollRectangle(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    connect(this, &QQuickItem::widthChanged, this, &ScrollRectangle::onAppearanceChanged);
    connect(this, &QQuickItem::heightChanged, this, &ScrollRectangle::onAppearanceChanged);
    connect(this, &ScrollRectangle::colorChanged, this, &ScrollRectangle::onAppearanceChanged);
    connect(this, &ScrollRectangle::minimumHeightChanged, this, &ScrollRectangle::onAppearanceChanged);
}

void ScrollRectangle::setColor(const QColor &color)
{
    if (m_color == color)
        return;
    m_color = color;
    emit colorChanged();
}

void ScrollRectangle::setRadius(double radius)
{
    if (sameWholePart(m_radius, radius))
        return;
    m_radius = radius;
    emit radiusChanged();
}

void ScrollRectangle::setMinimumHeight(double minimumHeight)
{
    if (sameWholePart(m_minimumHeight, minimumHeight))
        return;
    m_minimumHeight = minimumHeight;
    emit minimumHeightChanged();
}

void ScrollRectangle::setNudge(double nudge)
{
    if (nudge <= 0 || sameWholePart(m_nudge, nudge))
        return;
    m_nudge = std::trunc(nudge);
    emit nudgeChanged();
}

void ScrollRectangle::onAppearanceChanged()
{
    const double current = height();
    // A height of zero is left alone rather than raised to the minimum.
    if (qFuzzyIsNull(current) || qFuzzyCompare(current, m_minimumHeight))
        return;
    double newHeight = std::trunc(current);
    // For example, height 11 with minimum 20 gives half 4.5, so nudge becomes 4 and the height 20.
    // A height of 20.6 is above the minimum and is only cut to 20.
    if (current < m_minimumHeight) {
        const double half = (m_minimumHeight - current) * 0.5;
        if (half > 0 && !sameWholePart(half, m_nudge)) {
            m_nudge = std::trunc(half);
            emit nudgeChanged();
        }
        newHeight = m_minimumHeight;
    }
    // setHeight would emit heightChanged, which is connected to this very slot; blocking keeps it
    // from being entered again, and the earlier blocking state is put back afterwards.
    const bool wasBlocked = blockSignals(true);
    setHeight(newHeight);
    blockSignals(wasBlocked);
    update(QRect(0, 0, int(width()), int(height())));
}

void ScrollRectangle::paint(QPainter *painter)
{
    painter->setPen(Qt::NoPen);
    painter->setBrush(QBrush(m_color));
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->drawRoundedRect(QRectF(0, 0, int(width()), int(height())), m_radius, m_radius, Qt::AbsoluteSize);
}
