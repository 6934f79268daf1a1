/*
 * Shows how far the model is from being usable and offers the step that comes next: download,
 * check, load or go on. The constructor creates all rows, and setState rewrites and shows or hides
 * them from two inputs: the step state says whether work is running or has failed, the model says
 * what is on disk, downloading or loaded. The buttons only run the callbacks they were given.
 */
#include "windows/onboarding/DownloadModelStepView.h"

#include "base/L10n.h"
#include "windows/onboarding/StatusRow.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

using namespace OnboardingStyle;

namespace {
// Progress is a fraction, while the bar counts in whole numbers; 1000 steps let it move by a tenth
// of a percent.
constexpr int kBarSteps = 1000;
constexpr int kBarWidth = 250;
}  // namespace

DownloadModelStepView::DownloadModelStepView(const QString& modelName, const QString& modelSize, Action onStartDownload,
                                             Action onNext, QWidget* parent)
    : OnboardingStepView(QStringLiteral("downloadStep"), StepSymbol::Shape::ArrowDownCircle, 60, Accent::Blue,
                         QT_TRID_NOOP("onboarding.download.title"), Font::Title, parent)
{
    // The model the dictation coordinator loads, which the settings may have made the small one.
    addText(QT_TRID_NOOP("onboarding.download.modelName %@"), QStringLiteral("downloadModelName"), Font::Headline, true, false)
        ->setText(L10n::format(QT_TRID_NOOP("onboarding.download.modelName %@"), modelName));
    // Kept because setState puts the size into a different sentence as the model changes.
    m_sizeText = modelSize;
    m_size = addText(QT_TRID_NOOP("onboarding.download.modelSize %@"), QStringLiteral("downloadModelSize"), Font::Body, true, true);

    m_progressGroup = new QWidget(this);
    auto* group = new QVBoxLayout(m_progressGroup);
    group->setContentsMargins(0, 0, 0, 0);
    group->setSpacing(8);
    m_progress = new QProgressBar(m_progressGroup);
    m_progress->setObjectName(QStringLiteral("downloadProgress"));
    m_progress->setRange(0, kBarSteps);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(kBarWidth);
    group->addWidget(m_progress, 0, Qt::AlignHCenter);
    m_percent = new QLabel(m_progressGroup);
    m_percent->setObjectName(QStringLiteral("downloadPercent"));
    OnboardingStyle::setFont(m_percent, Font::Caption);
    secondary(m_percent);
    group->addWidget(m_percent, 0, Qt::AlignHCenter);
    addCentred(stateRows(), m_progressGroup);

    m_failure = new StatusRow(StepSymbol::Shape::ExclamationTriangle, Accent::Red, false, QStringLiteral("downloadFailure"), this);
    addCentred(stateRows(), m_failure);
    m_completed = new StatusRow(StepSymbol::Shape::CheckmarkCircle, Accent::Green, true, QStringLiteral("downloadCompleted"), this);
    m_completed->setText(L10n::text(QT_TRID_NOOP("onboarding.download.completed")));
    addCentred(stateRows(), m_completed);
    m_next = addActionButton(QT_TRID_NOOP("common.next"), QStringLiteral("downloadNextButton"), std::move(onNext));
    m_download = addActionButton(QT_TRID_NOOP("onboarding.download.button"), QStringLiteral("downloadButton"), std::move(onStartDownload));
    // Replaces the raw size text and hides the rows that do not apply before the first real state
    // arrives.
    setState(OnboardingStepState::idle(), Model{});
}

namespace {

// What the size line says of the model: what the button will do with it, or what it did.
const char* sizeLineKey(const DownloadModelStepView::Model& model)
{
    // The order matters: a loaded model outranks everything, and a running download outranks the
    // state of the file, which may still be missing or damaged at that time.
    if (model.loaded) return QT_TRID_NOOP("onboarding.download.loaded %@");
    if (model.downloading) return QT_TRID_NOOP("onboarding.download.modelSize %@");
    switch (model.file) {
    case ModelFileState::Missing: return QT_TRID_NOOP("onboarding.download.modelSize %@");
    case ModelFileState::Verified: return QT_TRID_NOOP("onboarding.download.onDisk %@");
    case ModelFileState::Unchecked: return QT_TRID_NOOP("onboarding.download.unchecked %@");
    case ModelFileState::Damaged: return QT_TRID_NOOP("onboarding.download.damaged %@");
    }
    return "";
}

// Names what pressing the button leads to. A damaged file gets the same label as a missing one,
// because it has to be fetched again.
const char* buttonKey(ModelFileState file)
{
    switch (file) {
    case ModelFileState::Verified: return QT_TRID_NOOP("onboarding.download.loadButton");
    case ModelFileState::Unchecked: return QT_TRID_NOOP("onboarding.download.checkButton");
    case ModelFileState::Missing:
    case ModelFileState::Damaged: break;
    }
    return QT_TRID_NOOP("onboarding.download.button");
}

}  // namespace

void DownloadModelStepView::setState(const OnboardingStepState& state, const Model& model)
{
    const bool inProgress = state.kind() == OnboardingStepState::Kind::InProgress;
    const bool isModelLoaded = model.loaded;
    // A download arrow only where one is to come or under way.
    const bool downloads = model.downloading || model.file == ModelFileState::Missing || model.file == ModelFileState::Damaged;
    // A loaded model gets the chip even if its file state is Missing or Damaged.
    symbol()->setShape(downloads && !isModelLoaded ? StepSymbol::Shape::ArrowDownCircle : StepSymbol::Shape::ChipCircle);
    symbol()->setAccent(isModelLoaded ? Accent::Green : Accent::Blue);
    m_size->setText(L10n::format(sizeLineKey(model), m_sizeText));
    m_download->setText(L10n::text(buttonKey(model.file)));
    // The group shows for any work in progress; the percentage in it needs a download as well.
    m_progressGroup->setVisible(inProgress);
    // Without a download under way (a file on disk checked and loaded) the bar only shows work.
    m_progress->setRange(0, model.downloading ? kBarSteps : 0);
    // The range is 0 to 0 without a download, which Qt draws as a busy bar. During one, a progress
    // of 0.4567 gives 456.7 and is rounded to step 457.
    m_progress->setValue(int(std::lround(model.downloadProgress * kBarSteps)));
    m_percent->setVisible(model.downloading);
    // Cut off, not rounded: 0.999 shows 99%, so 100% appears only when the progress reaches 1.
    m_percent->setText(L10n::format(QT_TRID_NOOP("%lld%"), qlonglong(std::trunc(model.downloadProgress * 100))));
    const bool failed = state.kind() == OnboardingStepState::Kind::Failed;
    m_failure->setVisible(failed);
    // A failure says what to fetch and where to put it, size included: the size line would only
    // repeat it.
    m_size->setVisible(!failed);
    m_failure->setText(state.message());
    m_completed->setVisible(isModelLoaded);
    m_next->setVisible(isModelLoaded);
    // Never visible together with the next button, which needs a loaded model. While work is
    // running on a model not yet loaded, neither shows; after a failure this one comes back, so
    // the user can try again.
    m_download->setVisible(!isModelLoaded && !inProgress);
}
