// The demo device's EDS file, compiled into the program from resources/eds/ so that the demo
// shows meanings without any file of the user's.
#pragma once

#include <string_view>

namespace quillmar {

extern const std::string_view kBuiltInDemoEds;

}  // namespace quillmar
