#pragma once

#include <QWidget>

class QLabel;
class QProgressBar;
class Qwen3TTSEngine;

// The neural voice's load under way, as the settings tab and the text-to-speech window show it: a
// busy indicator with its text, a bar with the percentage, and Cancel, which stops the load (a
// download within about a second). Follows the engine's progress. Main thread only.
class Qwen3LoadProgressView final : public QWidget {
    Q_OBJECT
public:
    explicit Qwen3LoadProgressView(Qwen3TTSEngine& engine, QWidget* parent = nullptr);

private:
    void refresh();

    Qwen3TTSEngine& m_engine;
    QProgressBar* m_bar = nullptr;
    QLabel* m_percent = nullptr;
};
