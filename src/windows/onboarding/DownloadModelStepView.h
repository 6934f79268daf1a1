#pragma once

#include "model/ModelFileState.h"
#include "model/OnboardingStepState.h"
#include "windows/onboarding/OnboardingStepView.h"

class QLabel;
class QProgressBar;
class QPushButton;
class StatusRow;

// The recognition model, named with its size: its button has the model checked, downloaded when needed and loaded;
// while that runs, the download's progress shows; a failure shows as a red row with the reason.
// The size line, the button and the symbol say what the button will do with the file found under
// the model's name: load a checked one without a download, check one not checked yet (downloading
// it again if damaged), replace a damaged or incomplete one; once a download runs, they show the
// download. Whether the way on is offered depends on the model being loaded alone.
class DownloadModelStepView final : public OnboardingStepView {
    Q_OBJECT
public:
    // `modelName` ("large-v3-turbo", "tiny") and `modelSize` ("1.6 GB") are the model's own.
    DownloadModelStepView(const QString& modelName, const QString& modelSize, Action onStartDownload, Action onNext,
                          QWidget* parent = nullptr);

    // Where the model stands.
    struct Model {
        double downloadProgress = 0;
        bool downloading = false;  // the bar shows the download's progress; else it only shows work
        ModelFileState file = ModelFileState::Missing;
        bool loaded = false;
    };
    void setState(const OnboardingStepState& state, const Model& model);

private:
    QString m_sizeText;
    QLabel* m_size;
    QWidget* m_progressGroup;
    QProgressBar* m_progress;
    QLabel* m_percent;
    StatusRow* m_failure;
    StatusRow* m_completed;
    QPushButton* m_next;
    QPushButton* m_download;
};
