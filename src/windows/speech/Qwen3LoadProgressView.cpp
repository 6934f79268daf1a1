/*
 * Displays the progress of a load that the engine runs. The view keeps no progress of its own:
 * each progress signal leads to `refresh`, which reads the fraction from the engine and sets the
 * bar and the label from it. Cancel is connected straight to the engine, which is held by
 * reference and must outlive the view.
 */
#include "windows/speech/Qwen3LoadProgressView.h"

#include "base/L10n.h"
#include "speech/Qwen3TTSEngine.h"
#include "windows/speech/SpeechViewStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

Qwen3LoadProgressView::Qwen3LoadProgressView(Qwen3TTSEngine& engine, QWidget* parent) : QWidget(parent), m_engine(engine)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* busyRow = new QHBoxLayout;
    auto* busy = new QProgressBar(this);
    // An equal minimum and maximum put the bar into its busy mode, which shows activity without a
    // value.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(32, 10);
    busyRow->addWidget(busy);
    busyRow->addWidget(new QLabel(L10n::text(QT_TRID_NOOP("settings.tts.qwen3.downloading")), this));
    busyRow->addStretch();
    column->addLayout(busyRow);

    auto* barRow = new QHBoxLayout;
    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("ttsQwen3DownloadProgress"));
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    barRow->addWidget(m_bar, 1);
    auto* cancel = new QPushButton(L10n::text(QT_TRID_NOOP("tts.cancel")), this);
    cancel->setObjectName(QStringLiteral("ttsQwen3CancelDownload"));
    connect(cancel, &QPushButton::clicked, &m_engine, &Qwen3TTSEngine::cancelLoad);
    barRow->addWidget(cancel);
    column->addLayout(barRow);

    m_percent = new QLabel(this);
    m_percent->setObjectName(QStringLiteral("ttsQwen3DownloadPercent"));
    SpeechViewStyle::secondary(m_percent, 0.88);
    column->addWidget(m_percent);

    connect(&m_engine, &Qwen3TTSEngine::downloadProgressChanged, this, &Qwen3LoadProgressView::refresh);
    // Draws the current state at once, since a view created in the middle of a load would
    // otherwise stay blank until the next signal.
    refresh();
}

void Qwen3LoadProgressView::refresh()
{
    const double progress = m_engine.downloadProgress();
    // The bar counts thousandths: a fraction of 0.4256 sets it to 426.
    m_bar->setValue(static_cast<int>(std::lround(progress * 1000)));
    m_percent->setText(L10n::percent(progress * 100.0));
}
