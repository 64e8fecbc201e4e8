// Stop and progress, as every operation gets them from the layer that presses buttons: a stop request ends the
// operation at its next doEvents or progress, keeps and commits what it did; walks over RsTEMP1 report how far
// they are even when the operation does not say so itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "OnInstallation.h"

namespace {

using namespace oninst;
namespace bca = archive::tables::bca;
using testing::Each;
using testing::StartsWith;

// The file as it stands on disk now, while the session still holds the original.
fs::path snapshot(const fs::path& file) {
    fs::path copy = scratch("snapshot") / file.filename();
    fs::copy_file(file, copy);
    return copy;
}

TEST(Stop, BarcodeCheckKeepsWhatItDidAndLeavesTheRest) {
    sample::SampleManifest m = install("stop-barcode", 1000);
    const long planted = m.situation("barcodes.mainInAlternatives");
    ASSERT_GE(planted, 3);
    const long before = count(m.shopArchive, " SELECT * FROM " + std::string(bca::kTable));

    shell::Session s;
    select(s, m.shopArchive);
    shell::ScriptedOperator op;
    // The operator presses Stop while the second repeat is reported, before it is deleted.
    bool pressedStop = false;
    op.onDoEvents([&] {
        if (!pressedStop && op.messageBoxes().size() == 2) op.requestStop(pressedStop = true);
    });
    const ops::PressResult stopped = ops::press(s, op, "CMDverbc");
    EXPECT_EQ(stopped.outcome, ops::Outcome::Stopped);
    EXPECT_EQ(op.messages().size(), 2u);
    EXPECT_THAT(op.messages(), Each(StartsWith("Barcode doppio :")));
    EXPECT_FALSE(s.busy);
    EXPECT_TRUE(s.archiveOpen());
    // Committed when it stopped: the first repeat is gone from the file, nothing else.
    EXPECT_EQ(count(snapshot(m.shopArchive), " SELECT * FROM " + std::string(bca::kTable)), before - 1);

    // The rest was left as it was: a full check afterwards finds every other repeat.
    op.requestStop(false);
    EXPECT_EQ(ops::press(s, op, "CMDverbc").outcome, ops::Outcome::Completed);
    EXPECT_EQ(static_cast<long>(op.messages().size()) - 2 - 1, planted - 1);
    EXPECT_EQ(op.messages().back(), "ELABORAZIONE CONCLUSA.");
    s = shell::Session{};
    EXPECT_EQ(count(m.shopArchive, " SELECT * FROM " + std::string(bca::kTable)), before - planted);
}

// The reservation recalculation walks RsTEMP1 without reporting progress, and traps engine errors per stock row:
// the walk's position is reported for it, and a stop passes through its traps.
TEST(Stop, WalkReportsItsPositionAndStopsThroughTrappedSteps) {
    sample::SampleManifest m = install("stop-walk", 120);
    const long articles = count(m.shopArchive, " SELECT * FROM VLX_ART");
    ASSERT_GT(articles, 20);

    shell::Session s;
    select(s, m.shopArchive);
    shell::ScriptedOperator op;
    op.answer(shell::Answer::Yes);
    std::vector<long> seen;
    op.onDoEvents([&] {
        ASSERT_EQ(op.lastProgressTotal(), articles);
        if (seen.empty() || seen.back() != op.lastProgressDone()) seen.push_back(op.lastProgressDone());
        if (op.lastProgressDone() == 10) op.requestStop();
    });
    EXPECT_EQ(ops::press(s, op, "ricPRENOT").outcome, ops::Outcome::Stopped);
    std::vector<long> expected(11);
    for (long i = 0; i <= 10; ++i) expected[static_cast<size_t>(i)] = i;
    EXPECT_EQ(seen, expected);
    EXPECT_THAT(op.messages(), testing::Not(testing::Contains("Elaborazione conclusa.")));

    // The whole walk, when nobody stops it.
    shell::ScriptedOperator full;
    full.answer(shell::Answer::Yes);
    long highest = -1;
    full.onDoEvents([&] { highest = std::max(highest, full.lastProgressDone()); });
    EXPECT_EQ(ops::press(s, full, "ricPRENOT").outcome, ops::Outcome::Completed);
    EXPECT_EQ(highest, articles - 1);
    EXPECT_EQ(full.messages().back(), "Elaborazione conclusa.");
}

}  // namespace
