/*
 * Converts the settings record to and from compact JSON and keeps it in settings.json. Reading
 * starts from a record of defaults, overlays each stored value that can be used and collects the
 * keys of the rest; load() decides from the outcome whether the file stays as it is, is copied
 * aside and rewritten, or is moved aside. Saving encodes the whole record before the file is
 * touched. The key strings are repeated in encode(), decode() and the label table behind
 * displayNames(), so a new field needs an entry in all three.
 */
#include "model/UserSettings.h"

#include "model/JsonFields.h"
#include "model/StoredFile.h"
#include "base/AppPaths.h"
#include "base/L10n.h"
#include "base/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcUserSettings, "com.parlanscribe.UserSettings")

namespace {

// Gives none both when the member can't be read as a string and when its text names no case of E;
// decode() treats the two alike and reports the key. E must be given explicitly, as it appears
// only in the return type.
template <typename E>
std::optional<E> enumField(const QJsonObject& object, QLatin1StringView key)
{
    const std::optional<QString> text = JsonFields::string(object, key);
    if (!text) return std::nullopt;
    return fromString<E>(*text);
}

// Both members or none: half a combination is no hotkey the user chose.
std::optional<HotkeyConfig> hotkeyField(const QJsonObject& settings, QLatin1StringView key)
{
    const QJsonValue value = settings.value(key);
    // A missing key yields an undefined value, which is not an object either, so it ends here too.
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    const std::optional<qint64> keyCode = JsonFields::int64(object, QLatin1String("keyCode"));
    const std::optional<qint64> modifiers = JsonFields::int64(object, QLatin1String("modifiers"));
    if (!keyCode || !modifiers) return std::nullopt;
    return HotkeyConfig{*keyCode, *modifiers};
}

// Each stored field and the catalogue key of its label in the settings window (or, where the
// label alone says too little, of its section).
struct FieldName {
    const char* field;
    const char* nameKey;
};
// The first column must match the keys decode() puts in its list of unreadable fields, including
// the dotted names it builds for parts of the dictionary. A field without a row is shown to the
// user by its raw key.
constexpr FieldName kFieldNames[] = {
    {"hotkey", QT_TRID_NOOP("settings.hotkey")},
    {"language", QT_TRID_NOOP("settings.language")},
    {"insertionMode", QT_TRID_NOOP("settings.insertionMode")},
    {"vadSensitivity", QT_TRID_NOOP("settings.vad.sensitivity")},
    {"modelName", QT_TRID_NOOP("settings.section.model")},
    {"launchAtLogin", QT_TRID_NOOP("settings.launchAtLogin")},
    {"showFloatingIndicator", QT_TRID_NOOP("settings.showIndicator")},
    {"hasPromptedForAccessibility", QT_TRID_NOOP("settings.field.accessibilityPrompt")},
    {"hasCompletedOnboarding", QT_TRID_NOOP("settings.field.firstRunGuide")},
    {"translationTargetLanguage", QT_TRID_NOOP("settings.translation.targetLanguage")},
    {"enableFinalRetranscription", QT_TRID_NOOP("settings.retranscription.enable")},
    {"llmModelId", QT_TRID_NOOP("settings.summarization.model")},
    {"ttsEngine", QT_TRID_NOOP("settings.section.ttsEngine")},
    {"ttsVoiceEN", QT_TRID_NOOP("settings.tts.voiceEN")},
    {"ttsVoiceRU", QT_TRID_NOOP("settings.tts.voiceRU")},
    {"ttsSpeaker", QT_TRID_NOOP("settings.tts.qwen3.speaker")},
    {"ttsRate", QT_TRID_NOOP("settings.tts.rate")},
    {"ttsPitch", QT_TRID_NOOP("settings.tts.pitch")},
    {"ttsVolume", QT_TRID_NOOP("settings.tts.volume")},
    {"ttsParagraphPause", QT_TRID_NOOP("settings.tts.paragraphPause")},
    {"ttsTemperature", QT_TRID_NOOP("settings.tts.qwen3.temperature")},
    {"ttsTopP", QT_TRID_NOOP("settings.tts.qwen3.topP")},
    {"ttsRepetitionPenalty", QT_TRID_NOOP("settings.tts.qwen3.repetitionPenalty")},
    {"ttsEosLogitBias", QT_TRID_NOOP("settings.tts.qwen3.eosLogitBias")},
    {"dictionary", QT_TRID_NOOP("settings.tab.dictionary")},
    {"dictionary.promptTerms", QT_TRID_NOOP("dictionary.promptTerms.title")},
    {"dictionary.replacements", QT_TRID_NOOP("dictionary.replacements.title")},
};

}  // namespace

// The only default worked out at run time; the others are set at their declarations. decode()
// builds its record through here as well, so a file without this key takes the language of the
// current locale.
UserSettings::UserSettings() : translationTargetLanguage(defaultTranslationTargetLanguage()) {}

QString UserSettings::defaultTranslationTargetLanguage(const QLocale& locale)
{
    const QLocale::Language language = locale.language();
    // Neither value names a human language that could be translated into. A German locale gives
    // "de", the C locale "en".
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
    // Left out when there is none, while an empty string is written, so the two remain distinct
    // after reading back.
    if (ttsSpeaker) object.insert(QLatin1String("ttsSpeaker"), *ttsSpeaker);

    // This is the one double in the record; the fields in the list below are floats and use the
    // 32-bit conversion, as their readers in decode() do. One number that can't be written makes
    // the whole encoding fail, so no caller gets a record with a field missing.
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

std::optional<UserSettings::Decoded> UserSettings::decode(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // The only way to get none: text that doesn't parse, or a top level that is not an object,
    // such as an array. Trouble inside the object costs single fields, not the record.
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject o = document.object();
    using namespace JsonFields;

    Decoded decoded;
    // Both references point into the result, so whatever is filled through them is returned with
    // it.
    UserSettings& s = decoded.settings;
    QStringList& unreadable = decoded.unreadableFields;
    // A missing key keeps the default silently (an older file); a present one that can't be used
    // keeps it too, and is named.
    const auto take = [&](const char* name, auto& field, auto read) {
        const QLatin1StringView key(name);
        // contains() is also true for a key stored as null, so null goes to the reader and is not
        // taken for a missing key.
        if (!o.contains(key)) return;
        // The field is assigned only when the reader gave a value; otherwise it still holds the
        // default from the constructor.
        if (auto value = read(o, key)) field = std::move(*value);
        else unreadable.append(key);
    };
    // With {"keyCode": 49} and no modifiers, hotkeyField() gives none: the default hotkey stays
    // and "hotkey" is listed as unreadable.
    take("hotkey", s.hotkey, hotkeyField);
    take("language", s.language, enumField<TranscriptionLanguage>);
    take("insertionMode", s.insertionMode, enumField<InsertionMode>);
    take("vadSensitivity", s.vadSensitivity, float64);
    take("modelName", s.modelName, string);
    take("launchAtLogin", s.launchAtLogin, boolean);
    take("showFloatingIndicator", s.showFloatingIndicator, boolean);
    take("hasPromptedForAccessibility", s.hasPromptedForAccessibility, boolean);
    take("hasCompletedOnboarding", s.hasCompletedOnboarding, boolean);
    take("translationTargetLanguage", s.translationTargetLanguage, string);
    take("enableFinalRetranscription", s.enableFinalRetranscription, boolean);
    take("llmModelId", s.llmModelId, string);
    take("ttsEngine", s.ttsEngine, enumField<TTSEngineType>);
    take("ttsVoiceEN", s.ttsVoiceEN, string);
    take("ttsVoiceRU", s.ttsVoiceRU, string);
    take("ttsRate", s.ttsRate, float32);
    take("ttsPitch", s.ttsPitch, float32);
    take("ttsVolume", s.ttsVolume, float32);
    take("ttsParagraphPause", s.ttsParagraphPause, float32);
    take("ttsTemperature", s.ttsTemperature, float32);
    take("ttsTopP", s.ttsTopP, float32);
    take("ttsRepetitionPenalty", s.ttsRepetitionPenalty, float32);
    take("ttsEosLogitBias", s.ttsEosLogitBias, float32);

    // The dictionary is the user's own work: term by term and entry by entry.
    const QJsonValue dictionary = o.value(QLatin1String("dictionary"));
    if (dictionary.isObject()) {
        QStringList lost;
        s.dictionary = DictionaryConfig::fromJsonKeepingWhatReads(dictionary.toObject(), lost);
        // The prefix makes the part match its row in the label table: "replacements" becomes
        // "dictionary.replacements". What did read is already in the record.
        for (const QString& part : lost) unreadable.append(QStringLiteral("dictionary.") + part);
    } else if (!dictionary.isUndefined()) {
        // Reached for null too, since only a missing key is undefined; the dictionary then keeps
        // its default.
        unreadable.append(QStringLiteral("dictionary"));
    }

    // Missing and null both mean no speaker; anything else must be a string.
    const QJsonValue speaker = o.value(QLatin1String("ttsSpeaker"));
    if (speaker.isString()) s.ttsSpeaker = speaker.toString();
    else if (!speaker.isUndefined() && !speaker.isNull()) unreadable.append(QStringLiteral("ttsSpeaker"));
    return decoded;
}

QString UserSettings::displayNames(const QStringList& fields)
{
    QStringList names;
    for (const QString& field : fields) {
        const auto row = std::find_if(std::begin(kFieldNames), std::end(kFieldNames),
                                      [&field](const FieldName& each) { return field == QLatin1String(each.field); });
        // A field with no row falls back to its own key, so the user still sees that something was
        // lost.
        const QString name = row == std::end(kFieldNames) ? field : L10n::text(row->nameKey);
        // Two fields may carry the same label; it is listed once, at its first place.
        if (!names.contains(name)) names.append(name);
    }
    return names.join(QStringLiteral(", "));
}

QString UserSettings::fileURL()
{
    return QDir(AppPaths::dataDirectory()).filePath(QStringLiteral("settings.json"));
}

UserSettings UserSettings::load()
{
    return load(nullptr);
}

UserSettings UserSettings::load(LoadReport* report)
{
    const QString path = fileURL();
    // Left by a process killed while it saved.
    if (const int removed = StoredFile::removeStaleTemporaries(path))
        qCInfo(lcUserSettings).noquote() << QStringLiteral("Removed %1 unfinished copies of settings.json").arg(removed);
    // No file is no error: the defaults are returned, nothing is written and the report stays
    // untouched.
    if (!QFile::exists(path)) return UserSettings();
    // Anything but a regular file in its place (a FIFO would block the start) counts as unreadable.
    if (const Result<QByteArray, RegularFile::ReadError> bytes = RegularFile::read(path)) {
        std::optional<Decoded> decoded = decode(*bytes);
        // Everything read, so the file is neither copied nor rewritten.
        if (decoded && decoded->unreadableFields.isEmpty()) return decoded->settings;
        // The bytes go along so that the copy aside holds exactly what was decoded, without
        // reading the file a second time.
        if (decoded) return keepWhatWasRead(*bytes, std::move(*decoded), report);
    }
    // The defaults take over for this run; the user's file must survive the next save.
    if (const std::optional<QString> kept = StoredFile::keepAside(path)) {
        qCWarning(lcUserSettings).noquote() << "settings.json could not be read; using defaults, kept the file as" << *kept;
        // Only the name is reported here: nothing was read field by field, so there are no fields
        // to list.
        if (report) report->keptAsideAs = kept;
    } else
        qCWarning(lcUserSettings) << "settings.json could not be read and could not be kept aside; using defaults";
    return UserSettings();
}

// Has three outcomes: content already copied by an earlier start is only logged, a fresh copy is
// reported with its name, and a failed copy is reported without one. In the first two the file is
// then rewritten; in the last it is left alone.
UserSettings UserSettings::keepWhatWasRead(const QByteArray& bytes, Decoded decoded, LoadReport* report)
{
    const QString fields = decoded.unreadableFields.join(QStringLiteral(", "));
    // The original stays in place until its copy is safe; rewritten with what was read, it is
    // reported once, not at every start. Where it cannot be rewritten (a read-only file), the copy
    // of the same content made before says it was told.
    const std::optional<StoredFile::AsideCopy> kept = StoredFile::keepCopyAside(fileURL(), bytes);
    // The report is not filled here, so the user is not told again about the same content. The
    // rewrite below is still tried, and once it succeeds the next start finds a file that reads
    // whole.
    if (kept && kept->earlier) {
        qCInfo(lcUserSettings).noquote() << "settings.json: defaults in place of" << fields << "- told before; kept as" << kept->name;
    } else {
        if (report) report->unreadableFields = decoded.unreadableFields;
        if (!kept) {
            qCWarning(lcUserSettings).noquote() << "settings.json: defaults in place of" << fields
                                                << "- the file could not be copied aside, so it is left as it is";
            // Returns before the save below: rewriting now would destroy the only copy of the
            // values that could not be read.
            return decoded.settings;
        }
        qCWarning(lcUserSettings).noquote() << "settings.json: defaults in place of" << fields << "- kept the file as" << kept->name;
        if (report) report->keptAsideAs = kept->name;
    }
    (void)decoded.settings.save();  // a failure is logged; the copy aside holds the original either way
    return decoded.settings;
}

Result<void, QString> UserSettings::save() const
{
    const std::optional<QByteArray> bytes = encode();
    // Checked before the file is opened for writing, so a NaN or an infinity leaves the previous
    // content in place.
    if (!bytes) {
        qCWarning(lcUserSettings) << "Settings not saved: a number is not finite";
        return unexpected(QStringLiteral("settings.json: a number is not finite"));
    }
    Result<void, QString> written = StoredFile::writeAtomically(fileURL(), *bytes, AtomicFile::Access::Private);
    if (!written) qCWarning(lcUserSettings).noquote() << "Could not save settings.json:" << written.error();
    // The error is logged and also handed back, because the log alone would not let the caller
    // tell the user.
    return written;
}
