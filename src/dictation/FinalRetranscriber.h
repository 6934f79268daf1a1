#pragma once

#include "base/CancelFlag.h"
#include "dictation/TranscriptionPipeline.h"
#include "dictation/WhisperEngine.h"
#include "dictation/WindowedRecognition.h"
#include "model/DictionaryConfig.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Recognises a finished dictation once more, whole, in the windows of WindowedRecognition (the
// same windows and merge as file transcription). The result is cleaned like the live text and
// replaces it.
//
// One instance per re-transcription. Runs on the caller's thread (the main thread), waiting for
// the engine; progress is reported there.
class FinalRetranscriber final {
public:
    using ProgressHandler = std::function<void(double fraction)>;

    FinalRetranscriber();

    // Fails with the engine's error; ends with Aborted when cancel() was called. With no
    // `language`, a `detectedLanguage` (the live chunks') spares whisper.cpp detecting it again.
    // With `done`, the windows finished are kept there, and a later call over the same samples
    // given it goes on after them (WindowedRecognition::Done).
    QCoro::Task<Result<QString, WhisperError>> retranscribe(std::vector<float> samples, std::optional<QString> language,
                                                           DictionaryConfig dictionary, std::shared_ptr<WhisperEngine> engine,
                                                           ProgressHandler onProgress,
                                                           std::optional<QString> detectedLanguage = std::nullopt,
                                                           std::shared_ptr<WindowedRecognition::Done> done = {});

    // The live text made whole: recognises each gap of `live` the way live chunks are recognised
    // (an encoder context fitted to the stretch; silent stretches and those of 0.3 s or less are
    // left out) and puts its words where they were said. Fails with the engine's error.
    QCoro::Task<Result<QString, WhisperError>> completeLiveText(TranscriptionPipeline::Finished live,
                                                               std::optional<QString> language, DictionaryConfig dictionary,
                                                               std::shared_ptr<WhisperEngine> engine);

    // Stops a running re-transcription or completion: the window being recognised is aborted and
    // no further window starts. Other recognitions on the same engine go on.
    void cancel();

    // Once a call has returned its text: the first dictionary entry whose output passed the bound
    // on the text's growth (TranscriptText::replacementBound), where the replacements stopped.
    std::optional<DictionaryEntry> replacementCut() const { return *m_replacementCut; }
    // Once a call has returned an empty text: words were recognised, and the dictionary's
    // replacements took every one.
    bool replacementsTookEveryWord() const { return *m_replacedAway; }

    // The stretches of `recording` worth recognising, as the gaps of an empty live text: runs of
    // one-second windows whose level reaches `silenceThreshold`, each widened by a window on
    // either side. None when nothing is that loud (no live chunk would be either).
    static std::vector<TranscriptionPipeline::Gap> audibleStretches(const std::vector<float>& recording,
                                                                     float silenceThreshold);

private:
    QCoro::Task<Result<QString, WhisperError>> run(std::vector<float> samples, std::optional<QString> language,
                                                  DictionaryConfig dictionary, std::shared_ptr<WhisperEngine> engine,
                                                  ProgressHandler onProgress, std::optional<QString> detectedLanguage,
                                                  std::shared_ptr<WindowedRecognition::Done> done);
    QCoro::Task<Result<QString, WhisperError>> complete(TranscriptionPipeline::Finished live, std::optional<QString> language,
                                                       DictionaryConfig dictionary, std::shared_ptr<WhisperEngine> engine);
    // The joined, unpolished text of samples [begin, end) of `samples`, in windows; progress
    // within each window and after it.
    static QCoro::Task<Result<QString, WhisperError>> recogniseStretch(const std::vector<float>& samples, qsizetype begin,
                                                                      qsizetype end, std::optional<QString> language,
                                                                      std::optional<QString> prompt,
                                                                      std::shared_ptr<WhisperEngine> engine,
                                                                      WhisperEngine::AudioContext context,
                                                                      CancelFlag cancelled,
                                                                      ProgressHandler onProgress,
                                                                      std::shared_ptr<WindowedRecognition::Done> done = {});

    CancelFlag m_cancelled;
    // Shared with the running call, which may outlive this object.
    std::shared_ptr<std::optional<DictionaryEntry>> m_replacementCut = std::make_shared<std::optional<DictionaryEntry>>();
    std::shared_ptr<bool> m_replacedAway = std::make_shared<bool>(false);
};
