#include "QRCodeImage.h"

#include <QPainter>

#include <algorithm>

QRCodeImage::QRCodeImage(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(false);
}

void QRCodeImage::setContent(const QString &content)
{
    if (content == m_content)
        return;
    const bool wasValid = valid();
    m_content = content;
    m_matrix = QRCodeMatrix::encode(content);
    emit contentChanged();
    if (valid() != wasValid)
        emit validChanged();
    update();
}

void QRCodeImage::setForeground(const QColor &colour)
{
    if (colour == m_foreground)
        return;
    m_foreground = colour;
    emit foregroundChanged();
    update();
}

void QRCodeImage::setBackground(const QColor &colour)
{
    if (colour == m_background)
        return;
    m_background = colour;
    emit backgroundChanged();
    update();
}

// Whole pixels per module keep every module edge sharp, so a camera or a
// screen grab reads the code at any size that leaves one pixel a module.
void QRCodeImage::paint(QPainter *painter)
{
    const QRect area(0, 0, int(width()), int(height()));
    painter->fillRect(area, m_background);
    if (m_matrix.isEmpty())
        return;
    const int modules = m_matrix.size() + 2 * quietZoneModules;
    const int moduleSize = std::max(1, std::min(area.width(), area.height()) / modules);
    const int side = m_matrix.size() * moduleSize;
    // A code cut by the item's edges reads as nothing: none is drawn.
    if (side > std::min(area.width(), area.height()))
        return;
    const int left = (area.width() - side) / 2;
    const int top = (area.height() - side) / 2;
    painter->setPen(Qt::NoPen);
    painter->setRenderHint(QPainter::Antialiasing, false);
    for (int y = 0; y < m_matrix.size(); ++y) {
        for (int x = 0; x < m_matrix.size(); ++x) {
            if (m_matrix.isDark(x, y))
                painter->fillRect(left + x * moduleSize, top + y * moduleSize, moduleSize, moduleSize, m_foreground);
        }
    }
}
