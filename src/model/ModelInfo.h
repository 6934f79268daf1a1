#pragma once

#include <QString>
#include <QUrl>

// The speech-recognition model: where it is downloaded from, how it is stored and checked.
struct ModelInfo {
    QString name;
    QString filename;        // stored under this name in the data folder
    QUrl url;                // <hub>/<repository>/resolve/main/<file>
    QString expectedSHA256;  // lower-case hex
    qint64 sizeBytes = 0;

    // The one recognition model (large-v3-turbo). The hub address follows AppPaths::hubBaseUrl(),
    // read at each call so tests can point it at a local server.
    static ModelInfo defaultModel();

    friend bool operator==(const ModelInfo&, const ModelInfo&) = default;
};
