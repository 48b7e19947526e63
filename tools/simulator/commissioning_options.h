// The simulator's command-line options for its commissioning objects.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/simulator/commissioning_objects.h"

namespace quillmar::simulator {

// When arguments[i] is a commissioning option: "" once it is applied (i moved past its value)
// or the error; none for any other option. Any of them gives the device its commissioning
// objects; --commissioning alone gives them with their defaults.
std::optional<std::string> applyCommissioningOption(const std::vector<std::string>& arguments, std::size_t& i,
                                                    std::optional<CommissioningConfig>& config);

// The lines of --help for these options.
std::string commissioningUsage();

}  // namespace quillmar::simulator
