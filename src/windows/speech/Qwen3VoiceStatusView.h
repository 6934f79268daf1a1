#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class QStackedWidget;
class Qwen3TTSEngine;

// What the text-to-speech window says about the neural voice when it is the chosen engine: that
// it is the voice in use once its model is on disk or loaded; otherwise that it is not downloaded
// (so the system voice reads meanwhile), with a button that fetches it and the last failure; and
// while it loads, the progress with Cancel. Main thread only.
class Qwen3VoiceStatusView final : public QWidget {
    Q_OBJECT
public:
    explicit Qwen3VoiceStatusView(Qwen3TTSEngine& engine, QWidget* parent = nullptr);

    // Looks at the model cache again, off the main thread (it changes outside the engine's
    // signals only when another program touches it); the view follows once the engine knows.
    void refresh();

private:
    void showState();
    void download();

    Qwen3TTSEngine& m_engine;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_looking = nullptr;  // empty, until the cache has been looked at
    QLabel* m_badge = nullptr;
    QWidget* m_absent = nullptr;
    QLabel* m_error = nullptr;
    QWidget* m_loading = nullptr;
};
