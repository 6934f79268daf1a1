/*
 * Describes the two recognition models, each built by one helper from its name, digest and exact
 * size. Choosing by name falls back to the default model, so callers get a usable description for
 * any text.
 */
#include "model/ModelInfo.h"

#include "base/AppPaths.h"
#include "base/L10n.h"


namespace {

ModelInfo hubModel(const QString& name, const QString& digest, qint64 sizeBytes)
{
    // The same string serves as local name and end of the address: "tiny" gives "ggml-tiny.bin".
    const QString filename = QStringLiteral("ggml-") + name + QStringLiteral(".bin");
    return ModelInfo{
        name,
        filename,
        QUrl(AppPaths::hubBaseUrl() + QStringLiteral("/ggerganov/whisper.cpp/resolve/main/") + filename),
        digest,
        sizeBytes,
    };
}

}  // namespace

QString ModelInfo::sizeText() const
{
    return L10n::dataSize(sizeBytes);
}

ModelInfo ModelInfo::defaultModel()
{
    return hubModel(QStringLiteral("large-v3-turbo"),
                    QStringLiteral("1fc70f774d38eb169993ac391eea357ef47c88757ef72ee5943879b7e8e2bc69"), 1'624'555'275);
}

ModelInfo ModelInfo::tinyModel()
{
    return hubModel(QStringLiteral("tiny"), QStringLiteral("be07e048e1e599ad46341c8d2a135645097a538221678b7acdd1b1919c6e1b21"),
                    77'691'713);
}

ModelInfo ModelInfo::named(const QString& name)
{
    const ModelInfo tiny = tinyModel();
    // Only an exact "tiny" selects the small model; an empty name gives large-v3-turbo.
    return name == tiny.name ? tiny : defaultModel();
}
