#pragma once

#include "model/DictionaryConfig.h"
#include "model/HotkeyConfig.h"
#include "model/InsertionMode.h"
#include "model/TTSEngineType.h"
#include "model/TranscriptionLanguage.h"
#include "base/Result.h"

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <optional>

// The one record of user preferences, stored whole as compact JSON in "settings.json" (keys are the
// field names). The live copy is AppState::settings(); every writer changes it through
// AppState::changeSettings(), which saves a copy of the whole record on the settings' writer thread.
struct UserSettings {
    HotkeyConfig hotkey;
    TranscriptionLanguage language = TranscriptionLanguage::Russian;
    InsertionMode insertionMode = InsertionMode::CopyOnly;
    double vadSensitivity = 0.5;
    QString modelName = QStringLiteral("large-v3-turbo");
    bool launchAtLogin = false;
    bool showFloatingIndicator = true;
    DictionaryConfig dictionary;
    bool hasPromptedForAccessibility = false;
    bool hasCompletedOnboarding = false;
    QString translationTargetLanguage;  // the locale's language code when made, see the constructor
    bool enableFinalRetranscription = true;
    QString llmModelId = QStringLiteral("qwen3-4b-q4km");
    TTSEngineType ttsEngine = TTSEngineType::System;
    QString ttsVoiceEN;  // empty: the default "en-US" voice
    QString ttsVoiceRU;  // empty: the default "ru-RU" voice
    float ttsRate = 0.5f;
    float ttsPitch = 1.0f;
    float ttsVolume = 1.0f;
    float ttsParagraphPause = 0.5f;
    std::optional<QString> ttsSpeaker;  // none: the model's first speaker; none differs from ""
    float ttsTemperature = 0.3f;
    float ttsTopP = 0.8f;
    float ttsRepetitionPenalty = 1.1f;
    float ttsEosLogitBias = 3.0f;

    // Every field at its default; the translation target is the current locale's language.
    UserSettings();

    // Field by field; floats by value, so a NaN never compares equal.
    friend bool operator==(const UserSettings&, const UserSettings&) = default;

    // The locale's language code ("de", "ru"), or "en" when it has none.
    static QString defaultTranslationTargetLanguage(const QLocale& locale = QLocale());

    // Compact JSON; none when a number can't be written (NaN or infinite).
    std::optional<QByteArray> encode() const;

    struct Decoded;
    // Field by field: every member that reads is kept; a missing one (a file from an older
    // version) takes its default, and so does one that can't be used (a value of the wrong kind,
    // an unknown enumeration text, a number out of its field's range), which is also named in
    // `unreadableFields`. Unknown keys are ignored. None only when the text is not a JSON object.
    static std::optional<Decoded> decode(const QByteArray& json);

    // What load() found beside the record, for telling the user.
    struct LoadReport {
        // The name the file was kept under, when it could not be read whole or lost fields.
        std::optional<QString> keptAsideAs;
        // The fields that took their defaults because their stored values were unusable; empty
        // when the file read whole or not at all, and when this very content was reported before
        // (a file that could not be rewritten).
        QStringList unreadableFields;
    };

    // The fields named in `unreadableFields` as the settings window labels them ("Sensitivity"
    // for "vadSensitivity"), in the interface language, joined for a sentence. A field the
    // window doesn't show has a name of its own.
    static QString displayNames(const QStringList& fields);

    // …/Parlanscribe/settings.json; the folder is created on every call.
    static QString fileURL();
    // The stored record, or the defaults when there is no file or it is not JSON. A file that
    // exists but can't be used whole is kept aside first, so that no save can destroy the user's
    // copy: one that is not JSON is moved aside; one that lost fields is copied aside and then
    // rewritten with what was read, so that the loss is reported once (once per content, where the
    // file cannot be rewritten).
    static UserSettings load();
    // The same, filling `report` (when given) with what the user must be told.
    static UserSettings load(LoadReport* report);
    // Writes the whole record atomically. A failure (a number that is not finite, a full disk) is
    // logged and returned, the file keeps its previous content, and the record in memory is
    // unaffected. Any thread. AppState::saveSettings() runs it on the settings' writer and tells the user.
    Result<void, QString> save() const;

private:
    // A file (`bytes`) that lost fields: kept aside as a copy, then rewritten with `decoded`.
    static UserSettings keepWhatWasRead(const QByteArray& bytes, Decoded decoded, LoadReport* report);
};

struct UserSettings::Decoded {
    UserSettings settings;
    // JSON keys whose values could not be used ("vadSensitivity", "dictionary.replacements").
    QStringList unreadableFields;
};
