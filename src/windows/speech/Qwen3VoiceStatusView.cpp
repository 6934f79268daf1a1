/*
 * Shows where the neural voice stands on one of four pages: blank, ready badge, download offer or
 * load progress. `refresh` has the engine look for the model's files and then redraws, while the
 * engine's signals lead only to `showState`, which picks a page from what the engine already
 * knows. The download button starts a coroutine, and its progress and outcome come back through
 * those same signals.
 */
#include "windows/speech/Qwen3VoiceStatusView.h"

#include "base/L10n.h"
#include "windows/speech/Qwen3LoadProgressView.h"
#include "speech/Qwen3TTSEngine.h"
#include "windows/speech/SpeechViewStyle.h"

#include <QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

Qwen3VoiceStatusView::Qwen3VoiceStatusView(Qwen3TTSEngine& engine, QWidget* parent) : QWidget(parent), m_engine(engine)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);

    m_looking = new QWidget(m_pages);
    m_pages->addWidget(m_looking);

    m_badge = new QLabel(L10n::text(QT_TRID_NOOP("tts.engine.qwen3.active")), m_pages);
    m_badge->setObjectName(QStringLiteral("ttsQwen3Badge"));
    SpeechViewStyle::secondary(m_badge, 0.88);
    m_pages->addWidget(m_badge);

    m_absent = new QWidget(m_pages);
    m_absent->setObjectName(QStringLiteral("ttsQwen3Absent"));
    auto* absent = new QVBoxLayout(m_absent);
    absent->setContentsMargins(0, 0, 0, 0);
    absent->setSpacing(6);
    auto* notice = new QLabel(L10n::text(QT_TRID_NOOP("tts.qwen3.notDownloaded")), m_absent);
    notice->setObjectName(QStringLiteral("ttsQwen3NotDownloaded"));
    notice->setWordWrap(true);
    absent->addWidget(notice);
    auto* fetchRow = new QHBoxLayout;
    auto* fetch = new QPushButton(QIcon::fromTheme(QStringLiteral("download")), L10n::text(QT_TRID_NOOP("settings.tts.qwen3.download")), m_absent);
    fetch->setObjectName(QStringLiteral("ttsQwen3Download"));
    connect(fetch, &QPushButton::clicked, this, &Qwen3VoiceStatusView::download);
    fetchRow->addWidget(fetch);
    auto* size = new QLabel(L10n::text(QT_TRID_NOOP("settings.tts.qwen3.downloadSize")), m_absent);
    SpeechViewStyle::secondary(size, 0.88);
    fetchRow->addWidget(size);
    fetchRow->addStretch();
    absent->addLayout(fetchRow);
    m_error = new QLabel(m_absent);
    m_error->setObjectName(QStringLiteral("ttsQwen3Error"));
    m_error->setWordWrap(true);
    SpeechViewStyle::coloured(m_error, SpeechViewStyle::kRed);
    absent->addWidget(m_error);
    m_pages->addWidget(m_absent);

    m_loading = new Qwen3LoadProgressView(m_engine, m_pages);
    m_pages->addWidget(m_loading);

    // Connected to `showState` and not to `refresh`: a signal that reports what was found on disk
    // would otherwise start another look.
    for (auto signal : {&Qwen3TTSEngine::isModelLoadedChanged, &Qwen3TTSEngine::isDownloadingChanged, &Qwen3TTSEngine::errorChanged,
                        &Qwen3TTSEngine::modelOnDiskChanged})
        connect(&m_engine, signal, this, &Qwen3VoiceStatusView::showState);
    // Comes after the connections, so that a change signalled during the first look is not missed.
    refresh();
}

void Qwen3VoiceStatusView::refresh()
{
    // Looked at only here, not on every redraw of the window: the look reads files.
    m_engine.lookForModel();
    showState();
}

void Qwen3VoiceStatusView::showState()
{
    using OnDisk = Qwen3TTSEngine::ModelOnDisk;
    const OnDisk onDisk = m_engine.modelOnDisk();
    // The order of the tests matters. A running load wins over everything else, then a model that
    // is loaded or complete on disk gives the badge. Incomplete files, or a look that got no
    // answer, lead to the download offer; the states left over get the blank page.
    QWidget* page = m_engine.isDownloading()                                           ? m_loading
                    : m_engine.isModelLoaded() || onDisk == OnDisk::Complete            ? static_cast<QWidget*>(m_badge)
                    : onDisk == OnDisk::Incomplete || onDisk == OnDisk::NotAnswering ? m_absent
                                                                                       : m_looking;
    m_pages->setCurrentWidget(page);
    // Only the page shown takes room: the badge is one line, the others several.
    for (int i = 0; i < m_pages->count(); ++i)
        m_pages->widget(i)->setSizePolicy(QSizePolicy::Preferred, m_pages->widget(i) == page ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    // The label sits on the download page, so an error is seen only while that page shows. It is
    // hidden without an error, as its text would then be the bare warning sign.
    m_error->setVisible(m_engine.error().has_value());
    m_error->setText(QStringLiteral("⚠ ") + m_engine.error().value_or(QString()));
}

void Qwen3VoiceStatusView::download()
{
    // The pointer is a parameter and not a capture on purpose. Parameters are copied into the
    // coroutine's frame, whereas captures live in the lambda object, which is gone at the end of
    // this statement while the load may still be running.
    [](QPointer<Qwen3VoiceStatusView> self) -> QCoro::Task<> {
        if (!self) co_return;
        auto loading = self->m_engine.loadModel();
        // Nothing after this wait touches `self`, so the view may be destroyed while the load goes
        // on.
        [[maybe_unused]] const auto loaded = co_await std::move(loading);  // the engine keeps the error text shown here
    }(QPointer(this));
}
