#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A real web browser, Debian's Chromium or Firefox ESR, with a fresh profile, showing a page
// whose one text area has the keyboard focus. The page echoes the area's text into its title, so
// the text is read through the window's name. The browser and every process it starts run in a
// process group of their own, which goes with the object.
class BrowserProcess final {
public:
    enum class Kind { Chromium, Firefox };

    explicit BrowserProcess(Kind kind);
    ~BrowserProcess();
    BrowserProcess(const BrowserProcess&) = delete;
    BrowserProcess& operator=(const BrowserProcess&) = delete;

    // Starts it and waits until the page is loaded and its window has the keyboard focus: minutes
    // at most, for a first start on a busy machine.
    bool start();
    // The text area's text, as the window's name says now; empty before anything was typed.
    QString text() const;
    // The last lines the browser printed, for a failure's message.
    QString output() const;
    // Its browser process: the one that holds its windows and handles their keys and the clipboard.
    qint64 processId() const { return m_process.processId(); }

private:
    Kind m_kind;
    QTemporaryDir m_directory;
    QProcess m_process;
    QString m_marker;  // begins every title of the page
    QString m_window;  // the X window showing it
};
