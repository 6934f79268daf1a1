#pragma once

#include <QLabel>

// A one-line label that shortens its text to the width it gets (with an ellipsis where the mode
// says) and shows the whole text as its tooltip when shortened; or, while wrapping, the whole
// text over as many lines as the width needs.
class ElidedLabel final : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(Qt::TextElideMode mode, QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return m_fullText; }
    void setWrapping(bool wrapping);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    Qt::TextElideMode m_mode;
    QString m_fullText;
    bool m_wrapping = false;
};
