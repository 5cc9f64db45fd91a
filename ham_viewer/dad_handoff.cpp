#include "ham_viewer/dad_handoff.h"

#include "run/run_exits.h"

namespace rastova {

constexpr int dad_minimum_planes = 6;

bool is_dad_picture(const RunState& state) {
    return state.camg_seen && state.plane_count >= dad_minimum_planes;
}

void hand_off_to_dad(RunState&, platform::Machine&) { throw GoToClosingSequence{}; }

}  // namespace rastova
