// The exception the EtherNet/IP layer raises for network, protocol and address failures.
#pragma once

#include <stdexcept>
#include <string>

namespace quillmar::eip {

class EipError : public std::runtime_error {
 public:
  explicit EipError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace quillmar::eip
