/*
 * All conversions between an engine and its strings read one table of stored names and translation
 * keys.
 */
#include "model/TTSEngineType.h"

namespace {

constexpr EnumRow<TTSEngineType> rows[] = {
    {TTSEngineType::System, "system", QT_TRID_NOOP("settings.tts.engine.system")},
    {TTSEngineType::Qwen3, "qwen3", QT_TRID_NOOP("settings.tts.engine.qwen3")},
};
// Names the enum's last case, so appending an engine means changing this argument too.
static_assert(isCompleteTable(rows, TTSEngineType::Qwen3));

}  // namespace

QString toString(TTSEngineType engine) { return EnumTable::stored(rows, engine); }

template <>
std::optional<TTSEngineType> fromString<TTSEngineType>(QStringView text)
{
    return EnumTable::parse(rows, text);
}

template <>
const QList<TTSEngineType>& allCases<TTSEngineType>()
{
    // Built on the first call; the returned reference stays valid afterwards.
    static const QList<TTSEngineType> cases = EnumTable::cases(rows);
    return cases;
}

const char* nameKey(TTSEngineType engine) { return EnumTable::row(rows, engine).nameKey; }
QString displayName(TTSEngineType engine) { return EnumTable::name(rows, engine); }
