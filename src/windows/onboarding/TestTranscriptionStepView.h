#pragma once

#include "windows/onboarding/OnboardingStepView.h"

class QLabel;
class QPushButton;
class QScrollArea;
class StatusRow;

// The test dictation: Start and Stop drive one ordinary dictation whose live text shows here;
// once there is text, the way on is offered (leaving stops a recording that still runs). A
// dictation that could not start says why in a red row.
class TestTranscriptionStepView final : public OnboardingStepView {
    Q_OBJECT
public:
    TestTranscriptionStepView(Action onToggleRecording, Action onNext, QWidget* parent = nullptr);

    // `error`: why the last start or dictation failed; empty when none.
    void setState(bool isRecording, const QString& transcription, const QString& error);

private:
    void styleTextArea();

    QScrollArea* m_textArea;
    QLabel* m_transcription;
    QLabel* m_placeholder;
    StatusRow* m_failure;
    QPushButton* m_toggle;
    QPushButton* m_finish;
};
