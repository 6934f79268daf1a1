#pragma once

#include <QString>
#include <QWidget>

#include <optional>

// Plain text wrapped to the widget's width and cut to a number of lines, the last shown line
// ending in an ellipsis when more text follows, with one range shaded (the word being heard).
// Line feeds in the text break lines.
class ClampedTextView final : public QWidget {
    Q_OBJECT
public:
    struct Range {
        int start = 0;
        int length = 0;
    };

    explicit ClampedTextView(int maximumLines, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    // A range of text() (UTF-16 units); none for no shading.
    void setHighlight(const std::optional<Range>& range);
    const std::optional<Range>& highlight() const { return m_highlight; }

    // Lines the text takes at the current width, and how many are shown.
    int lineCount() const;
    int shownLineCount() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    int m_maximumLines;
    QString m_text;
    std::optional<Range> m_highlight;
};
