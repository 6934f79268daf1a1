/*
 * Supplies a watch that holds no state, so its answer is false whether or not it was restarted.
 */
#include "platform/session/UserInputWatch.h"

namespace {

class BlindUserInputWatch final : public UserInputWatch {
public:
    void restart() override {}
    bool userActedSinceRestart() override { return false; }
};

}  // namespace

std::unique_ptr<UserInputWatch> createBlindUserInputWatch()
{
    return std::make_unique<BlindUserInputWatch>();
}
