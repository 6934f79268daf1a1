#include "platform/session/SelectionRequestWatch.h"

namespace {

class BlindSelectionRequestWatch final : public SelectionRequestWatch {
public:
    void follow(ClipboardManager::Selection, std::uint64_t) override {}
    Requests requests() const override { return {}; }
};

}  // namespace

std::unique_ptr<SelectionRequestWatch> createBlindSelectionRequestWatch()
{
    return std::make_unique<BlindSelectionRequestWatch>();
}
