#pragma once
#include <gtest/gtest.h>
#include <atomic>
#include <vector>
#include "base/XBasic.h"
#include "base/XClock.h"
#include "base/XTestDriver.h"
#include "base/XTimer.h"
#include "base/XValues.h"

// Runtime on the test thread: manual clock, no workers, pumped by the test driver.
class ManualRuntime : public ::testing::Test {
protected:
    void SetUp() override {
        XBASIC::SetClock(&clock);
        XBASIC::XBasicInit(0);
    }
    void TearDown() override {
        XBASIC::XBasicUnInit();
        XBASIC::SetClock(nullptr);
    }
    XBASIC::XManualClock clock;
};

// Records what it handles and how many messages each turn took.
class Recorder : public XBASIC::CMSGObject {
public:
    explicit Recorder(int parent = -1)
        : XBASIC::CMSGObject(parent, XBASIC::GetRunDriver(), 0, 0) {}
    int OnMsg(XMSG* m) override {
        ids.push_back(m->id);
        params.push_back(m->param1);
        p3.push_back(m->param3);
        return XBASIC::CMSGObject::OnMsg(m);
    }
    int OnRun() override {
        size_t before = ids.size();
        int r = XBASIC::CMSGObject::OnRun();
        if (ids.size() != before) turns.push_back((int)(ids.size() - before));
        return r;
    }
    std::vector<int> ids, params, p3, turns;
};

// Counts its destruction so tests can tell when a message's value was freed.
struct Tracked : IReferable {
    explicit Tracked(std::atomic<int>* d) : dead(d) {}
    ~Tracked() override { (*dead)++; }
    std::atomic<int>* dead;
};
