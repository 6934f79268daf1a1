#pragma once

#include <QObject>
#include <QString>

// Owns the local language-model server process. This slice holds its state and stop(); starting
// the server joins it with summarisation.
class LlamaServerManager final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY runningChanged)
public:
    static constexpr int firstPort = 8847;

    explicit LlamaServerManager(QObject* parent = nullptr);

    bool isRunning() const { return m_isRunning; }
    QString currentModelPath() const { return m_currentModelPath; }
    int port() const { return m_port; }

    // Ends the server if one runs; the port stays. Never fails.
    void stop();

signals:
    void runningChanged();

private:
    bool m_isRunning = false;
    QString m_currentModelPath;
    int m_port = firstPort;
};
