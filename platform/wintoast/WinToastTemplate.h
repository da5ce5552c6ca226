#pragma once

#include <QString>
#include <QStringList>

namespace WinToastLib {

// What one toast shows: its layout, image, text lines, lifetime and sound.
class WinToastTemplate
{
public:
    enum WinToastTemplateType {
        ImageAndText01 = 0, // image, one line
        ImageAndText02 = 1, // image, title and body
        ImageAndText03 = 2, // image, title over two lines and body
        ImageAndText04 = 3, // image, three lines
        Text01 = 4,
        Text02 = 5,
        Text03 = 6,
        Text04 = 7,
    };
    enum TextField { FirstLine = 0, SecondLine = 1, ThirdLine = 2 };
    enum AudioOption { Default = 0, Silent = 1, Loop = 2 };

    explicit WinToastTemplate(WinToastTemplateType type = ImageAndText02);

    void setTextField(const QString &text, TextField position);
    void setImagePath(const QString &path) { m_imagePath = path; }
    // Milliseconds; 0 leaves the lifetime to the desktop.
    void setExpiration(qint64 milliseconds) { m_expiration = milliseconds; }
    void setAudioOption(AudioOption option) { m_audio = option; }
    void addAction(const QString &label) { m_actions.append(label); }

    WinToastTemplateType type() const { return m_type; }
    QString textField(TextField position) const { return m_lines.value(position); }
    QString imagePath() const { return m_imagePath; }
    qint64 expiration() const { return m_expiration; }
    AudioOption audioOption() const { return m_audio; }
    QStringList actions() const { return m_actions; }

private:
    WinToastTemplateType m_type;
    QStringList m_lines;
    QString m_imagePath;
    qint64 m_expiration = 0;
    AudioOption m_audio = Default;
    QStringList m_actions;
};

} // namespace WinToastLib
