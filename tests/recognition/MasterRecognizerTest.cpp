/*
 * Runs chains of scripted recognizers through a real master recognizer and checks the state it
 * settles on, which members ran and which ones stay in use. Where a log is set, a member appends
 * its id to a vector local to the test, so the order of runs can be compared directly. The chain
 * refers to entities owned by the test rather than to copies, so the entities are declared before
 * the master and outlive it. Some tests also use the members' hooks to hold a run until a cancel
 * flag is raised, or to pass data through the context's cache.
 */
#include "recognition/MasterRecognizer.h"

#include <deque>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "RecognitionFakes.h"

namespace qzx {
namespace {

using fakes::ScriptedRecognizerEntity;
using S = RecognizerResultState;

constexpr S E = S::Empty;
constexpr S U = S::Uncertain;
constexpr S V = S::Valid;
constexpr S SV = S::StageValid;

// One scripted chain member: the state it will take and the two descriptor flags that decide which
// predicate accepts it. The defaults describe a frame recognizer, so {U} is a complete entry,
// while {U, false, true} accepts strings only.
struct Member {
    S produce;
    bool frames = true;
    bool strings = false;
};

struct ChainCase {
    const char* name;
    std::vector<Member> chain;
    bool allowMultipleResults;
    RecognizerPredicate predicate;
    S expected;
    // Indices into chain of the members that must run, in order. They can be compared with the log
    // because each member's id is set to its index.
    std::vector<int> expectedRuns;
};

TEST(MasterRecognizerTest, ChainTable) {
    // Together the rows rank the states: unknown, Empty, Uncertain, StageValid, Valid, from low to
    // high. Only Valid ends a chain early, and only when multiple results are not allowed: U, SV,
    // U, V runs all four members, whereas U, V, SV, U stops after index 1.
    const ChainCase cases[] = {
        {"stage valid outranks uncertain", {{U}, {SV}, {U}}, false, canProcessFramePredicate, SV, {0, 1, 2}},
        {"a later valid replaces stage valid", {{U}, {SV}, {U}, {V}}, false, canProcessFramePredicate, V, {0, 1, 2, 3}},
        {"stop after the first valid", {{U}, {V}, {SV}, {U}}, false, canProcessFramePredicate, V, {0, 1}},
        {"multiple results run all; stage valid does not replace valid",
         {{U}, {V}, {SV}, {U}}, true, canProcessFramePredicate, V, {0, 1, 2, 3}},
        {"equal ranks keep the first", {{U}, {U}}, false, canProcessFramePredicate, U, {0, 1}},
        {"a recognizer refusing frames neither runs nor stops",
         {{V, false}, {U}, {E}}, false, canProcessFramePredicate, U, {1, 2}},
        {"strings reach only string recognizers",
         {{V}, {U, false, true}, {SV, true, true}}, false, canProcessStringPredicate, SV, {1, 2}},
        {"unknown state values rank below empty", {{static_cast<S>(7)}, {E}}, false, canProcessFramePredicate, E, {0, 1}},
        {"empty chain", {}, false, canProcessFramePredicate, E, {}},
    };
    for (const ChainCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> runs;
        // A deque, because emplace_back leaves its existing elements where they are. The chain
        // holds references to them, which a growing vector would invalidate.
        std::deque<ScriptedRecognizerEntity> recognizers;
        RecognizerChain chain;
        for (std::size_t i = 0; i < c.chain.size(); ++i) {
            ScriptedRecognizerEntity& r = recognizers.emplace_back();
            r.settings_.id = static_cast<int>(i);
            r.settings_.produce = c.chain[i].produce;
            r.settings_.runLog = &runs;
            r.descriptor.canProcessFrame = c.chain[i].frames;
            r.descriptor.canProcessString = c.chain[i].strings;
            chain.emplace_back(r);
        }
        MasterRecognizer master;
        master.buildChain(chain, c.allowMultipleResults);
        // The context stores the inverse of the argument: allowing multiple results means not
        // stopping on the first success.
        EXPECT_EQ(master.context().shouldStopOnFirstSuccess_, !c.allowMultipleResults);
        EXPECT_EQ(master.recognize(c.predicate), c.expected);
        EXPECT_EQ(master.currentState(), c.expected);
        EXPECT_EQ(runs, c.expectedRuns);
    }
}

// The first member's hook reports that it is running and then blocks until the other thread has
// raised the cancel flag. The flag is therefore up before the first member finishes, however the
// threads are scheduled. Neither an Uncertain state nor the multiple-results setting would end the
// chain, so only the cancel explains why id 2 is missing from the log.
TEST(MasterRecognizerTest, CancelFromAnotherThreadStopsBeforeTheNextRecognizer) {
    std::vector<int> runs;
    std::promise<void> running;
    std::promise<void> cancelled;
    std::future<void> cancelledDone = cancelled.get_future();

    ScriptedRecognizerEntity first;
    first.settings_.id = 1;
    first.settings_.produce = U;
    first.settings_.runLog = &runs;
    first.settings_.during = [&](RecognitionContext&) {
        running.set_value();
        cancelledDone.wait();
    };
    ScriptedRecognizerEntity second;
    second.settings_.id = 2;
    second.settings_.produce = V;
    second.settings_.runLog = &runs;

    fakes::RecordingDelegate delegate;
    MasterRecognizer master;
    // The context is given a plain pointer, so the delegate is declared before the master and
    // outlives it.
    master.context().setDelegate(&delegate);
    master.buildChain({first, second}, true);

    std::thread canceller([&] {
        running.get_future().wait();
        delegate.cancel_ = true;
        cancelled.set_value();
    });
    const S state = master.recognize(canProcessFramePredicate);
    canceller.join();

    EXPECT_EQ(runs, std::vector<int>{1});
    EXPECT_EQ(state, U);  // the state reached so far is kept
}

TEST(MasterRecognizerTest, ChainMembersNotInUseAreSkipped) {
    std::vector<int> runs;
    ScriptedRecognizerEntity first;
    first.settings_.id = 1;
    first.settings_.produce = V;
    first.settings_.runLog = &runs;
    ScriptedRecognizerEntity second;
    second.settings_.id = 2;
    second.settings_.produce = U;
    second.settings_.runLog = &runs;

    MasterRecognizer master;
    master.buildChain({first, second}, false);
    // The terminated member stays in the chain but is no longer in use. Had it run, its Valid
    // would have ended the chain at id 1; the log holding only 2 shows that it was passed over.
    first.terminate();
    EXPECT_EQ(master.recognize(canProcessFramePredicate), U);
    EXPECT_EQ(runs, std::vector<int>{2});
}

// The recognizers live outside the inner scope, so their state can still be checked once both
// masters are gone.
TEST(MasterRecognizerTest, ChainLifecycle) {
    ScriptedRecognizerEntity a;
    ScriptedRecognizerEntity b;
    ScriptedRecognizerEntity c;
    {
        MasterRecognizer master;
        master.buildChain({a, b}, false);
        EXPECT_TRUE(a.isInUse());
        EXPECT_TRUE(b.isInUse());

        // Rebuilding in place: the recognizer that leaves is terminated, the
        // one that stays keeps its implementation.
        const auto* kept = b.pImpl_.get();
        master.buildChain({b, c}, true);
        EXPECT_FALSE(a.isInUse());
        EXPECT_EQ(b.pImpl_.get(), kept);
        EXPECT_TRUE(c.isInUse());
        EXPECT_FALSE(master.context().shouldStopOnFirstSuccess_);

        // Moving hands over the chain and the stop flag, while the new object starts with a
        // reference count of zero.
        MasterRecognizer moved(std::move(master));
        EXPECT_TRUE(master.chain().empty());
        ASSERT_EQ(moved.chain().size(), 2u);
        EXPECT_FALSE(moved.context().shouldStopOnFirstSuccess_);
        EXPECT_EQ(moved.reference_count_.load(), 0u);
    }
    // Destroying the master terminates its chain; the moved-from one had none.
    EXPECT_FALSE(b.isInUse());
    EXPECT_FALSE(c.isInUse());
}

TEST(MasterRecognizerTest, CacheWrittenInARunIsSeenByLaterRecognizersAndEmptiedByReset) {
    int payload = 42;
    // Starts as an address that neither check expects, so a reader that never ran cannot pass.
    const void* seen = reinterpret_cast<const void*>(1);
    ScriptedRecognizerEntity writer;
    writer.settings_.during = [&](RecognitionContext& context) { context.store(kCacheSlotPdf417Data, &payload); };
    ScriptedRecognizerEntity reader;
    reader.settings_.during = [&](RecognitionContext& context) { seen = context.pointerAt(kCacheSlotPdf417Data); };

    MasterRecognizer master;
    // Both members produce the default Empty, so the writer does not end the chain before the
    // reader runs.
    master.buildChain({writer, reader}, false);
    master.recognize(canProcessFramePredicate);
    EXPECT_EQ(seen, &payload);

    master.context().reset();
    // Without its hook the writer stores nothing, so only an entry that survived the reset could
    // still reach the reader.
    writer.settings_.during = nullptr;
    master.recognize(canProcessFramePredicate);
    EXPECT_EQ(seen, nullptr);
}

}  // namespace
}  // namespace qzx
