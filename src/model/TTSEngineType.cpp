#include "model/TTSEngineType.h"

#include "base/L10n.h"

QString toString(TTSEngineType engine)
{
    switch (engine) {
    case TTSEngineType::System: return QStringLiteral("system");
    case TTSEngineType::Qwen3: return QStringLiteral("qwen3");
    }
    return QStringLiteral("system");
}

template <>
std::optional<TTSEngineType> fromString<TTSEngineType>(QStringView text)
{
    for (TTSEngineType engine : allCases<TTSEngineType>())
        if (text == toString(engine)) return engine;
    return std::nullopt;
}

template <>
const QList<TTSEngineType>& allCases<TTSEngineType>()
{
    static const QList<TTSEngineType> cases{TTSEngineType::System, TTSEngineType::Qwen3};
    return cases;
}

const char* nameKey(TTSEngineType engine)
{
    switch (engine) {
    case TTSEngineType::System: return QT_TRID_NOOP("settings.tts.engine.system");
    case TTSEngineType::Qwen3: return QT_TRID_NOOP("settings.tts.engine.qwen3");
    }
    return "settings.tts.engine.system";
}

QString displayName(TTSEngineType engine)
{
    return L10n::text(nameKey(engine));
}
