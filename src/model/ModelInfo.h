#pragma once

#include <QString>
#include <QUrl>

// The speech-recognition model: where it is downloaded from, how it is stored and checked.
struct ModelInfo {
    QString name;
    QString filename;        // stored under this name in the data folder
    QUrl url;                // <hub>/<repository>/resolve/main/<file>
    QString expectedSHA256;  // lower-case hex
    qint64 sizeBytes = 0;    // the file's exact size: a file of another size is not this model

    // The download's size as the windows show it ("1.6 GB", "77.7 MB"), in the default locale.
    QString sizeText() const;

    // The default recognition model (large-v3-turbo). The hub addresses follow
    // AppPaths::hubBaseUrl(), read at each call so tests can point them at a local server.
    static ModelInfo defaultModel();
    // The small model ("tiny"), for machines too slow for the default one.
    static ModelInfo tinyModel();
    // The model the settings' `modelName` names; the default model for any other name.
    static ModelInfo named(const QString& name);

    friend bool operator==(const ModelInfo&, const ModelInfo&) = default;
};
