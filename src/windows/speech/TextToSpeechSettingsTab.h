#pragma once

#include "platform/synth/SpeechSynthesizer.h"

#include <QWidget>

#include <functional>
#include <vector>

class AppState;
class QButtonGroup;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class TextToSpeechService;
struct UserSettings;

// The text-to-speech page of the settings window: the engine choice; for the neural engine its
// model (download, load, unload), speaker and sampling values; for the system engine the English
// and Russian voices with a preview, personal voices, and rate, pitch, volume and the pause
// between paragraphs. Every control writes one settings field and saves the whole settings file.
// Main thread only.
class TextToSpeechSettingsTab final : public QWidget {
    Q_OBJECT
public:
    TextToSpeechSettingsTab(AppState& appState, TextToSpeechService& speech, QWidget* parent = nullptr);

    void resetQwen3Parameters();
    bool qwen3ParametersAreDefault() const;
    void resetSpeechParameters();
    bool speechParametersAreDefault() const;
    void previewVoice();
    void loadVoices();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct SliderRow {
        QSlider* slider;
        QLabel* value;
        std::function<float(const UserSettings&)> read;
        float divisor;
        std::function<QString(float)> format;
    };

    QGroupBox* section(const char* headerKey, const char* footerKey, const QString& objectName);
    QWidget* sliderRow(const QString& objectName, const char* titleKey, const char* hintKey, const char* accessibleName,
                       const char* minimumKey, const char* maximumKey, int minimum, int maximum, float divisor,
                       std::function<float(const UserSettings&)> read, std::function<void(UserSettings&, float)> write,
                       std::function<QString(float)> format);
    void change(const std::function<void(UserSettings&)>& edit);
    void refresh();
    void fillVoices(QComboBox* picker, const QList<SpeechVoice>& voices, const QString& selected);
    void loadModel();
    void authorizePersonalVoice();

    AppState& m_appState;
    TextToSpeechService& m_speech;
    QList<SpeechVoice> m_enVoices;
    QList<SpeechVoice> m_ruVoices;
    PersonalVoiceAuthorization m_personalVoiceStatus = PersonalVoiceAuthorization::NotDetermined;

    QButtonGroup* m_engine = nullptr;
    QLabel* m_qwen3Description = nullptr;
    QGroupBox* m_modelSection = nullptr;
    QWidget* m_modelState = nullptr;
    QWidget* m_loadedPage = nullptr;
    QWidget* m_downloadingPage = nullptr;
    QWidget* m_fetchPage = nullptr;
    QComboBox* m_speaker = nullptr;
    QWidget* m_speakerRow = nullptr;
    QPushButton* m_fetch = nullptr;
    QLabel* m_fetchNote = nullptr;
    QLabel* m_modelError = nullptr;
    QGroupBox* m_qwen3Params = nullptr;
    QPushButton* m_qwen3Reset = nullptr;
    QGroupBox* m_voiceSection = nullptr;
    QComboBox* m_voiceEN = nullptr;
    QComboBox* m_voiceRU = nullptr;
    QGroupBox* m_personalSection = nullptr;
    QLabel* m_personalState = nullptr;
    QPushButton* m_personalAuthorize = nullptr;
    QGroupBox* m_speechParams = nullptr;
    QPushButton* m_speechReset = nullptr;
    std::vector<SliderRow> m_sliders;
};
