#pragma once

#include "ScriptedEngine.h"

#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Base of the recognition tests: before the first case it loads an engine on a scripted model
// that says "hello world"; m_dir holds the model and takes any further ones a case writes.
class ScriptedEngineTestCase : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_engine = scriptedEngine(m_dir, {" hello", " world"});
        QVERIFY(m_engine);
    }

protected:
    QTemporaryDir m_dir;
    std::shared_ptr<WhisperEngine> m_engine;
};
