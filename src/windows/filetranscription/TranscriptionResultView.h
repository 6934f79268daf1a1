#pragma once

#include "model/TranscriptionFile.h"

#include <QWidget>

class ElidedLabel;
class QLabel;
class QProgressBar;
class QAbstractButton;
class QPushButton;
class QToolButton;
class QStackedWidget;
class QTextBrowser;
class TextToSpeechService;

// The pane that shows the selected file's result: the text (plain, timed, translated or
// summarised), its counts, and the actions on it (copy, read aloud, export the speech, summarise,
// translate, save). It mirrors a copy of the file and the speech state it is given and reports
// every action as a signal; the only things it reads itself are the word the system voice is
// saying, for the highlight, and it asks the speech service to cancel an export. Main thread only.
class TranscriptionResultView final : public QWidget {
    Q_OBJECT
public:
    // The speech state the pane mirrors; it belongs to the speech service and the window.
    struct SpeechState {
        bool isPlaying = false;  // any speech is heard, whichever text
        bool isGenerating = false;
        QString generationStatusText;
        bool isExportingAudio = false;
        bool exportSuccess = false;
        friend bool operator==(const SpeechState&, const SpeechState&) = default;
    };

    TranscriptionResultView(const TranscriptionFile& file, TextToSpeechService& speech, QWidget* parent = nullptr);

    void setFile(const TranscriptionFile& file);
    const TranscriptionFile& file() const { return m_file; }
    void setTargetLanguageCode(const QString& code);
    void setSpeechState(const SpeechState& state);
    // The text as the pane shows it now.
    QString shownText() const;

signals:
    void copyRequested();
    void saveRequested();
    void closeRequested();
    // A translation into the target language has to be made (none for it is stored).
    void translateRequested();
    // The user gave up waiting for the running translation.
    void translationCancelled();
    void toggleTranslationRequested();
    void toggleTimestampsRequested();
    void playRequested();
    void stopPlaybackRequested();
    void exportAudioRequested();
    void summarizeRequested();
    void toggleSummaryRequested();
    void cancelSummarizationRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildLayout();
    QToolButton* addBarButton(const QString& objectName, const char* key, const QString& icon);
    void refresh();
    void refreshText();
    void refreshHighlight();
    void translate();

    TranscriptionFile m_file;
    TextToSpeechService& m_speech;
    QString m_targetLanguageCode;
    SpeechState m_state;
    QString m_shownText;

    ElidedLabel* m_name = nullptr;
    QLabel* m_duration = nullptr;
    QPushButton* m_close = nullptr;
    QStackedWidget* m_pages = nullptr;
    QWidget* m_resultPage = nullptr;
    QWidget* m_placeholder = nullptr;
    QLabel* m_placeholderText = nullptr;
    QTextBrowser* m_text = nullptr;
    QLabel* m_words = nullptr;
    QLabel* m_chars = nullptr;
    QToolButton* m_timestamps = nullptr;
    QWidget* m_bar = nullptr;
    QToolButton* m_copy = nullptr;
    QWidget* m_generating = nullptr;
    ElidedLabel* m_generatingText = nullptr;
    QToolButton* m_cancelGeneration = nullptr;
    QToolButton* m_stop = nullptr;
    QToolButton* m_play = nullptr;
    QToolButton* m_exportDone = nullptr;
    QToolButton* m_cancelExport = nullptr;
    QToolButton* m_exportAudio = nullptr;
    QToolButton* m_summarizing = nullptr;
    QLabel* m_startingText = nullptr;
    QToolButton* m_showFullText = nullptr;
    QToolButton* m_summarize = nullptr;
    QToolButton* m_cancelTranslation = nullptr;
    QToolButton* m_showOriginal = nullptr;
    QToolButton* m_translate = nullptr;
    QToolButton* m_save = nullptr;
};
