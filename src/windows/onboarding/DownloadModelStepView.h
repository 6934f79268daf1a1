#pragma once

#include "model/OnboardingStepState.h"
#include "windows/onboarding/OnboardingStepView.h"

class QLabel;
class QProgressBar;
class QPushButton;
class StatusRow;

// The recognition model, named with its size: its button has the model checked, downloaded when needed and loaded;
// while that runs, the download's progress shows; a failure shows as a red row with the reason.
// Whether the way on is offered depends on the model being loaded alone.
class DownloadModelStepView final : public OnboardingStepView {
    Q_OBJECT
public:
    // `modelName` ("large-v3-turbo", "tiny") and `modelSize` ("1.6 GB") are the model's own.
    DownloadModelStepView(const QString& modelName, const QString& modelSize, Action onStartDownload, Action onNext,
                          QWidget* parent = nullptr);

    void setState(const OnboardingStepState& state, double progress, bool isModelLoaded);

private:
    QLabel* m_size;
    QWidget* m_progressGroup;
    QProgressBar* m_progress;
    QLabel* m_percent;
    StatusRow* m_failure;
    StatusRow* m_completed;
    QPushButton* m_next;
    QPushButton* m_download;
};
