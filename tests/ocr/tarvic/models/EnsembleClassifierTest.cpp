/*
 * Checks how classifiers that hold other classifiers merge their members' candidates, and when
 * they stop asking further members. Members with fixed answers are appended to a combiner, which
 * then classifies one dummy box on a blank page, so the scores come from the combining arithmetic
 * alone. A voter looks at the candidates between members and ends the round once it decides; call
 * counters on the members show who was asked. A counter lives as long as its member, so running a
 * combiner twice adds up the calls of both runs. The last test exercises the two voters directly.
 */
#include "ocr/tarvic/models/EnsembleClassifier.h"

#include <gtest/gtest.h>

#include "ClassifierTestSupport.h"

namespace ocr {
namespace {

using testing::candidate;
using testing::FixedClassifier;
using testing::Scored;
using testing::scoredOf;

// Ownership goes to the combiner's voter slot, so assigning a second voter to the same ensemble
// replaces the first one while its members stay.
std::unique_ptr<QualityVoter> qualityVoter(float threshold) {
    auto v = std::make_unique<QualityVoter>();
    v->qualityThreshold = threshold;
    return v;
}

// The page must stay declared before the image set: members are initialised in declaration order,
// and the image set is built from the page. GoogleTest makes a new fixture for each test, so
// nothing carries over between them.
struct CombinerFixture : ::testing::Test {
    CombinerFixture() : page(10, 10, CV_8UC1, cv::Scalar(255)), images(page, page, page) {}

    /// Adds a member answering `answer`; returns it to count its calls.
    template <class Combiner>
    const FixedClassifier& add(Combiner& combiner, std::vector<TarvicCandidate> answer) {
        auto member = std::make_unique<FixedClassifier>(std::move(answer));
        // The reference is taken before the pointer is moved away. It stays valid afterwards
        // because the move hands over ownership without relocating the object, even if the vector
        // of members grows; it ends with the combiner.
        const FixedClassifier& ref = *member;
        combiner.classifiers.push_back(std::move(member));
        return ref;
    }
    // The start list is taken by value, so the caller's candidates stay as they are and each run
    // begins anew. Candidates passed in are already in the list when the classifier starts to
    // append.
    std::vector<Scored> run(const Classifier& classifier, std::vector<TarvicCandidate> start = {}) {
        classifier.classify(start, images, testing::charWithBox(cv::Rect(0, 0, 5, 5)), false, {}, options);
        return scoredOf(start);
    }

    cv::Mat page;
    TarvicImageSet images;
    TarvicEngineOptions options;
};

TEST_F(CombinerFixture, LaterClassifiersBoostTheFirstOnesCandidates) {
    EnsembleClassifier ensemble;
    // The high threshold keeps the voter from deciding after the first member, whose best score is
    // 0.6 and uncertain, so the second is asked in both runs.
    ensemble.voter = qualityVoter(0.99f);
    ensemble.qualityBoost = 1.0f;
    // Scores above this become certain after a boost: A at 1.0 passes 0.7, B at 0.5 / 1.5 = 0.33
    // does not.
    ensemble.certaintyUpdate = 0.7f;
    add(ensemble, {candidate('A', 0.6f), candidate('B', 0.5f)});
    add(ensemble, {candidate('A', 0.9f), candidate('C', 0.8f)});
    // A: 0.6 + 0.9 = 1.5 = m; both are divided by it; C is not added.
    EXPECT_EQ(run(ensemble), (std::vector<Scored>{{'A', 1.0f, true}, {'B', 0.5f / 1.5f, false}}));

    // qualityBoost weighs the later score by one fused multiply-add.
    ensemble.qualityBoost = 0.25f;
    // A: 0.6 + 0.225 = 0.825 (m stays 1); A is certain, B (0.5) not.
    EXPECT_EQ(run(ensemble), (std::vector<Scored>{{'A', std::fma(0.25f, 0.9f, 0.6f), true}, {'B', 0.5f, false}}));
}

TEST_F(CombinerFixture, BoostingMatchesValuesWhateverTheFontAndFloorsAtZero) {
    EnsembleClassifier ensemble;
    ensemble.voter = qualityVoter(0.99f);
    // A negative weight turns boosts into penalties, which is how a sum gets below zero here: B
    // becomes 0.4 - 2 × 0.5 = -0.6, while the negative score of A turns into a gain of 2.
    ensemble.qualityBoost = -2.0f;
    ensemble.certaintyUpdate = 0.1f;
    // A occurs twice with different fonts. Both entries take the boost and keep their own font,
    // since the later candidate is matched by value alone.
    add(ensemble, {candidate('A', 0.6f, false, 3), candidate('B', 0.4f), candidate('A', 0.2f, false, 5)});
    add(ensemble, {candidate('B', 0.5f, false, 9), candidate('A', -1.0f)});
    // B: 0.4 - 1 = -0.6; both A: + 2 -> 2.6 and 2.2; m = 2.6; B floors at 0.
    EXPECT_EQ(run(ensemble), (std::vector<Scored>{{'A', 1.0f, true, 3}, {'B', 0.0f, false}, {'A', 2.2f / 2.6f, true, 5}}));
}

TEST_F(CombinerFixture, AveragedEnsembleScoresTheMeanOfEveryClassifiersScore) {
    EnsembleClassifier ensemble;
    ensemble.voter = qualityVoter(0.99f);
    ensemble.qualityBoost = 1.0f;  // not used when averaged
    ensemble.certaintyUpdate = 0.5f;
    ensemble.averaged = true;
    add(ensemble, {candidate('A', 0.6f), candidate('B', 0.5f, true, 3)});
    add(ensemble, {candidate('A', 0.9f), candidate('C', 0.8f)});
    // Only the better A counts: the mean takes 0.3, not 0.1 and not their sum. With a = 0.75 and b
    // = 0.25 the results are (1.5 + 0.3) / 3 = 0.6 and (0.5 + 0.3) / 3 = 0.27, so only A passes
    // the certainty limit of 0.5. B started as certain and loses that.
    const FixedClassifier& third = add(ensemble, {candidate('B', 0.3f), candidate('A', 0.3f), candidate('A', 0.1f, false, 2)});
    // After the second A (0.6 + 0.9) / 2, B (0.5 + 0) / 2, C not added;
    // after the third each mean of two counts twice against the new score
    // (the best of a class's candidates, whatever their fonts).
    const float a = (0.6f * 1.0f + 0.9f) / 2.0f, b = (0.5f * 1.0f + 0.0f) / 2.0f;
    EXPECT_EQ(run(ensemble), (std::vector<Scored>{{'A', (a * 2.0f + 0.3f) / 3.0f, true},
                                                  {'B', (b * 2.0f + 0.3f) / 3.0f, false, 3}}));
    EXPECT_EQ(third.calls, 1);

    // The voter decides after each mean: A's 0.75 is certain above 0.7.
    ensemble.voter = qualityVoter(0.7f);
    // The third member's counter still reads 1 from the run above, so this run ended after the
    // second member and left the mean of two.
    EXPECT_EQ(run(ensemble), (std::vector<Scored>{{'A', a, true}, {'B', b, false, 3}}));
    EXPECT_EQ(third.calls, 1);
}

TEST_F(CombinerFixture, AnAveragedEnsemblesOrientationReaderIsItsFirstClassifier) {
    // The first classifier reads both ways up; completing its candidates
    // gives what classify gives. A boosting ensemble reads all itself.
    for (const bool averaged : {true, false}) {
        EnsembleClassifier ensemble;
        ensemble.voter = qualityVoter(0.99f);
        ensemble.qualityBoost = 1.0f;
        ensemble.certaintyUpdate = 0.5f;
        ensemble.averaged = averaged;
        const FixedClassifier& first = add(ensemble, {candidate('A', 0.6f), candidate('B', 0.5f)});
        const FixedClassifier& second = add(ensemble, {candidate('A', 0.9f), candidate('B', 0.2f)});
        const Classifier& reader = ensemble.orientationReader();
        // The cast gives both arms of the conditional one type, as pointers to two different
        // derived classes have no common type of their own.
        EXPECT_EQ(&reader, averaged ? static_cast<const Classifier*>(&first) : &ensemble) << averaged;

        const std::vector<Scored> whole = run(ensemble);
        std::vector<TarvicCandidate> read;
        reader.classify(read, images, testing::charWithBox(cv::Rect(0, 0, 5, 5)), false, {}, options);
        // The count is taken after the read because the full run above, and in the boosting case
        // the read itself, have already called the second member. Only calls made by completing
        // the read are measured.
        const int secondCalls = second.calls;
        ensemble.completeRead(read, images, testing::charWithBox(cv::Rect(0, 0, 5, 5)), false, {}, options);
        if (averaged) {
            EXPECT_EQ(scoredOf(read), whole);
            EXPECT_EQ(second.calls, secondCalls + 1);
        } else {
            // The boosting ensemble's own read already asked the second.
            EXPECT_EQ(second.calls, secondCalls);
            EXPECT_EQ(read.size(), 2u);
        }
    }
}

TEST_F(CombinerFixture, EnsembleStopsWhenTheVoterDecides) {
    EnsembleClassifier ensemble;
    // Deciding takes a score above 0.8 and certainty together. After the third member A stands at
    // 0.9, past the threshold but still uncertain, so the fourth is asked.
    ensemble.voter = qualityVoter(0.8f);
    ensemble.qualityBoost = 1.0f;
    ensemble.certaintyUpdate = 0.95f;
    const FixedClassifier& first = add(ensemble, {candidate('A', 0.6f)});
    add(ensemble, {candidate('X', 0.9f)});  // matches nothing
    const FixedClassifier& third = add(ensemble, {candidate('A', 0.3f)});
    const FixedClassifier& fourth = add(ensemble, {candidate('A', 0.3f)});
    // The second resets the certainty only; the third makes A 0.9, which is
    // not above 0.95; the fourth makes it 1.2, divided to 1.0: certain, decided.
    EXPECT_EQ(run(ensemble), (std::vector<Scored>{{'A', 1.0f, true}}));
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(third.calls, 1);
    EXPECT_EQ(fourth.calls, 1);

    // A later classifier that matches nothing still resets every certainty.
    EnsembleClassifier reset;
    reset.voter = qualityVoter(0.99f);
    reset.certaintyUpdate = 0.5f;
    // The starting flags are the reverse of the expected ones: A at 0.6 gains certainty over 0.5
    // and B at 0.4 loses it, although X changes no score.
    add(reset, {candidate('A', 0.6f, false), candidate('B', 0.4f, true)});
    add(reset, {candidate('X', 0.9f)});
    EXPECT_EQ(run(reset), (std::vector<Scored>{{'A', 0.6f, true}, {'B', 0.4f, false}}));

    // Decided after the first: later members are not asked.
    EnsembleClassifier early;
    early.voter = qualityVoter(0.5f);
    // Certain and above 0.5 from the start, so the voter ends the round before any boost and the
    // score stays 0.6.
    add(early, {candidate('A', 0.6f, true)});
    const FixedClassifier& skipped = add(early, {candidate('A', 0.9f)});
    EXPECT_EQ(run(early), (std::vector<Scored>{{'A', 0.6f, true}}));
    EXPECT_EQ(skipped.calls, 0);
}

TEST_F(CombinerFixture, EnsembleOfOneGivesItsCandidatesWhateverTheVoter) {
    // One threshold lets the voter decide after the only member, the other does not. The outcome
    // must be equal, and the flags stay as given: A remains uncertain at 0.6 although the
    // certainty limit is 0.1, because flags are recomputed only for later members.
    for (float threshold : {0.0f, 0.99f}) {
        EnsembleClassifier ensemble;
        ensemble.voter = qualityVoter(threshold);
        ensemble.certaintyUpdate = 0.1f;
        add(ensemble, {candidate('A', 0.6f), candidate('B', 0.5f, true)});
        EXPECT_EQ(run(ensemble), (std::vector<Scored>{{'A', 0.6f, false}, {'B', 0.5f, true}})) << threshold;
    }
}

TEST_F(CombinerFixture, EmptySlotsAndAMissingVoterGiveNothingAndDecideNothing) {
    EnsembleClassifier ensemble;
    ensemble.certaintyUpdate = 0.5f;
    // The empty slot stands in first place. The member behind it counts as a later one, which can
    // boost candidates but not add them, so the list stays empty.
    ensemble.classifiers.push_back(nullptr);
    add(ensemble, {candidate('A', 0.9f)});
    EXPECT_TRUE(run(ensemble).empty());
    EXPECT_TRUE(run(EnsembleClassifier()).empty());

    // Voting appends instead of boosting, so here the member after the empty slot does deliver.
    // With no voter set, nothing ends the round early.
    VotingClassifier voting;
    voting.classifiers.push_back(nullptr);
    const FixedClassifier& member = add(voting, {candidate('A', 0.9f, true)});
    EXPECT_EQ(run(voting), (std::vector<Scored>{{'A', 0.9f, true}}));
    EXPECT_EQ(member.calls, 1);
}

TEST_F(CombinerFixture, VotingKeepsEveryCandidateUntilTheVoterDecides) {
    VotingClassifier voting;
    voting.voter = qualityVoter(0.8f);
    // Certain but at 0.7 not above 0.8, so the next member is asked; its A at 0.9 then decides.
    // Both entries for A stay separate, unmerged and unscaled, behind the candidate that was there
    // at the start.
    add(voting, {candidate('A', 0.7f, true)});
    add(voting, {candidate('A', 0.9f, true), candidate('B', 0.2f)});
    const FixedClassifier& third = add(voting, {candidate('C', 1.0f, true)});
    EXPECT_EQ(run(voting, {candidate('Z', 0.1f)}),
              (std::vector<Scored>{{'Z', 0.1f, false}, {'A', 0.7f, true}, {'A', 0.9f, true}, {'B', 0.2f, false}}));
    EXPECT_EQ(third.calls, 0);
}

TEST(VoterTest, DecidesOnACertainCandidateAboveTheThreshold) {
    HardlistVoter hardlist;
    hardlist.qualityThreshold = 0.8f;
    // Font 255 in an entry stands for any font: the entry blocks a '0' of font 7 as well as one of
    // font 0. A listed candidate blocks the decision even when it is uncertain and scores only
    // 0.1.
    hardlist.hardlist = {{'0', 255}};
    // With no entries this voter must decide just as the plain quality voter does, so it is
    // compared with that column below.
    HardlistVoter emptyHardlist;
    emptyHardlist.qualityThreshold = 0.8f;
    QualityVoter quality;
    quality.qualityThreshold = 0.8f;
    struct Case {
        const char* what;
        std::vector<TarvicCandidate> candidates;
        bool quality, hardlist;
    };
    const Case cases[] = {
        {"empty", {}, false, false},
        {"exactly the threshold", {candidate('A', 0.8f, true)}, false, false},
        {"above", {candidate('A', 0.81f, true)}, true, true},
        {"uncertain", {candidate('A', 0.95f, false)}, false, false},
        {"listed character of any font", {candidate('A', 0.99f, true), candidate('0', 0.1f, false, 7)}, true, false},
        {"code in the low 16 bits", {candidate('A', 0.99f, true), candidate(0x10000 + '0', 0.1f)}, true, false},
        {"other characters", {candidate('O', 0.5f), candidate('A', 0.99f, true)}, true, true},
    };
    const TarvicEngineOptions options;
    for (const Case& c : cases) {
        EXPECT_EQ(quality.vote(c.candidates, options), c.quality) << c.what;
        EXPECT_EQ(hardlist.vote(c.candidates, options), c.hardlist) << c.what;
        EXPECT_EQ(emptyHardlist.vote(c.candidates, options), c.quality) << c.what;
    }
    HardlistVoter fontHardlist;
    fontHardlist.qualityThreshold = 0.5f;
    // An entry with a definite font blocks that font and also a candidate whose own font is 255,
    // so 255 matches from either side. Font 4 is let through.
    fontHardlist.hardlist = {{'0', 3}};
    EXPECT_FALSE(fontHardlist.vote({candidate('0', 0.9f, true, 3)}, options));
    EXPECT_TRUE(fontHardlist.vote({candidate('0', 0.9f, true, 4)}, options));
    EXPECT_FALSE(fontHardlist.vote({candidate('0', 0.9f, true, 255)}, options));
}

}  // namespace
}  // namespace ocr
