/*
 * Draws a drop tile with an icon and a caption and turns a left click into a signal. The base
 * class tracks whether a drag is over the tile; its change signal leads to restyle, which
 * recolours both labels, while paintEvent reads the same state for the outline.
 */
#include "windows/filetranscription/AddFilesTile.h"

#include "windows/filetranscription/FileViewStyle.h"
#include "base/L10n.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

AddFilesTile::AddFilesTile(QWidget* parent) : MediaDropTarget(parent)
{
    setObjectName(QStringLiteral("addFilesTile"));
    setCursor(Qt::PointingHandCursor);
    setFixedWidth(160);
    auto* column = new QVBoxLayout(this);
    column->setSpacing(8);
    column->addStretch();
    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignCenter);
    column->addWidget(m_icon);
    m_text = new QLabel(L10n::text(QT_TRID_NOOP("fileTranscription.addFiles")), this);
    m_text->setObjectName(QStringLiteral("addFilesText"));
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setWordWrap(true);
    FileViewStyle::setCaption(m_text);
    column->addWidget(m_text);
    column->addStretch();
    connect(this, &MediaDropTarget::isTargetedChanged, this, &AddFilesTile::restyle);
    restyle();
}

void AddFilesTile::restyle()
{
    // The colour is drawn into the icon's pixmap, so a new target state or palette needs a new
    // pixmap.
    const QColor color = isTargeted() ? FileViewStyle::accent(this) : FileViewStyle::secondary(this);
    m_icon->setPixmap(FileViewStyle::symbol(QStringLiteral("list-add-symbolic"), color, 24, devicePixelRatioF()));
    FileViewStyle::setTextColor(m_text, color);
}

void AddFilesTile::changeEvent(QEvent* event)
{
    MediaDropTarget::changeEvent(event);
    // The icon is null until the constructor has made it, and restyle uses it unchecked.
    if (event->type() == QEvent::PaletteChange && m_icon) restyle();
}

void AddFilesTile::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing outside the tile cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

void AddFilesTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    FileViewStyle::paintDropTarget(painter, QRectF(rect()), 8, isTargeted(), this, 1, 4, 2);
}
