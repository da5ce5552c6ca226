#pragma once

#include <QObject>
#include <QTimer>

// The text cursor blinks while the user works and stands still once nobody
// has typed or clicked for a while, as desktop text fields do. A blinking
// cursor redraws the window twice a second, which under software rendering
// keeps a core a few percent busy for as long as a field has the focus.
// Watches the application's input; a key, a click or a wheel turn brings
// the blinking back at once.
class CursorBlinkTimeout : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDefaultTimeoutMs = 10000;

    explicit CursorBlinkTimeout(int timeoutMs = kDefaultTimeoutMs, QObject *parent = nullptr);
    ~CursorBlinkTimeout() override;

    int timeoutMs() const { return m_idle.interval(); }
    bool blinking() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void stopBlinking();
    void resumeBlinking();

    QTimer m_idle;
    int m_flashTime = 0; // the platform's blink period, restored on input
};
