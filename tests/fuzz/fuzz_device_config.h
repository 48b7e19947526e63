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
  // Tags reached by element, member and program segments, and the types that are not numbers.
  config.tags.push_back(*simulator::parseTagDescription("Grid:INT[2,3]=1,2,3,4,5,6"));
  config.tags.push_back(*simulator::parseTagDescription("Motor.Speed:LREAL=2.5"));
  config.tags.push_back(*simulator::parseTagDescription("Program:Main.Level:ULINT=7"));
  config.tags.push_back(*simulator::parseTagDescription("Text:STRING[2]=Hi"));
  config.tags.push_back(*simulator::parseTagDescription("Blob:STRUCT(1234)[3]=0A0B0C"));
  // A controller's directory: structures with BOOLs, nesting and a STRING, tags of them, a name.
  simulator::applyOptions({"--udt", "Valve=Open:BOOL,Pos:REAL", "--udt",
                           "Pump=Run:BOOL,In:Valve,H:DINT[3],L:STRING", "--tag", "P1:Pump", "--program-tag",
                           "Main/Feed:Pump[2]", "--controller-name", "Fuzz", "--symbols-per-page", "3"},
                          config);
  config.attributes.push_back(*simulator::parseAttributeDescription("100/1/1=010203040506"));
  config.attributes.push_back(*simulator::parseAttributeDescription("100/1/2:ro=0000"));
  return config;
}

}  // namespace quillmar::fuzzing
