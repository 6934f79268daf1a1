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

    // The start/stop toggle, as the hotkey presses it.
    virtual void handleHotkey() = 0;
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
