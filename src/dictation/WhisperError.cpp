/*
 * Maps `kind` to a fixed Russian message, completed by `detail` except for Aborted.
 */
#include "dictation/WhisperError.h"

QString WhisperError::errorDescription() const
{
    switch (kind) {
    case Kind::ModelLoadFailed: return QStringLiteral("Не удалось загрузить модель: ") + detail;
    case Kind::Aborted: return QStringLiteral("Транскрипция отменена");
    case Kind::Failed: return QStringLiteral("Ошибка распознавания (код %1)").arg(detail);
    }
    // Reached only if `kind` holds no named enumerator.
    return {};
}
