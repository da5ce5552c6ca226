#include "CursorBlinkTimeout.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QStyleHints>

namespace {

// The style hints exist only in a program with a GUI application; the
// controller also runs without one (tests, headless tools), where there is
// no cursor to stop.
QStyleHints *styleHints()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::styleHints() : nullptr;
}

} // namespace

CursorBlinkTimeout::CursorBlinkTimeout(int timeoutMs, QObject *parent)
    : QObject(parent)
    , m_flashTime(styleHints() ? styleHints()->cursorFlashTime() : 0)
{
    if (!styleHints())
        return;
    m_idle.setSingleShot(true);
    m_idle.setInterval(timeoutMs);
    connect(&m_idle, &QTimer::timeout, this, &CursorBlinkTimeout::stopBlinking);
    QCoreApplication::instance()->installEventFilter(this);
    m_idle.start();
}

CursorBlinkTimeout::~CursorBlinkTimeout()
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    if (!styleHints())
        return;
    resumeBlinking();
}

bool CursorBlinkTimeout::blinking() const
{
    return styleHints() && styleHints()->cursorFlashTime() > 0;
}

bool CursorBlinkTimeout::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
        resumeBlinking();
        m_idle.start();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// A flash time of 0 is a cursor that is always shown.
void CursorBlinkTimeout::stopBlinking()
{
    if (QStyleHints *hints = styleHints())
        hints->setCursorFlashTime(0);
}

void CursorBlinkTimeout::resumeBlinking()
{
    if (m_flashTime > 0 && !blinking())
        styleHints()->setCursorFlashTime(m_flashTime);
}
