#pragma once
#include <QTest>
#include <gtest/gtest.h>

#include "component/Fernview.h"

// The window's own input (a key, a double click, an action, a drop) starts the component's
// command and returns; the command ends once its job has ended on the session's thread. Waits
// for that end, the final events included; fails the test when it does not come.
inline void WaitUntilIdle(TMwFernview& view, int timeoutMs = 20000) {
    EXPECT_TRUE(QTest::qWaitFor([&view] { return !view.JobRunning(); }, timeoutMs))
        << "the component's command did not end";
}
