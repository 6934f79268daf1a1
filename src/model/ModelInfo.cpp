#include "model/ModelInfo.h"

#include "base/AppPaths.h"

ModelInfo ModelInfo::defaultModel()
{
    const QString filename = QStringLiteral("ggml-large-v3-turbo.bin");
    return ModelInfo{
        QStringLiteral("large-v3-turbo"),
        filename,
        QUrl(AppPaths::hubBaseUrl() + QStringLiteral("/ggerganov/whisper.cpp/resolve/main/") + filename),
        QStringLiteral("1fc70f774d38eb169993ac391eea357ef47c88757ef72ee5943879b7e8e2bc69"),
        1'624'000'000,
    };
}
