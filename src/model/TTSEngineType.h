#pragma once

#include "model/EnumStrings.h"

#include <QString>

// Which engine reads text aloud: the system synthesiser or the Qwen3 neural speech model.
enum class TTSEngineType { System, Qwen3 };

QString toString(TTSEngineType engine);  // "system", "qwen3"
template <>
std::optional<TTSEngineType> fromString<TTSEngineType>(QStringView text);
template <>
const QList<TTSEngineType>& allCases<TTSEngineType>();

const char* nameKey(TTSEngineType engine);  // "settings.tts.engine.system", …
QString displayName(TTSEngineType engine);
