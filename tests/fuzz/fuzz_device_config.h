// The small device the simulator fuzz targets talk to: a few tags and attributes, one of them
// read-only and one tag too large for a single answer, so that every answer path is reachable.
#pragma once

#include "tools/simulator/simulator_config.h"

namespace quillmar::fuzzing {

inline simulator::SimulatorConfig fuzzDeviceConfig() {
  simulator::SimulatorConfig config;
  config.tags.push_back(*simulator::parseTagDescription("Counter:DINT=42"));
  config.tags.push_back(*simulator::parseTagDescription("Speeds:REAL[4]=1.5,-2"));
  config.tags.push_back(*simulator::parseTagDescription("Big:DINT[300]"));
  config.attributes.push_back(*simulator::parseAttributeDescription("100/1/1=010203040506"));
  config.attributes.push_back(*simulator::parseAttributeDescription("100/1/2:ro=0000"));
  return config;
}

}  // namespace quillmar::fuzzing
