#include "model/PipelineStatus.h"

#include "base/L10n.h"

PipelineStatus PipelineStatus::error(AppError error)
{
    PipelineStatus status(Kind::Error);
    status.m_error = std::move(error);
    return status;
}

bool PipelineStatus::isActive() const
{
    return m_kind == Kind::Recording || m_kind == Kind::Transcribing || m_kind == Kind::Retranscribing;
}

const char* PipelineStatus::statusKey() const
{
    switch (m_kind) {
    case Kind::Idle: return QT_TRID_NOOP("status.idle");
    case Kind::Loading: return QT_TRID_NOOP("status.loading");
    case Kind::Recording: return QT_TRID_NOOP("status.recording");
    case Kind::Transcribing: return QT_TRID_NOOP("status.transcribing");
    case Kind::Retranscribing: return QT_TRID_NOOP("status.retranscribing");
    case Kind::Inserting: return QT_TRID_NOOP("status.inserting");
    case Kind::Error: return nullptr;
    }
    return nullptr;
}

QString PipelineStatus::statusText() const
{
    if (m_kind == Kind::Error && m_error) return m_error->errorDescription();
    const char* key = statusKey();
    return key ? L10n::text(key) : QString();
}
