// The poll of the served model's sequence against the simulated printer: next interval, status
// output, and the commands each situation sends.

#include "SequenceFixture.h"

namespace seqtest {
namespace {

using Names = std::vector<std::string>;

class VorlanSequencePollTest : public SequenceTest {
  protected:
    struct Poll {
        int interval;
        picojson::object status, media, history1, history2, staticInfo;
    };

    Poll RunUpdate(int interval = 7) {
        Poll poll{interval, {}, {}, {}, {}, {}};
        EXPECT_EQ(0, sequence_->Update(IO(), *info_, *spec_, poll.interval, poll.status, poll.media,
                                       poll.history1, poll.history2, poll.staticInfo));
        return poll;
    }
};

TEST_F(VorlanSequencePollTest, IdlePrinterAfterOfflineGathersStaticInfoThenPolls) {
    const Poll poll = RunUpdate();
    EXPECT_EQ(10, poll.interval);
    EXPECT_EQ("Ready", poll.status.at("status").get<std::string>());
    EXPECT_EQ("1.00", poll.staticInfo.at("firmVersion").get<std::string>());
    EXPECT_EQ((Names{"vi", "status", "ex0140"}), Commands()) << LogOf("");
}

}  // namespace
}  // namespace seqtest

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new seqtest::SequenceEnvironment);
    return RUN_ALL_TESTS();
}
