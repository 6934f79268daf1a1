#pragma once

#include "model/AppError.h"

#include <QString>

#include <optional>

// The state of live dictation, written only by the dictation coordinator. Error carries the
// failure's AppError; two statuses are equal when their kinds and carried errors are.
class PipelineStatus final {
public:
    enum class Kind { Idle, Loading, Recording, Transcribing, Retranscribing, Inserting, Error };

    PipelineStatus() = default;  // Idle

    static PipelineStatus idle() { return PipelineStatus(Kind::Idle); }
    static PipelineStatus loading() { return PipelineStatus(Kind::Loading); }
    static PipelineStatus recording() { return PipelineStatus(Kind::Recording); }
    static PipelineStatus transcribing() { return PipelineStatus(Kind::Transcribing); }
    static PipelineStatus retranscribing() { return PipelineStatus(Kind::Retranscribing); }
    static PipelineStatus inserting() { return PipelineStatus(Kind::Inserting); }
    static PipelineStatus error(AppError error);

    Kind kind() const { return m_kind; }
    // The carried error of an Error status; none for the others.
    const std::optional<AppError>& appError() const { return m_error; }

    // Recording, Transcribing or Retranscribing.
    bool isActive() const;
    // "status.idle", …; null for Error, whose text is the error's description.
    const char* statusKey() const;
    QString statusText() const;

    friend bool operator==(const PipelineStatus&, const PipelineStatus&) = default;

private:
    explicit PipelineStatus(Kind kind) : m_kind(kind) {}

    Kind m_kind = Kind::Idle;
    std::optional<AppError> m_error;
};
