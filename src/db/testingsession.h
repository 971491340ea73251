#pragma once

#include <QList>
#include <QMetaType>

// One test session (a row of test_sessions) with its duration in whole seconds.
struct TestingSession {
    int sessionId = 0;
    int sampleId = 0;
    int maxTrials = 0;
    int duration = 0; // 0 while the session has no end time
};
Q_DECLARE_METATYPE(TestingSession)
