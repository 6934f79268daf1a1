#pragma once

// One file's progress as the share of its processing time already spent. Reading (decoding to
// 16 kHz mono) takes a small and varying part of that time beside recognition, so each phase
// weighs what it costs: its time, measured as it goes and projected from the fraction done.
// Until recognition has timed its first window, its cost is the expected one. Progress never
// goes back: a slower projection holds it where it is until the work catches up.
class FileProgress final {
public:
    // `expectedRecognitionSeconds`: how long recognising the whole file is expected to take.
    explicit FileProgress(double expectedRecognitionSeconds);

    // Each call gives the progress, 0 to 1.
    // Reading has done `fraction` (0 to 1) in `elapsedSeconds`.
    double reading(double fraction, double elapsedSeconds);
    // Reading ended after `elapsedSeconds`; recognition begins.
    double readFinished(double elapsedSeconds);
    // Recognition has done `fraction` of its windows `elapsedSeconds` after it began.
    double recognising(double fraction, double elapsedSeconds);

    double value() const { return m_value; }

private:
    double advance(double value);

    double m_expectedRecognition;
    double m_readSeconds = 0;
    double m_value = 0;
};
