// The wizard's shared tables; builds natively.
#include "wizardstate.h"

namespace kestrelle {

std::array<TProgram, 10> Programs;

}  // namespace kestrelle
