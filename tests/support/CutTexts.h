#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <QWidget>

// The texts of a shown window that do not show whole: a wrapped label shorter than its text needs
// at the width it was given (its last lines cut off), a label or button narrower than its one line
// of text. Each as "objectName "text" is WxH, needs WxH".
inline QStringList cutTexts(QWidget& window)
{
    QStringList cut;
    const auto add = [&cut](QWidget* shown, const QString& text, QSize has, QSize needs) {
        cut << QStringLiteral("%1 \"%2\" is %3x%4, needs %5x%6")
                   .arg(shown->objectName(), text.left(60))
                   .arg(has.width())
                   .arg(has.height())
                   .arg(needs.width())
                   .arg(needs.height());
    };
    for (QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&window) || label->text().isEmpty() || !label->pixmap().isNull()) continue;
        if (label->wordWrap()) {
            const int needs = label->heightForWidth(label->width());
            if (label->height() < needs) add(label, label->text(), label->size(), QSize(label->width(), needs));
        } else if (label->width() < label->minimumSizeHint().width()) {
            add(label, label->text(), label->size(), label->minimumSizeHint());
        }
    }
    for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(&window) || button->text().isEmpty()) continue;
        if (button->width() < button->sizeHint().width()) add(button, button->text(), button->size(), button->sizeHint());
    }
    return cut;
}
