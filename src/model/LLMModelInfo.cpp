/*
 * Builds the summarisation catalogue in code and looks rows up by id. Each row is made from hub
 * files whose address and local name come from one repository path. The main file's fields sit in
 * the row itself and further parts in a list, which allFiles() and totalSizeBytes() bring together
 * again.
 */
#include "model/LLMModelInfo.h"

#include "base/AppPaths.h"

namespace {

// <hub>/<repository>/resolve/main/<path>; the file is stored under the path's last component.
LLMModelFile hubFile(const QString& repository, const QString& path, qint64 sizeBytes)
{
    const QString url = AppPaths::hubBaseUrl() + QLatin1Char('/') + repository + QStringLiteral("/resolve/main/") + path;
    // Folders in the path stay in the address but not in the local name: "Q4_K_M/x.gguf" is stored
    // as "x.gguf". Two files with the same last component would therefore share one name.
    return LLMModelFile{path.section(QLatin1Char('/'), -1), QUrl(url), sizeBytes};
}

LLMModelInfo row(const QString& id, const QString& name, const LLMModelFile& main, QList<LLMModelFile> parts = {})
{
    // The empty string is expectedSHA256, so no row built here has a digest to check.
    return LLMModelInfo{id, name, main.filename, main.url, QString(), main.sizeBytes, std::move(parts)};
}

}  // namespace

QList<LLMModelFile> LLMModelInfo::allFiles() const
{
    QList<LLMModelFile> files{LLMModelFile{filename, url, sizeBytes}};
    files.append(additionalFiles);
    return files;
}

qint64 LLMModelInfo::totalSizeBytes() const
{
    // Counts the main file first, as it is not in additionalFiles: the 120B row gives 49.6 + 13.1
    // = 62.7 billion bytes.
    qint64 total = sizeBytes;
    for (const LLMModelFile& part : additionalFiles) total += part.sizeBytes;
    return total;
}

QList<LLMModelInfo> LLMModelInfo::availableModels()
{
    // The list is rebuilt at each call, so a changed hub address shows up in the next one.
    const QString gptOss120 = QStringLiteral("unsloth/gpt-oss-120b-GGUF");
    return {
        row(QStringLiteral("gpt-oss-120b-q4km"), QStringLiteral("GPT-oss 120B"),
            hubFile(gptOss120, QStringLiteral("Q4_K_M/gpt-oss-120b-Q4_K_M-00001-of-00002.gguf"), 49'600'000'000),
            {hubFile(gptOss120, QStringLiteral("Q4_K_M/gpt-oss-120b-Q4_K_M-00002-of-00002.gguf"), 13'100'000'000)}),
        row(QStringLiteral("gpt-oss-20b-q4km"), QStringLiteral("GPT-oss 20B"),
            hubFile(QStringLiteral("unsloth/gpt-oss-20b-GGUF"), QStringLiteral("gpt-oss-20b-Q4_K_M.gguf"),
                    11'600'000'000)),
        row(QStringLiteral("qwen3-8b-q4km"), QStringLiteral("Qwen 3 8B"),
            hubFile(QStringLiteral("Qwen/Qwen3-8B-GGUF"), QStringLiteral("Qwen3-8B-Q4_K_M.gguf"), 5'200'000'000)),
        row(QStringLiteral("qwen3-4b-q4km"), QStringLiteral("Qwen 3 4B"),
            hubFile(QStringLiteral("Qwen/Qwen3-4B-GGUF"), QStringLiteral("Qwen3-4B-Q4_K_M.gguf"), 2'700'000'000)),
    };
}

std::optional<LLMModelInfo> LLMModelInfo::find(const QString& id)
{
    // Ids are compared exactly, and the row is returned as a copy because the list is a temporary.
    for (const LLMModelInfo& model : availableModels())
        if (model.id == id) return model;
    return std::nullopt;
}
