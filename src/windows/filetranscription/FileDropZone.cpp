/*
 * Lays out the large drop area as a centred column of icon, title, subtitle, button and format
 * list, inside an outline it paints itself. The base class reports when a drag targets the area,
 * and restyle then recolours the icon while paintEvent passes the same state to the outline. The
 * button's click is passed on as a signal, so opening a file chooser is left to whoever listens.
 */
#include "windows/filetranscription/FileDropZone.h"

#include "windows/filetranscription/FileViewStyle.h"
#include "model/AudioFileFormat.h"
#include "base/L10n.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kIconSize = 48;
constexpr int kPadding = 12;  // the space kept between the outline and the window's edge

}  // namespace

FileDropZone::FileDropZone(QWidget* parent) : MediaDropTarget(parent)
{
    setObjectName(QStringLiteral("fileDropZone"));
    auto* column = new QVBoxLayout(this);
    // The outline is inset by one padding and the content by two, so 12 pixels remain on either
    // side of the outline.
    column->setContentsMargins(kPadding * 2, kPadding * 2, kPadding * 2, kPadding * 2);
    column->setSpacing(16);
    column->addStretch();

    m_icon = new QLabel(this);
    m_icon->setObjectName(QStringLiteral("fileDropZoneIcon"));
    m_icon->setAlignment(Qt::AlignCenter);
    column->addWidget(m_icon);

    auto* title = new QLabel(L10n::text(QT_TRID_NOOP("fileTranscription.dropZone.title")), this);
    title->setObjectName(QStringLiteral("fileDropZoneTitle"));
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    FileViewStyle::setHeadline(title);
    column->addWidget(title);

    m_subtitle = new QLabel(L10n::text(QT_TRID_NOOP("fileTranscription.dropZone.subtitle")), this);
    m_subtitle->setObjectName(QStringLiteral("fileDropZoneSubtitle"));
    m_subtitle->setAlignment(Qt::AlignCenter);
    m_subtitle->setWordWrap(true);
    column->addWidget(m_subtitle);

    m_select = new QPushButton(L10n::text(QT_TRID_NOOP("fileTranscription.selectFiles")), this);
    m_select->setObjectName(QStringLiteral("selectFilesButton"));
    m_select->setDefault(true);
    // The height is raised 6 pixels above what the button asks for with its text and style at
    // construction.
    m_select->setMinimumHeight(m_select->sizeHint().height() + 6);
    connect(m_select, &QPushButton::clicked, this, &FileDropZone::selectFilesRequested);
    column->addWidget(m_select, 0, Qt::AlignHCenter);

    m_formats = new QLabel(L10n::format(QT_TRID_NOOP("fileTranscription.dropZone.formats %@"), supportedFormatsText()), this);
    m_formats->setObjectName(QStringLiteral("fileDropZoneFormats"));
    m_formats->setAlignment(Qt::AlignCenter);
    m_formats->setWordWrap(true);
    FileViewStyle::setCaption(m_formats);
    column->addWidget(m_formats);
    column->addStretch();

    // The constructor calls restyle once itself, since the signal reports changes and not the
    // starting state.
    connect(this, &MediaDropTarget::isTargetedChanged, this, &FileDropZone::restyle);
    restyle();
}

void FileDropZone::restyle()
{
    const QColor iconColor = isTargeted() ? FileViewStyle::accent(this) : FileViewStyle::secondary(this);
    m_icon->setPixmap(FileViewStyle::symbol(QStringLiteral("folder-new-symbolic"), iconColor, kIconSize, devicePixelRatioF()));
    // The subtitle and formats keep their colours during a drag; they are set here so that a
    // palette change reaches them too.
    FileViewStyle::setTextColor(m_subtitle, FileViewStyle::secondary(this));
    FileViewStyle::setTextColor(m_formats, FileViewStyle::tertiary(this));
}

void FileDropZone::changeEvent(QEvent* event)
{
    MediaDropTarget::changeEvent(event);
    // A palette change that arrives before the labels exist must not reach restyle, which uses
    // them unchecked.
    if (event->type() == QEvent::PaletteChange && m_icon) restyle();
}

void FileDropZone::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // In a 400 by 300 widget the outline runs from (12, 12) to (388, 288).
    FileViewStyle::paintDropTarget(painter, QRectF(rect()).adjusted(kPadding, kPadding, -kPadding, -kPadding), 12, isTargeted(), this, 2, 8, 4);
}
