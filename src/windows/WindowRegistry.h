#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>

class QWidget;

// The application's tool windows by scene id ("history", "dictionary", "settings",
// "onboarding", "textToSpeech", "fileTranscription"). Each window area registers a factory for its
// scenes through one function of its own; the application opens scenes by id and never sees the
// window classes. A window is built on its first open and found again afterwards; once the user
// closes one that deletes itself, the next open builds it anew. Main thread only.
class WindowRegistry final : public QObject {
    Q_OBJECT
public:
    // Builds the scene's window, parentless; the registry names it after the scene id.
    using Factory = std::function<QWidget*()>;

    explicit WindowRegistry(QObject* parent = nullptr);
    ~WindowRegistry() override;  // deletes the windows still open

    // A second registration of the same id replaces the first.
    void registerWindow(const QString& sceneId, Factory factory);
    bool hasWindow(const QString& sceneId) const;

    // Builds the window when needed, shows it and brings it to the front. Returns it; null for a
    // scene nobody registered.
    QWidget* openAndBringToFront(const QString& sceneId);
    // The scene's window while it exists; null before its first open.
    QWidget* window(const QString& sceneId) const;

private:
    std::map<QString, Factory> m_factories;
    std::map<QString, QPointer<QWidget>> m_windows;
};
