// A small window in a process of its own that tests type and paste into. It reports on stdout,
// one line each:
//   READY                        shown, with the keyboard focus in its line edit (with
//                                --multi-line, a plain text edit, where Return starts a line)
//   OWNED                        (--own-clipboard) the clipboard holds the sample formats
//   KEY <sequence>               a key press reached the window ("Ctrl+Shift+Space", "A");
//                                bare modifier and lock keys are left out
//   TEXT <monotonic µs> <text>   the edit's text after a change, percent-encoded
//   COPIED                       (--copy-on-paste) the clipboard was overwritten after a paste
#include "TargetWindowFormats.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QUrl>

#include <cstdio>
#include <ctime>

namespace {

void report(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

qint64 monotonicMicroseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

bool isModifierOrLock(int key)
{
    switch (key) {
    case Qt::Key_Control: case Qt::Key_Shift: case Qt::Key_Alt: case Qt::Key_Meta: case Qt::Key_Super_L:
    case Qt::Key_Super_R: case Qt::Key_AltGr: case Qt::Key_CapsLock: case Qt::Key_NumLock: case Qt::Key_ScrollLock:
        return true;
    default:
        return false;
    }
}

class KeyReporter final : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (isModifierOrLock(key->key())) return false;  // tests care about the keys they complete
            report(QStringLiteral("KEY ") + QKeySequence(key->keyCombination()).toString(QKeySequence::PortableText));
        }
        return false;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int copyIndex = args.indexOf(QStringLiteral("--copy-on-paste"));
    const QString copyText = copyIndex > 0 && copyIndex + 1 < args.size() ? args.at(copyIndex + 1) : QString();

    if (args.contains(QStringLiteral("--own-clipboard"))) {
        auto* data = new QMimeData;
        for (const auto& [format, bytes] : TargetWindowFormats::sample()) data->setData(format, bytes);
        app.clipboard()->setMimeData(data, QClipboard::Clipboard);
        report(QStringLiteral("OWNED"));
    }

    KeyReporter reporter;
    app.installEventFilter(&reporter);

    const bool multiLine = args.contains(QStringLiteral("--multi-line"));
    QLineEdit line;
    QPlainTextEdit lines;
    QWidget& edit = multiLine ? static_cast<QWidget&>(lines) : line;
    edit.setWindowTitle(QStringLiteral("Parlanscribe test target"));
    edit.resize(400, multiLine ? 120 : 40);
    const auto changed = [&](const QString& text) {
        report(QStringLiteral("TEXT %1 %2").arg(monotonicMicroseconds())
                   .arg(QString::fromLatin1(QUrl::toPercentEncoding(text))));
        if (!copyText.isEmpty() && !text.isEmpty()) {
            app.clipboard()->setText(copyText, QClipboard::Clipboard);
            report(QStringLiteral("COPIED"));
        }
    };
    QObject::connect(&line, &QLineEdit::textChanged, &line, changed);
    QObject::connect(&lines, &QPlainTextEdit::textChanged, &lines, [&] { changed(lines.toPlainText()); });
    bool ready = false;
    QObject::connect(&app, &QApplication::focusChanged, &edit, [&](QWidget*, QWidget* now) {
        if (!ready && now == &edit) {
            ready = true;
            report(QStringLiteral("READY"));
        }
    });
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    return app.exec();
}
