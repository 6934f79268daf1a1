/*
 * Makes error statuses and turns a status into the text to show. Ordinary kinds get their text
 * from a table of catalogue keys, while an error status brings its own description from the
 * carried AppError.
 */
#include "model/PipelineStatus.h"

#include "base/L10n.h"
#include "model/EnumStrings.h"

namespace {

// Not stored in files: only the status keys. Error has none; its text is the error's description.
constexpr EnumRow<PipelineStatus::Kind> rows[] = {
    {PipelineStatus::Kind::Idle, nullptr, QT_TRID_NOOP("status.idle")},
    {PipelineStatus::Kind::Loading, nullptr, QT_TRID_NOOP("status.loading")},
    {PipelineStatus::Kind::Recording, nullptr, QT_TRID_NOOP("status.recording")},
    {PipelineStatus::Kind::Transcribing, nullptr, QT_TRID_NOOP("status.transcribing")},
    {PipelineStatus::Kind::Retranscribing, nullptr, QT_TRID_NOOP("status.retranscribing")},
    {PipelineStatus::Kind::Inserting, nullptr, QT_TRID_NOOP("status.inserting")},
    {PipelineStatus::Kind::Error, nullptr, nullptr},
};
// statusKey() uses the kind as a row index, so a new kind needs its row at the matching position.
static_assert(isCompleteTable(rows, PipelineStatus::Kind::Error));

}  // namespace

PipelineStatus PipelineStatus::error(AppError error)
{
    PipelineStatus status(Kind::Error);
    status.m_error = std::move(error);
    return status;
}

bool PipelineStatus::isActive() const
{
    // Loading and Inserting do not count as active, nor do Idle and Error.
    return m_kind == Kind::Recording || m_kind == Kind::Transcribing || m_kind == Kind::Retranscribing;
}

const char* PipelineStatus::statusKey() const
{
    return EnumTable::row(rows, m_kind).nameKey;
}

QString PipelineStatus::statusText() const
{
    // Errors are answered before the table is consulted, since their row has a null key.
    if (m_kind == Kind::Error && m_error) return m_error->errorDescription();
    const char* key = statusKey();
    // A null key gives an empty string instead of reaching the catalogue lookup.
    return key ? L10n::text(key) : QString();
}
