#include "core/instrument.h"

#include "core/connection.h"

namespace vorn::instrument {

Matchers families() { return {MatchHwId(QEX_HWID), MatchHwId(WYL_HWID)}; }

} // namespace vorn::instrument
