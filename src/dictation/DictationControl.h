#pragma once

#include "dictation/ModelManager.h"
#include "model/ModelInfo.h"

#include <QCoroTask>

class PermissionManager;

// What a window may ask of live dictation: the start/stop toggle, the stop, loading the
// recognition model, which model that is, and the permission checks and model store dictation
// uses. The dictation coordinator implements it; the first-run guide drives dictation through it.
// Main thread only.
class DictationControl {
public:
    virtual ~DictationControl() = default;

    // Where the first-run guide stands. Until it is finished the hotkey starts no dictation of its
    // own: it drives the guide's test dictation while that step is on screen, and otherwise says
    // what is still missing.
    enum class GuideView { Closed, OtherStep, TestStep };

    // The start/stop toggle, as the hotkey presses it.
    virtual void handleHotkey() = 0;
    // Told by the guide whenever its window opens or closes or its step changes.
    virtual void setGuideView(GuideView view) = 0;
    virtual void stopRecording() = 0;
    // Checks the model file (downloading a verified copy when it is missing or fails the check)
    // and loads it; the outcome shows in the application state, download progress also in
    // `onProgress`.
    virtual QCoro::Task<> loadModel(ModelManager::ProgressHandler onProgress = {}) = 0;
    // The recognition model dictation loads.
    virtual const ModelInfo& modelInfo() const = 0;
    virtual PermissionManager& permissionManager() const = 0;
    virtual ModelManager& modelManager() const = 0;

protected:
    DictationControl() = default;
    DictationControl(const DictationControl&) = default;
    DictationControl& operator=(const DictationControl&) = default;
};
