// Helpers shared by the core library's tests: the values of
// CoreTestValues.h, and a fixture that fails a test leaving live CF objects
// behind.
#pragma once

#include "CoreTestValues.h"

#include <gtest/gtest.h>

namespace coretest {

// Every test must leave as many live CF objects as it found.
class LeakCheckedTest : public ::testing::Test
{
protected:
    void SetUp() override { m_liveBefore = ZCFGetLiveObjectCount(); }
    void TearDown() override { EXPECT_EQ(ZCFGetLiveObjectCount(), m_liveBefore) << "CF objects leaked"; }

private:
    long m_liveBefore = 0;
};

}
