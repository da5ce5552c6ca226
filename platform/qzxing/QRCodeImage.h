#pragma once

#include "QRCodeMatrix.h"

#include <QColor>
#include <QQuickPaintedItem>

// A QR code drawn to fit the item: whole pixels per module, the code
// centred with a quiet zone of four modules on the background colour. An
// empty or too long `content` draws only the background and leaves `valid`
// false; an item too small for one pixel a module draws only the
// background too.
class QRCodeImage : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY contentChanged)
    Q_PROPERTY(QColor foreground READ foreground WRITE setForeground NOTIFY foregroundChanged)
    Q_PROPERTY(QColor background READ background WRITE setBackground NOTIFY backgroundChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY validChanged)
public:
    static constexpr int quietZoneModules = 4;

    explicit QRCodeImage(QQuickItem *parent = nullptr);

    QString content() const { return m_content; }
    void setContent(const QString &content);
    QColor foreground() const { return m_foreground; }
    void setForeground(const QColor &colour);
    QColor background() const { return m_background; }
    void setBackground(const QColor &colour);
    bool valid() const { return !m_matrix.isEmpty(); }

    void paint(QPainter *painter) override;

signals:
    void contentChanged();
    void foregroundChanged();
    void backgroundChanged();
    void validChanged();

private:
    QString m_content;
    QColor m_foreground = Qt::black;
    QColor m_background = Qt::white;
    QRCodeMatrix m_matrix;
};
