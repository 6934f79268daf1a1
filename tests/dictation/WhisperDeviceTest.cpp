// Which device recognises, on the real ggml Vulkan back end. The machines that run the tests have
// no GPU, only Mesa's software Vulkan device (lavapipe): ggml leaves it out unless it is named in
// GGML_VK_VISIBLE_DEVICES, and the engine refuses it unless asked for it explicitly. With both
// overrides the Vulkan path runs, and must say exactly what the CPU path says.
#include "dictation/WhisperEngine.h"
#include "base/Log.h"

#include "ScriptedEngine.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QTest>

#include <ggml-backend.h>

namespace {

// Set before ggml starts, in main(): ggml reads it once.
constexpr char kVisibleDevices[] = "GGML_VK_VISIBLE_DEVICES";

bool hasSoftwareGpu()
{
    for (size_t i = 0; i < ggml_backend_dev_count(); ++i) {
        ggml_backend_dev_t device = ggml_backend_dev_get(i);
        if (ggml_backend_dev_type(device) == GGML_BACKEND_DEVICE_TYPE_GPU
            && QString::fromUtf8(ggml_backend_dev_description(device)).contains(QLatin1String("llvmpipe")))
            return true;
    }
    return false;
}

}  // namespace

class WhisperDeviceTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        if (!ggml_backend_reg_by_name("Vulkan")) QSKIP("ggml was built without its Vulkan back end");
        if (!hasSoftwareGpu()) QSKIP("no software Vulkan device (package mesa-vulkan-drivers)");
        WhisperModelSpec spec = WhisperModelSpec::tinyTest();
        spec.words = {" one", " two", " three", " four", " five", " six"};
        spec.wordsPerSegment = 2;
        spec.segmentSeconds = 1.5;
        m_model = m_dir.filePath(QStringLiteral("model.bin"));
        std::string error;
        QVERIFY2(writeWhisperModel(m_model.toStdString(), spec, error), error.c_str());
    }

    // A software device is never chosen by default: recognition runs on the CPU, and the log
    // says so once, at the load.
    void softwareDeviceIsNotChosen()
    {
        Log::Capture capture;
        auto engine = WhisperEngine::load(m_model, 2);
        QVERIFY(engine);
        QCOMPARE((*engine)->deviceName(), QStringLiteral("CPU"));
        QCOMPARE(capture.lines().filter(QStringLiteral("Recognition runs on: CPU")).size(), 1);
        QVERIFY(QCoro::waitFor((*engine)->transcribe(speech(2.0), QStringLiteral("en"), std::nullopt)));
        QCOMPARE(capture.lines().filter(QStringLiteral("Recognition runs on")).size(), 1);
    }

    // The same scripted model gives the same text and segment times on the Vulkan device and on
    // the CPU, at full and at fitted context.
    void vulkanAndCpuAgree()
    {
        Log::Capture capture;
        auto gpu = WhisperEngine::load(m_model, 2, WhisperEngine::Device::AnyIncludingSoftware);
        auto cpu = WhisperEngine::load(m_model, 2, WhisperEngine::Device::Cpu);
        QVERIFY(gpu && cpu);
        QVERIFY2((*gpu)->deviceName().contains(QLatin1String("llvmpipe")), qPrintable((*gpu)->deviceName()));
        QCOMPARE((*cpu)->deviceName(), QStringLiteral("CPU"));
        QVERIFY(capture.contains(QStringLiteral("Recognition runs on: ") + (*gpu)->deviceName()));

        const std::vector<float> audio = speech(5.0);
        auto onGpu = QCoro::waitFor((*gpu)->transcribeWithSegments(audio, QStringLiteral("en"), std::nullopt));
        auto onCpu = QCoro::waitFor((*cpu)->transcribeWithSegments(audio, QStringLiteral("en"), std::nullopt));
        QVERIFY(onGpu && onCpu);
        QCOMPARE(onCpu->text, QStringLiteral("one two three four five six"));
        QCOMPARE(onGpu->text, onCpu->text);
        QCOMPARE(onGpu->segments, onCpu->segments);

        auto fitted = QCoro::waitFor((*gpu)->transcribe(speech(4.0), QStringLiteral("en"), std::nullopt,
                                                        WhisperEngine::AudioContext::Fitted));
        QVERIFY(fitted);
        QCOMPARE(*fitted, QStringLiteral("one two three four five six"));
    }

private:
    QTemporaryDir m_dir;
    QString m_model;
};

int main(int argc, char** argv)
{
    // Lavapipe is device 0 on a machine without a GPU; on one with a GPU the test still sees
    // only the software device, which is what it is about.
    if (!qEnvironmentVariableIsSet(kVisibleDevices)) qputenv(kVisibleDevices, "0");
    QCoreApplication app(argc, argv);
    WhisperDeviceTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WhisperDeviceTest.moc"
