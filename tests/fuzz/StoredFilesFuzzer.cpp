// The decoders of "settings.json" and "history.json" (as a whole, and element by element when
// the whole does not parse). A record the settings decoder accepts must survive its own encoding.
#include "model/JsonArraySplitter.h"
#include "model/TranscriptionRecord.h"
#include "model/UserSettings.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    // Whatever was kept of a damaged file writes out and reads back whole.
    if (const std::optional<UserSettings::Decoded> decoded = UserSettings::decode(bytes)) {
        const std::optional<QByteArray> encoded = decoded->settings.encode();
        if (!encoded) std::abort();
        const std::optional<UserSettings::Decoded> again = UserSettings::decode(*encoded);
        if (!again || !again->unreadableFields.isEmpty() || !(again->settings == decoded->settings)) std::abort();
    }

    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (document.isArray())
        for (const QJsonValue value : document.array()) (void)TranscriptionRecord::fromJson(value);
    if (const auto parts = JsonArraySplitter::split(bytes))
        for (const QByteArray& part : parts->elements) (void)TranscriptionRecord::fromJson(QJsonDocument::fromJson(part).object());
    return 0;
}
