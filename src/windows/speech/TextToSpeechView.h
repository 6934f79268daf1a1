#pragma once

#include "speech/TextToSpeechService.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class AppState;
class QComboBox;
class QLabel;
class QMessageBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSlider;
class QStackedWidget;
class QTextBrowser;
class Qwen3VoiceStatusView;

// The text-to-speech window's content: an editor whose text is read aloud or exported to M4A
// through the speech service, with the word being heard shaded while the system voice speaks,
// pause and resume, the voice and speed of the system engine, and the text's detected language.
// It owns no speech state: it redraws from the service and its system engine. Main thread only.
class TextToSpeechView final : public QWidget {
    Q_OBJECT
public:
    // Asks where to save, suggesting a file name; the answer (none: cancelled) comes later.
    using SaveLocationChooser = std::function<void(QWidget* parent, const QString& suggestedName,
                                                   std::function<void(std::optional<QString>)> done)>;

    TextToSpeechView(AppState& appState, TextToSpeechService& speech, SaveLocationChooser chooseSaveLocation = {},
                     QWidget* parent = nullptr);

    // What the controls act on; exposed for the window's tests.
    const std::optional<QString>& detectedLanguage() const { return m_detectedLanguage; }
    qint64 exportCounter() const { return m_exportCounter; }
    bool isBusy() const;

    // The standard save panel: M4A audio only, not blocking the window.
    static void chooseAudioSaveLocation(QWidget* parent, const QString& suggestedName, std::function<void(std::optional<QString>)> done);

private:
    void buildLayout();
    void refresh();
    void refreshVoices();
    void refreshOverlay();
    void textEdited();
    void pasteFromClipboard();
    void clearText();
    void stopAll();
    void play();
    void exportAudio();
    QCoro::Task<> performExport(QString text, QString destination);
    void showExportError(const QString& message);

    AppState& m_appState;
    TextToSpeechService& m_speech;
    SaveLocationChooser m_chooseSaveLocation;
    std::optional<QString> m_detectedLanguage;
    qint64 m_exportCounter = 1;
    bool m_exportSuccess = false;
    QPointer<QMessageBox> m_errorAlert;

    QStackedWidget* m_editorStack = nullptr;
    QPlainTextEdit* m_editor = nullptr;
    QWidget* m_generatingPage = nullptr;
    QLabel* m_generatingText = nullptr;
    QTextBrowser* m_spokenView = nullptr;
    QPushButton* m_paste = nullptr;
    QPushButton* m_clear = nullptr;
    QWidget* m_systemControls = nullptr;
    QComboBox* m_voice = nullptr;
    QSlider* m_speed = nullptr;
    QLabel* m_speedValue = nullptr;
    Qwen3VoiceStatusView* m_qwen3Status = nullptr;
    TTSEngineType m_shownEngine = TTSEngineType::System;  // the engine the voice row was last drawn for
    QLabel* m_counts = nullptr;
    QPushButton* m_export = nullptr;
    QPushButton* m_exportDone = nullptr;
    QPushButton* m_cancelExport = nullptr;
    QProgressBar* m_exportProgress = nullptr;
    QProgressBar* m_generationProgress = nullptr;
    QPushButton* m_cancelGeneration = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_pause = nullptr;
    QPushButton* m_resume = nullptr;
    QPushButton* m_play = nullptr;
    bool m_refreshingVoices = false;
};
