#pragma once

#include <QString>

struct M4AExportError;

// Why spoken text could not be exported to an audio file. A cancelled export is its own kind, so
// callers can stay silent about it; every other failure carries the domain, an integer code and
// an English description, which the views show as they stand.
struct TTSExportError {
    enum class Kind { Cancelled, Failed };
    static constexpr const char* kDomain = "com.parlanscribe.tts";

    Kind kind = Kind::Failed;
    int code = 0;
    QString description;

    static TTSExportError cancelled() { return {Kind::Cancelled, 0, QStringLiteral("cancelled")}; }
    static TTSExportError failed(int code, QString description) { return {Kind::Failed, code, std::move(description)}; }
    bool isCancelled() const { return kind == Kind::Cancelled; }
};

// The export error for a failed M4A conversion: a cancel stays a cancel; an encoder or container
// that won't start is code -1 "Cannot create audio export session"; anything else is code -2.
TTSExportError conversionError(const M4AExportError& error);
