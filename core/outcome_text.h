// The words a failed row's reason is shown in: the window's tooltip and status line, the command line.
#pragma once

#include "eip/device_outcome.h"
#include "resources/resource_text_source.h"
#include "text/wide_string.h"

namespace quillmar {

// "CIP status 0x05 Path destination unknown", "No answer within 10 s", ... in the source's
// language; the CIP and encapsulation status names stay as engineers know them, in English.
// Empty for a success.
WideString OutcomeText(const DeviceOutcome& outcome, ResourceTextSource& texts);

}  // namespace quillmar
