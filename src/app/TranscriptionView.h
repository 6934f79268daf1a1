#pragma once

#include <QWidget>

#include <functional>

class AppState;
class PanelTextView;
class PassProgressView;
class QLabel;
class QPushButton;
class SpinnerView;
class WaveformView;

// The floating panel's content: the dictated text as it firms up (words that may still change
// are masked), and below it the control that fits the moment: Stop with a level meter while
// recording, a progress bar with Skip while the whole recording is recognised again, or Cancel
// and Insert when the finished text waits for the user. Reads AppState, writes nothing; every
// action goes to a callback. Main thread only.
class TranscriptionView final : public QWidget {
    Q_OBJECT

public:
    struct Actions {
        std::function<void()> onStop;
        std::function<void()> onInsert;  // also Return
        std::function<void()> onCancel;  // also Escape
        std::function<void()> onSkipRetranscription;
    };

    // Which control the panel shows below the text.
    enum class Controls { None, Retranscription, Stop, InsertOrCancel };

    static constexpr int kMinimumWidth = 320;
    static constexpr int kMaximumWidth = 480;
    static constexpr int kMaximumHeight = 300;
    static constexpr int kInset = 16;

    TranscriptionView(AppState& appState, Actions actions, QWidget* parent = nullptr);

    Controls controls() const { return m_controls; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

private:
    void updateText();
    void updateControls();
    void updateTextRoom();
    void call(const std::function<void()>& action) const;

    AppState& m_appState;
    Actions m_actions;
    Controls m_controls = Controls::None;

    QWidget* m_placeholder;
    SpinnerView* m_spinner;
    PanelTextView* m_text;

    QWidget* m_retranscription;
    PassProgressView* m_progress;
    QPushButton* m_skipButton;

    QWidget* m_stop;
    QPushButton* m_stopButton;
    WaveformView* m_waveform;

    QWidget* m_insertRow;
    QPushButton* m_cancelButton;
    QPushButton* m_insertButton;
};
