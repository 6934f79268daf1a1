#include "model/UserSettings.h"

#include "model/JsonFields.h"
#include "model/StoredFile.h"
#include "base/AppPaths.h"
#include "base/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcUserSettings, "com.parlanscribe.UserSettings")

namespace {

template <typename E>
std::optional<E> enumField(const QJsonObject& object, QLatin1StringView key)
{
    const std::optional<QString> text = JsonFields::string(object, key);
    if (!text) return std::nullopt;
    return fromString<E>(*text);
}

std::optional<HotkeyConfig> hotkeyField(const QJsonValue& value)
{
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    const std::optional<qint64> keyCode = JsonFields::int64(object, QLatin1String("keyCode"));
    const std::optional<qint64> modifiers = JsonFields::int64(object, QLatin1String("modifiers"));
    if (!keyCode || !modifiers) return std::nullopt;
    return HotkeyConfig{*keyCode, *modifiers};
}

}  // namespace

UserSettings::UserSettings() : translationTargetLanguage(defaultTranslationTargetLanguage()) {}

QString UserSettings::defaultTranslationTargetLanguage(const QLocale& locale)
{
    const QLocale::Language language = locale.language();
    if (language == QLocale::AnyLanguage || language == QLocale::C) return QStringLiteral("en");
    const QString code = QLocale::languageToCode(language);
    return code.isEmpty() ? QStringLiteral("en") : code;
}

std::optional<QByteArray> UserSettings::encode() const
{
    QJsonObject object{
        {QLatin1String("hotkey"), QJsonObject{{QLatin1String("keyCode"), hotkey.keyCode},
                                              {QLatin1String("modifiers"), hotkey.modifiers}}},
        {QLatin1String("language"), toString(language)},
        {QLatin1String("insertionMode"), toString(insertionMode)},
        {QLatin1String("modelName"), modelName},
        {QLatin1String("launchAtLogin"), launchAtLogin},
        {QLatin1String("showFloatingIndicator"), showFloatingIndicator},
        {QLatin1String("dictionary"), dictionary.toJson()},
        {QLatin1String("hasPromptedForAccessibility"), hasPromptedForAccessibility},
        {QLatin1String("hasCompletedOnboarding"), hasCompletedOnboarding},
        {QLatin1String("translationTargetLanguage"), translationTargetLanguage},
        {QLatin1String("enableFinalRetranscription"), enableFinalRetranscription},
        {QLatin1String("llmModelId"), llmModelId},
        {QLatin1String("ttsEngine"), toString(ttsEngine)},
        {QLatin1String("ttsVoiceEN"), ttsVoiceEN},
        {QLatin1String("ttsVoiceRU"), ttsVoiceRU},
    };
    if (ttsSpeaker) object.insert(QLatin1String("ttsSpeaker"), *ttsSpeaker);

    const std::optional<QJsonValue> vad = JsonFields::float64Value(vadSensitivity);
    if (!vad) return std::nullopt;
    object.insert(QLatin1String("vadSensitivity"), *vad);
    const std::pair<QLatin1StringView, float> floats[] = {
        {QLatin1String("ttsRate"), ttsRate},
        {QLatin1String("ttsPitch"), ttsPitch},
        {QLatin1String("ttsVolume"), ttsVolume},
        {QLatin1String("ttsParagraphPause"), ttsParagraphPause},
        {QLatin1String("ttsTemperature"), ttsTemperature},
        {QLatin1String("ttsTopP"), ttsTopP},
        {QLatin1String("ttsRepetitionPenalty"), ttsRepetitionPenalty},
        {QLatin1String("ttsEosLogitBias"), ttsEosLogitBias},
    };
    for (const auto& [key, value] : floats) {
        const std::optional<QJsonValue> number = JsonFields::float32Value(value);
        if (!number) return std::nullopt;
        object.insert(key, *number);
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<UserSettings> UserSettings::decode(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject o = document.object();
    using namespace JsonFields;
    const auto key = [](const char* name) { return QLatin1StringView(name); };

    const auto hotkey = hotkeyField(o.value(key("hotkey")));
    const auto language = enumField<TranscriptionLanguage>(o, key("language"));
    const auto insertionMode = enumField<InsertionMode>(o, key("insertionMode"));
    const auto vadSensitivity = float64(o, key("vadSensitivity"));
    const auto modelName = string(o, key("modelName"));
    const auto launchAtLogin = boolean(o, key("launchAtLogin"));
    const auto showFloatingIndicator = boolean(o, key("showFloatingIndicator"));
    const auto dictionary = DictionaryConfig::fromJson(o.value(key("dictionary")));
    const auto hasPromptedForAccessibility = boolean(o, key("hasPromptedForAccessibility"));
    const auto hasCompletedOnboarding = boolean(o, key("hasCompletedOnboarding"));
    const auto translationTargetLanguage = string(o, key("translationTargetLanguage"));
    const auto enableFinalRetranscription = boolean(o, key("enableFinalRetranscription"));
    const auto llmModelId = string(o, key("llmModelId"));
    const auto ttsEngine = enumField<TTSEngineType>(o, key("ttsEngine"));
    const auto ttsVoiceEN = string(o, key("ttsVoiceEN"));
    const auto ttsVoiceRU = string(o, key("ttsVoiceRU"));
    const auto ttsRate = float32(o, key("ttsRate"));
    const auto ttsPitch = float32(o, key("ttsPitch"));
    const auto ttsVolume = float32(o, key("ttsVolume"));
    const auto ttsParagraphPause = float32(o, key("ttsParagraphPause"));
    const auto ttsTemperature = float32(o, key("ttsTemperature"));
    const auto ttsTopP = float32(o, key("ttsTopP"));
    const auto ttsRepetitionPenalty = float32(o, key("ttsRepetitionPenalty"));
    const auto ttsEosLogitBias = float32(o, key("ttsEosLogitBias"));

    // Missing and null both mean no speaker; anything else must be a string.
    const QJsonValue speakerValue = o.value(key("ttsSpeaker"));
    const bool speakerAbsent = speakerValue.isUndefined() || speakerValue.isNull();
    if (!speakerAbsent && !speakerValue.isString()) return std::nullopt;

    if (!hotkey || !language || !insertionMode || !vadSensitivity || !modelName || !launchAtLogin
        || !showFloatingIndicator || !dictionary || !hasPromptedForAccessibility || !hasCompletedOnboarding
        || !translationTargetLanguage || !enableFinalRetranscription || !llmModelId || !ttsEngine || !ttsVoiceEN
        || !ttsVoiceRU || !ttsRate || !ttsPitch || !ttsVolume || !ttsParagraphPause || !ttsTemperature || !ttsTopP
        || !ttsRepetitionPenalty || !ttsEosLogitBias)
        return std::nullopt;

    UserSettings s;
    s.hotkey = *hotkey;
    s.language = *language;
    s.insertionMode = *insertionMode;
    s.vadSensitivity = *vadSensitivity;
    s.modelName = *modelName;
    s.launchAtLogin = *launchAtLogin;
    s.showFloatingIndicator = *showFloatingIndicator;
    s.dictionary = *dictionary;
    s.hasPromptedForAccessibility = *hasPromptedForAccessibility;
    s.hasCompletedOnboarding = *hasCompletedOnboarding;
    s.translationTargetLanguage = *translationTargetLanguage;
    s.enableFinalRetranscription = *enableFinalRetranscription;
    s.llmModelId = *llmModelId;
    s.ttsEngine = *ttsEngine;
    s.ttsVoiceEN = *ttsVoiceEN;
    s.ttsVoiceRU = *ttsVoiceRU;
    s.ttsRate = *ttsRate;
    s.ttsPitch = *ttsPitch;
    s.ttsVolume = *ttsVolume;
    s.ttsParagraphPause = *ttsParagraphPause;
    s.ttsSpeaker = speakerAbsent ? std::nullopt : std::optional<QString>(speakerValue.toString());
    s.ttsTemperature = *ttsTemperature;
    s.ttsTopP = *ttsTopP;
    s.ttsRepetitionPenalty = *ttsRepetitionPenalty;
    s.ttsEosLogitBias = *ttsEosLogitBias;
    return s;
}

QString UserSettings::fileURL()
{
    return QDir(AppPaths::dataDirectory()).filePath(QStringLiteral("settings.json"));
}

UserSettings UserSettings::load()
{
    return load(nullptr);
}

UserSettings UserSettings::load(std::optional<QString>* keptAsideAs)
{
    const QString path = fileURL();
    // Left by a process killed while it saved.
    if (const int removed = StoredFile::removeStaleTemporaries(path))
        qCInfo(lcUserSettings).noquote() << QStringLiteral("Removed %1 unfinished copies of settings.json").arg(removed);
    if (!QFile::exists(path)) return UserSettings();
    // Anything but a regular file in its place (a FIFO would block the start) counts as unreadable.
    if (const Result<QByteArray, RegularFile::ReadError> bytes = RegularFile::read(path)) {
        if (std::optional<UserSettings> stored = decode(*bytes)) return *stored;
    }
    // The defaults take over for this run; the user's file must survive the next save.
    if (const std::optional<QString> kept = StoredFile::keepAside(path, StoredFile::AsideMode::Move)) {
        qCWarning(lcUserSettings).noquote() << "settings.json could not be read; using defaults, kept the file as" << *kept;
        if (keptAsideAs) *keptAsideAs = kept;
    } else
        qCWarning(lcUserSettings) << "settings.json could not be read and could not be kept aside; using defaults";
    return UserSettings();
}

Result<void, QString> UserSettings::save() const
{
    const std::optional<QByteArray> bytes = encode();
    if (!bytes) {
        qCWarning(lcUserSettings) << "Settings not saved: a number is not finite";
        return unexpected(QStringLiteral("settings.json: a number is not finite"));
    }
    Result<void, QString> written = StoredFile::writeAtomically(fileURL(), *bytes, AtomicFile::Access::Private);
    if (!written) qCWarning(lcUserSettings).noquote() << "Could not save settings.json:" << written.error();
    return written;
}
