/*
 * Supplies a watch that satisfies the interface but observes nothing: each follow() returns a
 * fresh keystroke without state.
 */
#include "platform/session/SelectionRequestWatch.h"

namespace {

class BlindSelectionRequestWatch final : public SelectionRequestWatch {
    class Unseen final : public Keystroke {
    public:
        void sent(KeystrokeTime) override {}
        // Zero counts and no last time, the same answer as for a keystroke that nobody responded
        // to.
        Requests requests() const override { return {}; }
        bool sharesFetcherWith(const FocusedWindow&) const override { return false; }  // tells no one apart
    };

public:
    std::unique_ptr<Keystroke> follow(ClipboardManager::Selection, const FocusedWindow&, std::function<QString()>) override
    {
        // The text function is dropped uncalled.
        return std::make_unique<Unseen>();
    }
};

}  // namespace

std::unique_ptr<SelectionRequestWatch> createBlindSelectionRequestWatch()
{
    return std::make_unique<BlindSelectionRequestWatch>();
}
