#pragma once

#include <QObject>

// Speech through the system synthesiser. This slice carries what live dictation needs: stopping
// whatever is being spoken when a recording starts.
class SystemTTSEngine final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isSpeaking READ isSpeaking NOTIFY speakingChanged)
public:
    explicit SystemTTSEngine(QObject* parent = nullptr);

    bool isSpeaking() const { return m_isSpeaking; }

    // Stops speech at once and clears the speaking state. Safe to call when nothing is spoken.
    void stop();

signals:
    void speakingChanged();

private:
    bool m_isSpeaking = false;
};
